// The open drawings of the host and the commands that modules run on them: QSAVE, CLOSE, NEW,
// UNDO, U, SELECT, REGEN, CUILOAD, CUIUNLOAD, the LISP functions getvar and setvar, and the
// text that modules queue for the command line.
#include <filesystem>
#include "HostRunner.h"
#include "HostWords.h"
#include "acdb.h"
#include "aced.h"
#include "acstandin.h"

namespace fs = std::filesystem;

namespace kvhost {

namespace {

constexpr wchar_t kDiscardPrompt[] = L"Really want to discard all changes to drawing? <N> ";

// The word of a selection set among the words of a command run by a module.
bool selectionSet(const std::wstring& word, long long& first, long long& second)
{
    // Both numbers must be read: "\x01SET 12 7" gives first 12 and second 7. The leading control
    // character keeps a typed "SET 12 7" from matching.
    return swscanf(word.c_str(), L"\x01SET %lld %lld", &first, &second) == 2;
}

// A number's text must begin with an integer that fits long long, since std::stoll throws
// otherwise. The text "3" becomes the integer 3 with isNumber and stays a string without it.
LispValue lispValueOfVar(const std::wstring& text, bool isNumber)
{
    if (!isNumber)
        return LispValue::makeText(text);
    LispValue value;
    value.type = LispValue::Int;
    value.integer = std::stoll(text);
    return value;
}

} // namespace

// The name is compared exactly, so it must arrive in upper case. True means that the command was
// found and run, not that it succeeded: the handlers take no arguments, ask for their words
// themselves and report failure through m_failed.
bool ScriptRunner::runDocumentCommand(const std::wstring& name)
{
    static const std::pair<const wchar_t*, void (ScriptRunner::*)()> commands[] = {
        {L"QSAVE", &ScriptRunner::cmdQsave},   {L"CLOSE", &ScriptRunner::cmdClose},
        {L"NEW", &ScriptRunner::cmdNew},       {L"UNDO", &ScriptRunner::cmdUndo},
        {L"U", &ScriptRunner::cmdU},           {L"SELECT", &ScriptRunner::cmdSelect},
        {L"REGEN", &ScriptRunner::cmdRegen},   {L"CUILOAD", &ScriptRunner::cmdCuiload},
        {L"CUIUNLOAD", &ScriptRunner::cmdCuiunload}, {L"ARX", &ScriptRunner::cmdArx},
    };
    for (const auto& [command, run] : commands) {
        if (name == command) {
            (this->*run)();
            return true;
        }
    }
    return false;
}

bool ScriptRunner::needDrawing()
{
    if (m_session.database)
        return true;
    m_out.write(L"Error: no drawing is open.\n");
    m_failed = true;
    return false;
}

// Saves the drawing to its own file (DXF by its extension, else the container); with ISAVEBAK the
// file it replaces is kept as its ".bak" first.
void ScriptRunner::cmdQsave()
{
    if (!needDrawing())
        return;
    if (m_session.path.empty() || m_session.readOnly) {
        m_out.write(m_session.path.empty() ? L"Error: the drawing has no file yet; save it with SAVEAS.\n"
                                           : L"Error: the drawing was opened read-only; it is not saved.\n");
        m_failed = true;
        return;
    }
    // A file the system keeps read-only is not replaced, as AutoCAD does not.
    if (kvstandin::shortVar(L"WRITESTAT") == 0) {
        m_out.write(L"Error: the file \"" + m_session.path + L"\" is read-only (WRITESTAT 0); the drawing is not saved.\n");
        m_failed = true;
        return;
    }
    std::error_code error;
    // With an error_code exists does not throw; a file that is missing or cannot be checked counts
    // as absent and gets no backup.
    if (kvstandin::shortVar(L"ISAVEBAK") != 0 && fs::exists(m_session.path, error)) {
        // Only the last extension changes: "plan.dwg" gives "plan.bak", and so does "plan.dxf" in
        // the same folder.
        fs::path bak = fs::path(m_session.path).replace_extension(L".bak");
        // An older backup is replaced.
        if (!CopyFileW(m_session.path.c_str(), bak.c_str(), FALSE)) {
            m_out.write(L"Error: the backup \"" + bak.wstring() + L"\" was not written; the drawing is not saved.\n");
            m_failed = true;
            return;
        }
    }
    const std::wstring& path = m_session.path;
    Acad::ErrorStatus status = guarded([&] {
        return hasExtension(path, L".dxf") ? m_session.database->dxfOut(path.c_str())
                                           : m_session.database->saveAs(path.c_str(), false);
    });
    if (status != Acad::eOk) {
        m_out.write(L"Error: the drawing \"" + path + L"\" was not saved (" + statusName(status) + L").\n");
        m_failed = true;
        return;
    }
    // Reached only after a successful save; a failed one leaves the modified mark alone, so CLOSE
    // still asks before giving up the changes.
    kvstandin::clearDbmod();
}

// A modified drawing is given up only on a yes.
bool ScriptRunner::discardChanges()
{
    // An unmodified drawing is given up without a question. A refusal counts as a failure of the
    // command that asked.
    if (kvstandin::dbmod() == 0)
        return true;
    if (confirm(kDiscardPrompt))
        return true;
    m_failed = true;
    return false;
}

void ScriptRunner::cmdClose()
{
    if (!needDrawing() || !discardChanges())
        return;
    // Copied before closeDrawing, which works on the session that the name comes from.
    std::wstring name = m_session.path.empty() ? drawingBaseName(m_session) : m_session.path;
    closeDrawing(m_session);
    m_out.write(L"Closed \"" + name + L"\".\n");
}

// In single-document mode the new drawing replaces the current one, which is given up first.
void ScriptRunner::cmdNew()
{
    if (m_session.database && kvstandin::shortVar(L"SDI") != 0 && !discardChanges())
        return;
    std::wstring answer;
    if (!ask(L"Enter template file name or [. (for none)] <.>: ", answer))
        return;
    if (!answer.empty() && answer != L".") {
        m_out.write(L"Error: templates are not read here; \".\" starts a drawing without one.\n");
        m_failed = true;
        return;
    }
    // The session is replaced only here, so a refused template or a missing answer leaves the
    // current drawing open even after a yes to discarding its changes.
    newDrawing(m_session);
}

void ScriptRunner::cmdUndo()
{
    if (!needDrawing())
        return;
    std::wstring answer;
    if (!ask(L"Enter the number of operations to undo or [BEgin/End] <1>: ", answer))
        return;
    std::wstring word = keyword(answer);
    if (word == L"BE" || word == L"BEGIN") {
        kvstandin::beginUndoGroup();
        return;
    }
    if (word == L"E" || word == L"END") {
        if (!kvstandin::endUndoGroup())
            m_out.write(L"No group is open.\n");
        return;
    }
    // Enter keeps the default of 1; other words must be whole numbers from 1 to 32767.
    long count = 1;
    if (!word.empty() && !integerIn(word, 1, 32767, count)) {
        m_out.write(L"Error: the stand-in undoes groups only (a number, BEgin or End).\n");
        m_failed = true;
        return;
    }
    // The echo follows the number of groups really undone, not the number asked for: 2 prints
    // "GROUP GROUP " and 0 the message that nothing is left.
    int undone = kvstandin::undoGroups((int)count);
    for (int i = 0; i < undone; ++i)
        echo(L"GROUP ");
    echo(undone ? L"\n" : L"Everything has been undone\n");
}

void ScriptRunner::cmdU()
{
    if (!needDrawing())
        return;
    m_out.write(kvstandin::undoGroups(1) ? L"GROUP\n" : L"Everything has been undone\n");
}

// Takes a selection set that a module passes and makes it the Previous selection; Enter ends.
void ScriptRunner::cmdSelect()
{
    if (!needDrawing())
        return;
    // Any non-empty answer leads to another question; the loop ends on an empty one or when ask
    // fails. An invalid word is reported without failing the command.
    for (;;) {
        std::wstring answer;
        if (!ask(L"Select objects: ", answer) || answer.empty())
            return;
        long long first = 0, second = 0;
        if (selectionSet(answer, first, second))
            kvstandin::setPreviousSelection(first, second);
        else if (keyword(answer) != L"P")
            m_out.write(L"*Invalid selection*\n");
    }
}

// Nothing to draw here: the drawing's content is what a regeneration would show.
void ScriptRunner::cmdRegen()
{
    if (needDrawing())
        echo(L"Regenerating model.\n");
}

void ScriptRunner::cmdCuiload()
{
    std::wstring path;
    if (!ask(L"Enter name of customization file to load: ", path))
        return;
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(nativePath(path), error)) {
        m_out.write(L"Error: cannot find the customization file \"" + path + L"\".\n");
        m_failed = true;
        return;
    }
    // The group name comes from the file name, not from its content: "menus/Tools.cuix" registers
    // "TOOLS". CUIUNLOAD looks it up in the same upper case.
    std::wstring group = upper(fs::path(nativePath(path)).stem().wstring());
    m_menus.insert(group);
    m_out.write(L"Customization file loaded successfully. Customization Group: " + group + L"\n");
}

