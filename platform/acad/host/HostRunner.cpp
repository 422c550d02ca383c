/*
 * Reads command tokens from a script, runs each as a built-in, document or module command or as an
 * AutoLISP expression, and answers prompts from the same script. Answers queued by an AutoLISP
 * "command" are taken before any script text, so a prompt asks nextAnswer without knowing who
 * supplies it. Modules reach the same answers through the callbacks that the runner registers on
 * construction and removes on destruction. The drawings live in the Session, where makeCurrent and
 * closeDrawing keep the session's fields, the working database and the document list of kvstandin
 * in step.
 */
#include "HostRunner.h"

#include <windows.h>
#include <cwctype>
#include <filesystem>
#include "acdb.h"
#include "aced.h"
#include "acstandin.h"
#include "HostWords.h"

namespace kvhost {

// Asks the user about a damaged drawing: a script cannot answer, so the read stops.
class HostServices : public AcDbHostApplicationServices {
public:
    explicit HostServices(HostOutput& out) : m_out(out) {}
    bool notifyCorruptDrawingFoundOnOpen(AcDbObjectId, Acad::ErrorStatus status) override;

private:
    // Not owned: the services live as long as the session, so this output must outlive the session
    // too.
    HostOutput& m_out;
};

namespace {

namespace fs = std::filesystem;

// An empty answer takes the prompt's default, 2018. For an unknown word known becomes false and
// kDHL_CURRENT comes back, so the caller has a usable version even when it reports the word and
// goes on.
AcDb::AcDbDwgVersion dxfVersion(const std::wstring& answer, bool& known)
{
    std::wstring word = keyword(answer);
    known = true;
    if (word.empty() || word == L"2018")
        return AcDb::kDHL_1032;
    if (word == L"2013")
        return AcDb::kDHL_1027;
    if (word == L"R12")
        return AcDb::kDHL_1009;
    known = false;
    return AcDb::kDHL_CURRENT;
}

} // namespace

bool HostServices::notifyCorruptDrawingFoundOnOpen(AcDbObjectId, Acad::ErrorStatus status)
{
    m_out.write(L"\nError: the drawing is damaged (" + statusName(status) + L"); it is not opened.\n");
    return false;
}

// Defined here and not in the header, because the unique_ptr to HostServices needs the complete
// class, which the header only declares.
Session::Session() = default;
// The working database is cleared first, and only when the registered services are still this
// session's own. Each document is then closed while its database exists; the members free the
// databases afterwards, with the services going last.
Session::~Session()
{
    if (services && acdbHostApplicationServices() == services.get())
        services->setWorkingDatabase(nullptr);
    for (Background& other : others)
        kvstandin::closeDocument(other.database.get());
    if (database)
        kvstandin::closeDocument(database.get());
}

namespace {

// Takes ownership of the database and makes it the current drawing, after parking or closing the
// one before it. The new database is made the working database before its document is opened.
void makeCurrent(Session& session, std::unique_ptr<AcDbDatabase> database, const std::wstring& path, bool readOnly)
{
    if (session.database) {
        if (kvstandin::shortVar(L"SDI") != 0) {
            kvstandin::closeDocument(session.database.get());
        } else {
            // The database moves by pointer, so its address stays the same and closeDrawing can
            // later activate the document already opened for it.
            session.others.push_back({std::move(session.database), session.path, session.readOnly});
        }
    }
    // With SDI not 0 this assignment frees the previous database, so closeDocument has to come
    // before it.
    session.database = std::move(database);
    session.path = path;
    session.readOnly = readOnly;
    // There may be no services yet: a drawing can be opened before the first ScriptRunner exists,
    // whose constructor then sets the working database.
    if (AcDbHostApplicationServices* services = acdbHostApplicationServices())
        services->setWorkingDatabase(session.database.get());
    kvstandin::openDocument(session.database.get(), path.empty() ? nullptr : path.c_str(), readOnly);
}

} // namespace

void openStartupDrawing(Session& session)
{
    // The first argument builds the default contents of an empty drawing; the empty path marks it
    // as untitled.
    makeCurrent(session, std::make_unique<AcDbDatabase>(true, false), L"", false);
}

void newDrawing(Session& session)
{
    makeCurrent(session, std::make_unique<AcDbDatabase>(true, false), L"", false);
}

void closeDrawing(Session& session)
{
    if (!session.database)
        return;
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    // The services must not keep pointing to a database that is about to be freed, so this comes
    // before the reset.
    if (services)
        services->setWorkingDatabase(nullptr);
    kvstandin::closeDocument(session.database.get());
    session.database.reset();
    session.path.clear();
    session.readOnly = false;
    if (session.others.empty())
        return;
    // Moved out before pop_back, which would otherwise free the database along with its entry.
    Session::Background last = std::move(session.others.back());
    session.others.pop_back();
    session.database = std::move(last.database);
    session.path = last.path;
    session.readOnly = last.readOnly;
    if (services)
        services->setWorkingDatabase(session.database.get());
    // Activated, not opened: makeCurrent already opened this document when the drawing first
    // became current.
    kvstandin::activateDocument(session.database.get());
}

// Only the last extension is dropped: "C:\jobs\plan.v2.dwg" gives "plan.v2". An untitled drawing
// gives "Drawing1".
std::wstring drawingBaseName(const Session& session)
{
    return session.path.empty() ? std::wstring(L"Drawing1") : fs::path(session.path).stem().wstring();
}

// Reads into a new database and hands it to makeCurrent only after the read succeeded, so on a
// failure the current drawing stays open and unchanged.
bool openDrawing(Session& session, HostOutput& out, const std::wstring& typed)
{
    std::wstring path = nativePath(typed);
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error)) {
        out.write(L"Error: cannot find the drawing \"" + typed + L"\".\n");
        return false;
    }
    // Made absolute so that the stored path still names the same file after the current directory
    // changes.
    path = fs::absolute(path, error).wstring();
    // Started before the read, so that the messages printed while reading go to the new drawing's
    // log; the log is therefore started for a drawing that then fails to open as well.
    if (session.startLog)
        session.startLog(fs::path(path).stem().wstring());
    // Built without default contents, as the file to be read supplies them all.
    auto database = std::make_unique<AcDbDatabase>(false, true);
    Acad::ErrorStatus status;
    // The DXF-in messages reach the command line (and so the log) as the database prints them.
    if (hasExtension(path, L".dxf"))
        status = guarded([&] { return database->readDxfFile(path.c_str()); });
    else
        status = guarded([&] { return database->readDwgFile(path.c_str(), AcDb::kForReadAndReadShare); });
    if (status != Acad::eOk) {
        // The read may have printed part of a line; the error starts on its own.
        out.startLine();
        out.write(L"Error: the drawing \"" + typed + L"\" cannot be opened (" + statusName(status) + L").\n");
        return false;
    }
    makeCurrent(session, std::move(database), path, session.readOnly);
    return true;
}

