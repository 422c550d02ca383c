// Commands, command-line input and output.
#pragma once

#include <windows.h>
#include <cstddef>
#include "acrx.h"
#include "acstatus.h"

#define ACRX_COMMAND_DOCK L"ACAD_REGISTERED_COMMANDS"

constexpr int ACRX_CMD_MODAL = 0;

using AcRxFunctionPtr = void (*)();

// Registered commands by group and global name, also callable by local name.
class KV_ACAPI AcEdCommandStack : public AcRxObject {
public:
    virtual Acad::ErrorStatus addCommand(const wchar_t* group, const wchar_t* globalName,
                                         const wchar_t* localName, int flags, AcRxFunctionPtr function,
                                         void* uiContext = nullptr, int functionCode = -1,
                                         HINSTANCE resource = nullptr) = 0;
    virtual Acad::ErrorStatus removeCmd(const wchar_t* group, const wchar_t* globalName) = 0;
};

// Prints to the command line (and the host's log); the format follows msvcrt's printf:
// %s is wide in this wide format, %I64X a 64-bit number. Answers the characters printed.
KV_ACAPI int acutPrintf(const wchar_t* format, ...);

// Shows the prompt and reads one answer into result (at most length - 1 characters); with
// allowSpaces 0 a space ends the answer. RTNORM, RTCAN, RTERROR or RTINPUTTRUNCATED (the answer
// did not fit: result is then empty).
KV_ACAPI int acedGetString(int allowSpaces, const wchar_t* prompt, wchar_t* result, size_t length);

// ---- LISP functions of modules (ADS) ---------------------------------------------------------
// The value record of AutoCAD's LISP and system-variable interface: next pointer, 16-bit type,
// 24-byte value. A module that has its own declaration of this record uses it (same layout).
struct resbuf;

// Defines a LISP function of the calling module in the current drawing; code comes back through
// acedGetFunCode when LISP calls it. RTNORM or RTERROR.
KV_ACAPI int acedDefun(const wchar_t* name, int functionCode);
// Removes a LISP function the calling module defined. RTNORM or RTERROR (not defined).
KV_ACAPI int acedUndef(const wchar_t* name, int functionCode);
// While a module handles kInvkSubrMsg: the code of the called function, and its arguments
// (owned by the caller; null for none). Outside a call: RTERROR and null.
KV_ACAPI int acedGetFunCode();
KV_ACAPI resbuf* acedGetArgs();
// The value the called LISP function returns. RTNORM; RTERROR outside a call.
KV_ACAPI int acedRetStr(const wchar_t* text);
// Notes the help of a command or LISP function (file and topic). RTNORM; RTERROR for a null name.
KV_ACAPI int acedSetFunHelp(const wchar_t* functionName, const wchar_t* helpFile, const wchar_t* topic,
                            int command);

// ---- System variables and commands --------------------------------------------------------------
// Types of the values and of the words of acedCommandS (the shared value model, when a module
// compiles it, declares the most of them).
#if !defined(KV_SHARED_STATIC) && !defined(KVLIB_BUILD)
constexpr int RTREAL = 5001;
constexpr int RTSHORT = 5003;
constexpr int RTSTR = 5005;
constexpr int RTENAME = 5006;
constexpr int RT3DPOINT = 5009;
constexpr int RTLONG = 5010;
#endif
constexpr int RTPICKS = 5007;

// A system variable into result (a string value is a copy the caller frees with free). RTNORM;
// RTREJ for a variable the stand-in does not know.
KV_ACAPI int acedGetVar(const wchar_t* name, resbuf* result);
// RTNORM; RTREJ for an unknown or read-only variable, a value of the wrong type or out of range.
KV_ACAPI int acedSetVar(const wchar_t* name, const resbuf* value);

// Runs a command with its answers: pairs of a type and a value (RTSTR text, RTSHORT/RTLONG int,
// RTREAL double, RTPICKS/RTENAME an ads_name), ended by RTNONE. RTNORM, or RTERROR when the
// command failed or is unknown.
KV_ACAPI int acedCommandS(int type, ...);
using AcEdCoroutineCallback = int (*)(void* data);
// As acedCommandS; the callback (when given) is called with data once the command has ended.
// No words at all (type RTNONE) runs nothing: RTNORM.
KV_ACAPI int acedCommandC(AcEdCoroutineCallback callback, void* data, int type, ...);
// Queues a LISP expression to run when the current command has ended. RTNORM.
KV_ACAPI int ads_queueexpr(const wchar_t* expression);
// A message box; the stand-in shows none and prints the text. RTNORM.
KV_ACAPI int acedAlert(const wchar_t* text);

// The host program's main window (null when it has none).
KV_ACAPI HWND adsw_acadMainWnd();