void ScriptRunner::cmdCuiunload()
{
    std::wstring group;
    if (!ask(L"Enter the name of a Customization Group to unload: ", group))
        return;
    if (m_menus.erase(upper(group)) == 0) {
        m_out.write(L"Customization Group \"" + group + L"\" not found.\n");
        m_failed = true;
        return;
    }
    m_out.write(L"Customization file unloaded successfully. Customization Group: " + upper(group) + L"\n");
}

// The registered commands (C) and unloading a module by its path (U).
void ScriptRunner::cmdArx()
{
    std::wstring answer;
    if (!ask(L"Enter an option [Commands/Unload]: ", answer))
        return;
    std::wstring word = keyword(answer);
    if (word == L"C" || word == L"COMMANDS") {
        const wchar_t *group = nullptr, *global = nullptr, *local = nullptr;
        for (int i = 0; kvstandin::commandAt(i, &group, &global, &local); ++i)
            m_out.write(std::wstring(group) + L": " + global + L" (" + local + L")\n");
        return;
    }
    if (word == L"U" || word == L"UNLOAD") {
        std::wstring path;
        if (!ask(L"Enter the path of the application to unload: ", path))
            return;
        if (kvstandin::unloadModule(nativePath(path).c_str()) == Acad::eOk) {
            m_out.write(path + L" successfully unloaded.\n");
            return;
        }
        m_out.write(path + L" is not loaded.\n");
    } else {
        m_out.write(L"Invalid option keyword.\n");
    }
    m_failed = true;
}