// The services are created once for a session and stay when the runner goes; a later runner on the
// same session uses them again.
ScriptRunner::ScriptRunner(Session& session, HostOutput& out) : m_session(session), m_out(out)
{
    if (!m_session.services) {
        m_session.services = std::make_unique<HostServices>(out);
        acdbSetHostApplicationServices(m_session.services.get());
        // A drawing opened before the services existed has not been made the working database yet.
        if (m_session.database)
            m_session.services->setWorkingDatabase(m_session.database.get());
    }
    // Both callbacks get this object's address as their context, so the runner must stay in place
    // until its destructor takes them back.
    kvstandin::setInputSource(&ScriptRunner::answerSource, this);
    kvstandin::setCommandRunner(&ScriptRunner::commandRunner, this);
}

ScriptRunner::~ScriptRunner()
{
    kvstandin::setCommandRunner(nullptr, nullptr);
    kvstandin::setInputSource(nullptr, nullptr);
}

// Each round runs either one queued string or one token of the script. The stop request is asked
// for between rounds only, so a running command is not broken off by this loop.
bool ScriptRunner::run(ScriptReader& script)
{
    m_script = &script;
    while (!m_quit && !(m_session.stopRequested && m_session.stopRequested())) {
        // What a module queued runs once its command has ended, before the script goes on.
        if (const wchar_t* queued = kvstandin::nextQueuedString()) {
            runQueued(queued);
            continue;
        }
        m_out.startLine();
        m_out.write(L"Command: ");
        ScriptToken token;
        if (!nextCommand(token))
            break;
        if (token.kind == ScriptToken::Lisp)
            runLisp(token);
        else {
            // An empty token, such as a blank line at the prompt, is echoed as a line end and runs
            // nothing.
            m_out.write(token.text + L"\n");
            if (!token.text.empty())
                runCommand(token.text);
        }
    }
    // At the end of the script the last "Command: " is still waiting on its line; this ends it.
    if (!m_quit)
        m_out.write(L"\n");
    // The reader belongs to the caller; after the run prompts can be answered from the queue only.
    m_script = nullptr;
    return m_quit;
}

