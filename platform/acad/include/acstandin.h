// What the stand-in host programs need of the stand-in run-time library beyond the interface the
// modules use: where printed text goes, where answers come from, loading modules and running
// registered commands. Modules never call these.
#pragma once

#include <cstddef>
#include "acadapi.h"
#include "acstatus.h"

namespace kvstandin {

// Receives every text printed through acutPrintf (already formatted).
using PrintSink = void (*)(const wchar_t* text, void* context);
// Answers a prompt of acedGetString: fills answer (at most length - 1 characters) and returns RTNORM,
// or RTCAN/RTERROR when there is no answer; the prompt has already been printed.
using InputSource = int (*)(const wchar_t* prompt, wchar_t* answer, size_t length, void* context);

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

// Drawing messages to every loaded module: a drawing was opened (kLoadDwgMsg) or is about to
// close (kUnloadDwgMsg). Loading a module sends it kLoadDwgMsg for the open drawing.
KV_ACAPI void drawingOpened();
KV_ACAPI void drawingClosing();

} // namespace kvstandin
