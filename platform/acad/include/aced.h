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