bool ScriptRunner::nextCommand(ScriptToken& token)
{
    if (!m_queue.empty()) {
        token = ScriptToken();
        token.text = m_queue.front();
        m_queue.pop_front();
        return true;
    }
    return m_script && m_script->next(token);
}

// An unterminated expression is reported without being evaluated, so no part of it takes effect.
void ScriptRunner::runLisp(const ScriptToken& token)
{
    m_out.write(token.text + L"\n");
    LispValue value;
    std::wstring error;
    bool ok = !token.unterminated && m_lisp.evaluate(token.text, *this, value, error);
    m_out.startLine();
    if (ok)
        m_out.write(lispPrint(value) + L"\n");
    else
        m_out.write(L"; error: " + (token.unterminated ? std::wstring(L"malformed list on input") : error) + L"\n");
}

void ScriptRunner::runCommand(const std::wstring& typed)
{
    // Leading "_" and "." are dropped for the comparison, so "_.OPEN" and "open" both find OPEN,
    // while the hyphen of "-COMPARE" stays. Modules get the text as typed.
    size_t start = typed.find_first_not_of(L"_.");
    std::wstring name = upper(start == std::wstring::npos ? std::wstring() : typed.substr(start));
    if (name == L"OPEN")
        cmdOpen();
    else if (name == L"DXFOUT")
        cmdDxfout();
    else if (name == L"SAVEAS")
        cmdSaveas();
    else if (name == L"AUDIT")
        cmdAudit();
    else if (name == L"DELAY")
        cmdDelay();
    else if (name == L"-COMPARE")
        cmdCompare();
    else if (name == L"QUIT")
        cmdQuit();
    else if (runDocumentCommand(name))
        return;
    else if (!name.empty() && !m_session.database)
        needDrawing(); // a module's commands work on a drawing
    else if (name.empty() || !kvstandin::runCommand(typed.c_str())) {
        m_out.write(L"Unknown command \"" + name + L"\".  Press F1 for help.\n");
        m_failed = true;
    }
}

// Takes the next answer from the queue, else from the script. False means that there is none or
// that an expression failed, which callers treat as a cancel; an empty answer is a valid one and
// returns true. Queued text is returned as it is, even when it looks like an expression.
bool ScriptRunner::nextAnswer(std::wstring& answer, bool spaces)
{
    if (!m_queue.empty()) {
        answer = m_queue.front();
        m_queue.pop_front();
        return true;
    }
    ScriptToken token;
    if (!m_script || !m_script->next(token, spaces))
        return false;
    if (token.kind != ScriptToken::Lisp) {
        answer = token.text;
        return true;
    }
    // An expression answers a prompt with its value.
    LispValue value;
    std::wstring error;
    if (token.unterminated || !m_lisp.evaluate(token.text, *this, value, error)) {
        m_out.startLine();
        m_out.write(L"; error: " + (token.unterminated ? std::wstring(L"malformed list on input") : error) + L"\n");
        return false;
    }
    answer = lispAnswer(value);
    return true;
}