// Text a module queued: an expression, or words as typed at the command line.
void ScriptRunner::runQueued(const std::wstring& text)
{
    size_t start = text.find_first_not_of(L" ");
    if (start == std::wstring::npos)
        return;
    m_out.startLine();
    m_out.write(L"Command: ");
    // An opening parenthesis as the first character that is not a space makes the whole rest one
    // expression; spaces inside it do not split it.
    if (text[start] == L'(') {
        ScriptToken token;
        token.kind = ScriptToken::Lisp;
        token.text = text.substr(start);
        while (!token.text.empty() && token.text.back() == L' ')
            token.text.pop_back();
        runLisp(token);
        return;
    }
    std::vector<std::wstring> words;
    // Each space ends one word, and two in a row give an empty word. "SELECT P" followed by two
    // spaces becomes "SELECT", "P" and "", and an empty answer is what ends cmdSelect; with one
    // space at the end there is no empty word.
    for (size_t at = start; at < text.size();) {
        size_t end = text.find(L' ', at);
        words.push_back(text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
        at = end == std::wstring::npos ? text.size() : end + 1;
    }
    command(words);
}

// The context must be the ScriptRunner itself, and words must hold count non-null strings, since
// each is copied into a std::wstring.
int ScriptRunner::commandRunner(const wchar_t* const* words, int count, void* context)
{
    auto* runner = static_cast<ScriptRunner*>(context);
    std::vector<std::wstring> answers(words, words + count);
    // The two flags are saved and put back because a module can run a command while another is
    // under way: the return code then tells of this command alone, and its failure does not mark
    // the outer one.
    bool outer = runner->m_failed;
    bool outerQuiet = runner->m_quiet;
    runner->m_failed = false;
    // CMDECHO is read anew for each command, so a change by setvar applies from the next command
    // on.
    runner->m_quiet = kvstandin::shortVar(L"CMDECHO") == 0;
    runner->command(answers);
    bool failed = runner->m_failed;
    runner->m_failed = outer;
    runner->m_quiet = outerQuiet;
    return failed ? RTERROR : RTNORM;
}

// False comes only from invokeLispFunction finding nothing to run; wrong arguments to the
// functions handled here throw LispFault instead. Their names are compared in upper case and come
// before the modules' functions, so a module cannot replace them.
bool ScriptRunner::callFunction(const std::wstring& name, const std::vector<LispValue>& args, LispValue& result)
{
    if (name == L"GETVAR" || name == L"SETVAR") {
        bool set = name == L"SETVAR";
        if (args.size() != (set ? 2u : 1u))
            throw LispFault{args.size() < (set ? 2u : 1u) ? L"too few arguments" : L"too many arguments"};
        if (args[0].type != LispValue::Text)
            throw LispFault{L"bad argument type: stringp " + lispPrint(args[0])};
        const wchar_t* var = args[0].text.c_str();
        if (set) {
            // The value's type picks the setter. A value that is neither integer nor text gets
            // RTREJ and so takes the same error path as a refused setting.
            int rc = args[1].type == LispValue::Int ? kvstandin::setShortVar(var, (int)args[1].integer)
                     : args[1].type == LispValue::Text ? kvstandin::setTextVar(var, args[1].text.c_str())
                                                       : RTREJ;
            if (rc != RTNORM)
                throw LispFault{L"AutoCAD variable setting rejected: \"" + args[0].text + L"\" " + lispPrint(args[1])};
            result = args[1];
            return true;
        }
        std::wstring text;
        bool isNumber = false;
        result = kvstandin::varText(var, text, isNumber) ? lispValueOfVar(text, isNumber) : LispValue();
        return true;
    }
    if (name == L"ARXUNLOAD") {
        if (args.size() != 1 || args[0].type != LispValue::Text)
            throw LispFault{args.size() != 1 ? L"bad argument count" : L"bad argument type: stringp " + lispPrint(args[0])};
        if (kvstandin::unloadModule(nativePath(args[0].text).c_str()) != Acad::eOk)
            throw LispFault{L"ARXUNLOAD failed: \"" + args[0].text + L"\" is not loaded"};
        result = args[0];
        return true;
    }
    std::vector<kvstandin::LispArg> lispArgs;
    for (const LispValue& a : args) {
        kvstandin::LispArg arg;
        // For example 32767 goes as RTSHORT and 32768 as RTLONG; the integer field holds the value
        // in both cases.
        if (a.type == LispValue::Int) {
            // AutoLISP integers that fit 16 bits travel as shorts.
            arg.type = a.integer >= -32768 && a.integer <= 32767 ? RTSHORT : RTLONG;
            arg.integer = a.integer;
        } else if (a.type == LispValue::Real) {
            arg.type = RTREAL;
            arg.real = a.real;
        } else if (a.type == LispValue::Text) {
            arg.type = RTSTR;
            // The pointer borrows the string in args, which stays alive through the call below.
            arg.text = a.text.c_str();
        } else if (a.type == LispValue::True) {
            arg.type = 5021; // RTT
        } else {
            // Other types keep their place in the argument list as RTNONE, so the positions of
            // later arguments do not shift.
            arg.type = RTNONE;
        }
        lispArgs.push_back(arg);
    }
    kvstandin::LispArg answer;
    if (!kvstandin::invokeLispFunction(name.c_str(), lispArgs.data(), (int)lispArgs.size(), &answer))
        return false;
    // Only text comes back to the expression; an answer of another type becomes a default
    // LispValue, and null text becomes an empty string.
    result = answer.type == RTSTR ? LispValue::makeText(answer.text ? answer.text : L"") : LispValue();
    return true;
}

} // namespace kvhost
