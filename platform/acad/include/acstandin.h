// What the stand-in host programs need of the stand-in run-time library beyond the interface the
// modules use: where printed text goes, where answers come from, loading modules and running
// registered commands. Modules never call these.
#pragma once

#include <cstddef>
#include <string>
#include "acadapi.h"
#include "acstatus.h"

class AcDbDatabase;

namespace kvstandin {

// Receives every text printed through acutPrintf (already formatted).
using PrintSink = void (*)(const wchar_t* text, void* context);
// Answers a prompt of acedGetString: fills answer (at most length - 1 characters) and returns RTNORM,
// or RTCAN/RTERROR when there is no answer; the prompt has already been printed. spaces: the prompt
// takes blanks (acedGetString's allowSpaces), so only a line end ends a typed answer.
using InputSource = int (*)(const wchar_t* prompt, bool spaces, wchar_t* answer, size_t length, void* context);

// Without a sink, printed text goes to the standard output as UTF-8.
KV_ACAPI void setPrintSink(PrintSink sink, void* context);
// Without a source, acedGetString answers RTERROR.
KV_ACAPI void setInputSource(InputSource source, void* context);

// The AutoCAD major release this run-time library stands in for (the <NN> of acdb<NN>.dll).
KV_ACAPI int release();

// A drawing opened in an AutoCAD session gets objects of the session's own, and a DXF write makes
// one more: reading a drawing raises its handle seed by two, writing DXF by one (the raised seed is
// the one written), though the stand-in writes none of those objects. On unless a host of another
// maker (converter, viewer, IntelliCAD) turns it off: those keep the seed as read.
KV_ACAPI void setSessionHandles(bool on);
KV_ACAPI bool sessionHandles();

// Loads a module by path and sends it kInitAppMsg; eOk, eFileNotFound (no file), eInvalidInput
// (no acrxEntryPoint or the entry refused) or eAlreadyActive (already loaded).
KV_ACAPI Acad::ErrorStatus loadModule(const wchar_t* path);
// Sends kUnloadAppMsg to every loaded module, newest first, and frees them.
KV_ACAPI void unloadModules();
// Sends kUnloadAppMsg to the module of that path and frees it; eOk or eKeyNotFound (not loaded).
KV_ACAPI Acad::ErrorStatus unloadModule(const wchar_t* path);
// The registered commands in the order added; false past the last.
KV_ACAPI bool commandAt(int index, const wchar_t** group, const wchar_t** globalName, const wchar_t** localName);

// What a loaded module asked of the runtime from its entry point.
struct ModuleInfo {
    bool unlocked = false; // acrxUnlockApplication
    bool mdiAware = false; // acrxRegisterAppMDIAware
};
// Fills info for the loaded module of that path (compared as full paths, case-blind); false when
// no such module is loaded.
KV_ACAPI bool moduleInfo(const wchar_t* path, ModuleInfo* info);

// Runs a registered command by global or local name, as a command line accepts it: a leading "_"
// (the global name) and "." (the built-in one) are taken off, a "-" belongs to the name
// ("_-HANDSEED" runs "-HANDSEED"); false when no such command is registered.
KV_ACAPI bool runCommand(const wchar_t* name);

// The user presses Escape: the next acedUsrBrk answers 1.
KV_ACAPI void setUserBreak();

} // namespace kvstandin

namespace kvstandin {

// A LISP value handed to or returned by a module's LISP function: type RTSHORT (5003), RTLONG
// (5010), RTREAL (5001) or RTSTR (5005); a result of type RTNONE is nil.
struct LispArg {
    int type = 5000;
    long long integer = 0;
    double real = 0;
    const wchar_t* text = nullptr; // a result's text stays valid until the next call
};

// True when a loaded module defined the LISP function in the current drawing.
KV_ACAPI bool lispFunctionDefined(const wchar_t* name);
// Calls a module's LISP function through its entry point (kInvkSubrMsg); false when no module
// defined it.
KV_ACAPI bool invokeLispFunction(const wchar_t* name, const LispArg* args, int count, LispArg* result);
// The help a module noted for a command or function (acedSetFunHelp); false when none.
KV_ACAPI bool functionHelp(const wchar_t* name, const wchar_t** file, const wchar_t** topic);

// ---- Documents -------------------------------------------------------------------------------
// The host's open drawings. Opening one makes it current and sends kLoadDwgMsg to every loaded
// module with it current (a module loaded later gets kLoadDwgMsg for each open drawing); closing
// sends kUnloadDwgMsg first. path: the drawing's file, null for an untitled one. The runtime keeps
// each document's DBMOD, its DBMOD stack and its undo groups, and answers the drawing variables
// (DWGPREFIX, DWGNAME, DWGTITLED, WRITESTAT) from the path.
KV_ACAPI void openDocument(AcDbDatabase* database, const wchar_t* path, bool readOnly);
KV_ACAPI void closeDocument(AcDbDatabase* database);
KV_ACAPI void activateDocument(AcDbDatabase* database);
// The drawing was saved under another name (SAVEAS).
KV_ACAPI void setDocumentPath(AcDbDatabase* database, const wchar_t* path);
// The current document's DBMOD; clearing it is what a save does. noteChange ors bits into it
// (1 objects, 4 system variables, 8 window, 16 view, 32 fields).
KV_ACAPI int dbmod();
KV_ACAPI void clearDbmod();
KV_ACAPI void noteChange(int bits);

// System variables for the host's own commands and its LISP (getvar, setvar): a short variable's
// value (0 when unknown); a variable as text (isNumber tells a short one), false when unknown; and
// setting a short or text variable (the status of acedSetVar).
KV_ACAPI int shortVar(const wchar_t* name);
KV_ACAPI bool varText(const wchar_t* name, std::wstring& value, bool& isNumber);
KV_ACAPI int setShortVar(const wchar_t* name, int value);
KV_ACAPI int setTextVar(const wchar_t* name, const wchar_t* value);

// The window adsw_acadMainWnd answers.
KV_ACAPI void setMainWindow(void* window);

// ---- Commands from modules ---------------------------------------------------------------------
// Runs the words of acedCommandS/acedCommandC as typed at the command line (the first names the
// command); answers RTNORM, or RTERROR when the command failed or was unknown.
using CommandRunner = int (*)(const wchar_t* const* words, int count, void* context);
KV_ACAPI void setCommandRunner(CommandRunner runner, void* context);
// The next text queued by sendStringToExecute or ads_queueexpr, to run when the current command
// has ended; null when none. The text stays valid until the next call.
KV_ACAPI const wchar_t* nextQueuedString();

// ---- Undo groups -------------------------------------------------------------------------------
// UNDO BEgin and End: the outermost group of the current document records the drawing as it was
// when the group began. undoGroups takes back up to count recorded groups, newest first, and
// answers how many it took back (an open group is ended first).
KV_ACAPI void beginUndoGroup();
KV_ACAPI bool endUndoGroup();
KV_ACAPI int undoGroups(int count);

// ---- Selection ---------------------------------------------------------------------------------
// The word that stands for a selection set (an ads_name) among the words of acedCommandS.
KV_ACAPI std::wstring selectionWord(long long first, long long second);
// SELECT made a selection set (its ads_name) the Previous selection of the current document.
KV_ACAPI void setPreviousSelection(long long first, long long second);
KV_ACAPI bool previousSelection(long long* first, long long* second);

} // namespace kvstandin