// Shows the next answer without taking it. An expression counts as no answer here, because its
// value is known only by evaluating it, and that may run commands that cannot be undone.
bool ScriptRunner::peekAnswer(std::wstring& answer)
{
    if (!m_queue.empty()) {
        answer = m_queue.front();
        return true;
    }
    ScriptToken token;
    if (!m_script || !m_script->peek(token) || token.kind == ScriptToken::Lisp)
        return false;
    answer = token.text;
    return true;
}

void ScriptRunner::echo(const std::wstring& text)
{
    if (!m_quiet)
        m_out.write(text);
}

// True with an empty answer means that the user accepted the default; the caller has to fill it
// in.
bool ScriptRunner::ask(const std::wstring& prompt, std::wstring& answer)
{
    echo(prompt);
    if (!nextAnswer(answer)) {
        echo(L"*Cancel*\n");
        return false;
    }
    // A selection set that a module passes shows as such, not as its name.
    echo((!answer.empty() && answer[0] == L'\x01' ? std::wstring(L"(selection set)") : answer) + L"\n");
    return true;
}

// If a script goes on with AUDIT where the replace question is asked, AUDIT is neither yes nor no:
// it stays unread, the question counts as no, and AUDIT runs as the next command.
bool ScriptRunner::confirm(const std::wstring& prompt)
{
    echo(prompt);
    std::wstring answer;
    if (!peekAnswer(answer) || (!isYes(answer) && !isNo(answer))) {
        echo(L"\n");
        return false;
    }
    nextAnswer(answer);
    echo(answer + L"\n");
    return isYes(answer);
}

// Gives a module's prompt its answer: RTCAN when there is none, RTERROR when the buffer has no
// room even for the terminator, else RTNORM. The length includes the terminator, so "Layer" in a
// buffer of 4 arrives as "Lay".
int ScriptRunner::answerSource(const wchar_t*, bool spaces, wchar_t* answer, size_t length, void* context)
{
    auto* runner = static_cast<ScriptRunner*>(context);
    std::wstring text;
    if (!runner->nextAnswer(text, spaces)) {
        runner->m_out.write(L"*Cancel*\n");
        return RTCAN;
    }
    runner->m_out.write(text + L"\n");
    if (length == 0)
        return RTERROR;
    size_t count = std::min(text.size(), length - 1);
    wmemcpy(answer, text.c_str(), count);
    answer[count] = L'\0';
    return RTNORM;
}

bool ScriptRunner::arxload(const std::wstring& path, std::wstring& reason)
{
    Acad::ErrorStatus status = kvstandin::loadModule(nativePath(path).c_str());
    if (status == Acad::eOk)
        return true;
    reason = L"arxload of \"" + path + L"\" failed (" + statusName(status) + L")";
    return false;
}

// The answers of "command" run as typed: the first names a command, the ones it does not take
// name the next.
void ScriptRunner::command(const std::vector<std::wstring>& answers)
{
    // An expression answering a prompt of a command that an expression started, and so on: each
    // level is a call deeper, so a script cannot nest them without end.
    if (m_commandDepth >= kMaxCommandDepth) {
        m_out.startLine();
        m_out.write(L"; error: commands nested too deeply\n");
        return;
    }
    // Counts the level down on every way out, an exception included. Depths 0 to 15 may enter, so
    // 16 levels can run and the 17th is refused.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        ~Level() { --depth; }
    } level(m_commandDepth);
    // Put in front, so that a nested command reads its own answers before those an outer one has
    // left.
    m_queue.insert(m_queue.begin(), answers.begin(), answers.end());
    // With the answers DELAY, 100, AUDIT, N the loop takes DELAY, cmdDelay takes 100, and the loop
    // then takes AUDIT, which reads N.
    while (!m_queue.empty() && !m_quit) {
        std::wstring name = m_queue.front();
        m_queue.pop_front();
        if (!m_quiet) {
            m_out.startLine();
            m_out.write(name + L"\n");
        }
        if (!name.empty())
            runCommand(name);
    }
}

