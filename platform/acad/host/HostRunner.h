// The command-script runner of the host programs: the command prompt, the built-in commands the
// scripts use (OPEN, DXFOUT, SAVEAS, AUDIT, DELAY, QUIT), the registered commands of loaded modules
// and the AutoLISP forms of HostLisp.h, all reading their answers from the script (or from the
// arguments of an AutoLISP "command") and printing through HostOutput.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <string>
#include "HostLisp.h"
#include "HostOutput.h"
#include "HostScript.h"

class AcDbDatabase;

namespace kvhost {

class HostServices;

// The open drawing and what a command needs to know of the session.
struct Session {
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before the database: it is destroyed after it.
    std::unique_ptr<HostServices> services;
    // The current drawing (null when every drawing was closed).
    std::unique_ptr<AcDbDatabase> database;
    std::wstring path; // empty for an untitled drawing
    bool readOnly = false;
    // The other open drawings (SDI 0), the one opened last at the back.
    struct Background {
        std::unique_ptr<AcDbDatabase> database;
        std::wstring path;
        bool readOnly = false;
    };
    std::vector<Background> others;
    // Starts the log of a drawing when the profile's log is on (base name without extension).
    std::function<void(const std::wstring& base)> startLog;
    // Sleeps while the program's window stays responsive.
    std::function<void(unsigned ms)> wait;
    // The program is asked to end (its window was closed).
    std::function<bool()> stopRequested;
};

// The start-up drawing "Drawing1": an empty drawing, the working database.
void openStartupDrawing(Session& session);
// A new untitled drawing as the current one; the current drawing stays open behind it (SDI 0)
// or is closed (SDI not 0).
void newDrawing(Session& session);
// Closes the current drawing (its changes are lost); the drawing opened before it becomes current.
void closeDrawing(Session& session);
// Opens a drawing (DXF by its extension, else the container) as the working database; false with
// the failure printed.
bool openDrawing(Session& session, HostOutput& out, const std::wstring& path);
// The drawing's name as the log and the window title show it.
std::wstring drawingBaseName(const Session& session);

class ScriptRunner : private LispHost {
public:
    ScriptRunner(Session& session, HostOutput& out);
    ~ScriptRunner() override;
    // Runs the script to its end or to QUIT; answers true when QUIT ended it.
    bool run(ScriptReader& script);

private:
    bool arxload(const std::wstring& path, std::wstring& reason) override;
    void command(const std::vector<std::wstring>& answers) override;
    bool callFunction(const std::wstring& name, const std::vector<LispValue>& args, LispValue& result) override;

    bool nextCommand(ScriptToken& token);
    void runLisp(const ScriptToken& token);
    void runCommand(const std::wstring& typed);
    // spaces: the prompt takes blanks (an unquoted answer runs to its line end).
    bool nextAnswer(std::wstring& answer, bool spaces = false);
    bool peekAnswer(std::wstring& answer);
    // The echo of commands, prompts and answers, which CMDECHO 0 keeps off the command line for
    // the commands that modules run.
    void echo(const std::wstring& text);
    bool ask(const std::wstring& prompt, std::wstring& answer);
    // Yes/no prompt that takes only a yes or no answer; any other answer is left for the command
    // line and counts as no.
    bool confirm(const std::wstring& prompt);
    static int answerSource(const wchar_t* prompt, bool spaces, wchar_t* answer, size_t length, void* context);

    void cmdOpen();
    void cmdDxfout();
    void cmdSaveas();
    void cmdAudit();
    void cmdDelay();
    void cmdCompare();
    void cmdQuit();
    bool replaceExisting(const std::wstring& path);
    // Documents and commands that modules run (HostDocuments.cpp).
    bool runDocumentCommand(const std::wstring& name);
    void cmdQsave();
    void cmdClose();
    void cmdNew();
    void cmdUndo();
    void cmdU();
    void cmdSelect();
    void cmdRegen();
    void cmdCuiload();
    void cmdCuiunload();
    void cmdArx();
    bool discardChanges();
    bool needDrawing();
    void runQueued(const std::wstring& text);
    static int commandRunner(const wchar_t* const* words, int count, void* context);

    Session& m_session;
    HostOutput& m_out;
    ScriptReader* m_script = nullptr;
    std::deque<std::wstring> m_queue; // answers of an AutoLISP "command" not yet taken
    LispEvaluator m_lisp;
    bool m_quit = false;
    bool m_failed = false; // the last command run for a module failed
    bool m_quiet = false;  // a module runs a command with CMDECHO 0
    std::set<std::wstring> m_menus; // loaded customization groups
    static constexpr int kMaxCommandDepth = 16;
    int m_commandDepth = 0;
};

} // namespace kvhost