void ScriptRunner::cmdOpen()
{
    std::wstring path;
    if (ask(L"Enter name of drawing to open: ", path))
        openDrawing(m_session, m_out, path);
}

// An existing file is replaced only on a yes; a script that does not answer leaves it.
bool ScriptRunner::replaceExisting(const std::wstring& path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        return true;
    if (confirm(L"A drawing with this name already exists.\nDo you want to replace it? <N> "))
        return true;
    m_out.write(L"The file \"" + path + L"\" exists and was not replaced.\n");
    return false;
}

// Asks for the file name, then repeats the accuracy prompt until a number or an empty answer ends
// it. The answers V, 2013 and an empty one write version 2013 with 16 decimal places. A cancel at
// any prompt leaves before anything is written.
void ScriptRunner::cmdDxfout()
{
    if (!needDrawing())
        return;
    std::wstring fallback = drawingBaseName(m_session) + L".dxf";
    std::wstring path;
    if (!ask(L"Enter file name <" + fallback + L">: ", path))
        return;
    path = nativePath(path.empty() ? fallback : path);
    long precision = 16;
    AcDb::AcDbDwgVersion version = AcDb::kDHL_CURRENT;
    for (;;) {
        std::wstring answer;
        if (!ask(L"Enter decimal places of accuracy (0 to 16) or [Objects/Version/Binary] <16>: ", answer))
            return;
        std::wstring word = keyword(answer);
        if (word.empty() || integerIn(word, 0, 16, precision))
            break;
        if (word == L"V" || word == L"VERSION") {
            std::wstring chosen;
            if (!ask(L"Enter DXF version [2018/2013/R12] <2018>: ", chosen))
                return;
            bool known = false;
            // Each Version answer replaces the one before; an unknown word also sets the version
            // back to kDHL_CURRENT.
            version = dxfVersion(chosen, known);
            if (!known)
                m_out.write(L"Invalid option keyword.\n");
            continue;
        }
        if (word == L"O" || word == L"OBJECTS" || word == L"B" || word == L"BINARY") {
            m_out.write(L"Error: object selection and binary DXF are not available here; nothing was written.\n");
            return;
        }
        m_out.write(L"Requires an integer between 0 and 16 or option keyword.\n");
    }
    // Asked last, once all options are settled, so a script must give its yes after the accuracy
    // answer.
    if (!replaceExisting(path))
        return;
    Acad::ErrorStatus status =
        guarded([&] { return m_session.database->dxfOut(path.c_str(), static_cast<int>(precision), version); });
    if (status != Acad::eOk)
        m_out.write(L"Error: the DXF file \"" + path + L"\" was not written (" + statusName(status) + L").\n");
}

// Asks for the format, then the name, and checks the target before writing. The session takes the
// new path only after the save succeeded, so a failed save leaves the drawing under its old name.
void ScriptRunner::cmdSaveas()
{
    if (!needDrawing())
        return;
    AcDb::AcDbDwgVersion version = AcDb::kDHL_1032;
    for (;;) {
        std::wstring answer;
        if (!ask(L"Enter file format [2013(LT2013)/2018(LT2018)] <2018>: ", answer))
            return;
        std::wstring word = keyword(answer);
        if (word.empty() || word == L"2018" || word == L"LT2018")
            break;
        if (word == L"2013" || word == L"LT2013") {
            version = AcDb::kDHL_1027;
            break;
        }
        m_out.write(L"Invalid option keyword.\n");
    }
    // The default is the drawing's own name as a drawing file (a DXF that was opened saves beside it).
    std::wstring current = m_session.path.empty()
                               ? drawingBaseName(m_session) + L".dwg"
                               : fs::path(m_session.path).replace_extension(L".dwg").wstring();
    std::wstring path;
    if (!ask(L"Save drawing as <" + current + L">: ", path))
        return;
    path = nativePath(path.empty() ? current : path);
    std::error_code error;
    fs::path target = fs::absolute(path, error);
    // Compares the files themselves, not the spelling of their paths, so another way of writing
    // the same path is caught too. An untitled drawing has no file to protect.
    if (m_session.readOnly && !m_session.path.empty() && fs::equivalent(target, m_session.path, error)) {
        m_out.write(L"Error: the drawing was opened read-only; it is not saved over itself.\n");
        return;
    }
    if (!replaceExisting(path))
        return;
    // No ".bak" of the replaced file: a backup the caller keeps under that name stays as it is.
    Acad::ErrorStatus status = guarded([&] { return m_session.database->saveAs(path.c_str(), false, version); });
    if (status != Acad::eOk) {
        m_out.write(L"Error: the drawing \"" + path + L"\" was not saved (" + statusName(status) + L").\n");
        return;
    }
    // From here on the drawing goes by the saved file: the absolute path is stored, the document
    // is renamed to match, and DBMOD is cleared because no change is left unsaved.
    m_session.path = target.wstring();
    kvstandin::setDocumentPath(m_session.database.get(), m_session.path.c_str());
    kvstandin::clearDbmod();
}

// Both answers run the audit; a no only keeps it from fixing what it finds. Another answer is used
// up and the prompt comes again, until the script has no more answers.
void ScriptRunner::cmdAudit()
{
    if (!needDrawing())
        return;
    for (;;) {
        std::wstring answer;
        if (!ask(L"Fix any errors detected? [Yes/No] <N>: ", answer))
            return;
        if (isYes(answer) || isNo(answer)) {
            m_session.database->audit(isYes(answer));
            return;
        }
        m_out.write(L"Invalid option keyword.\n");
    }
}

void ScriptRunner::cmdDelay()
{
    for (;;) {
        std::wstring answer;
        if (!ask(L"Enter delay time (in milliseconds): ", answer))
            return;
        long ms = 0;
        if (integerIn(answer, 0, 32767, ms)) {
            // The session's own wait is preferred, since Sleep blocks the thread and with it any
            // window the thread serves.
            if (m_session.wait)
                m_session.wait(static_cast<unsigned>(ms));
            else
                Sleep(static_cast<DWORD>(ms));
            return;
        }
        m_out.write(L"Requires an integer between 0 and 32767.\n");
    }
}

// The stand-in compares nothing: it takes the drawing as the command would and says so, so that the
// log shows which two drawings were asked for.
void ScriptRunner::cmdCompare()
{
    std::wstring path;
    if (!ask(L"Select a drawing to compare with the current drawing: ", path))
        return;
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(nativePath(path), error)) {
        m_out.write(L"Error: cannot find the drawing \"" + path + L"\".\n");
        return;
    }
    const std::wstring current = m_session.path.empty() ? drawingBaseName(m_session) : m_session.path;
    m_out.write(L"Error: drawings are not compared here; \"" + current + L"\" was not compared with \"" +
                nativePath(path) + L"\".\n");
}

// Quits whatever comes next in the script; a following yes is taken as the answer to the usual
// question about lost changes. The flag ends the loops in run and command, so this method returns
// normally.
void ScriptRunner::cmdQuit()
{
    std::wstring answer;
    if (peekAnswer(answer) && isYes(answer)) {
        nextAnswer(answer);
        m_out.write(answer + L"\n");
    }
    m_quit = true;
}

} // namespace kvhost
