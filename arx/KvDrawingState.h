// Operations on the current drawing that the commands share: system variables, the drawing's
// file, the check that it is saved before a snapshot is taken, and closing it.
#pragma once

#include <string>

// DBMOD bits that make a drawing "modified" here: objects and above; window and view alone do not.
constexpr int kModifiedBits = 0xFFE7;

unsigned short GetSysVarShort(const wchar_t* name);
void GetSysVarPoint(const wchar_t* name, double point[3]);
// False (text empty) when the variable is not a string.
bool GetSysVarString(const wchar_t* name, std::wstring& text);
// Copies the value into buffer (size characters with the terminator); false with an empty buffer
// when the variable is not a string or its value does not fit.
bool GetSysVarStringBuf(const wchar_t* name, wchar_t* buffer, size_t size);
int SetSysVarReal(const wchar_t* name, double value);
// Answers the previous value; writes only a changed one.
short SetSysVarShort(const wchar_t* name, short value);
int SetSysVarPoint(const wchar_t* name, const double point[3]);
int SetSysVarString(const wchar_t* name, const wchar_t* value);

// The current drawing's folder (with its separator), name, extension (with its dot) and full path;
// any may be null. false when the file must exist (titled, or untitled not asked) and does not.
bool GetCurrentDrawingPath(std::wstring* folder, std::wstring* name, std::wstring* extension, std::wstring* fullPath,
                           bool nameWithoutExtension, bool* untitled);
// True when the command may go on. modifiedMode: -1 no test, 0 refuse a modified drawing, 1 or
// more offer to save it; closePrompt asks to close it; needsBak requires the previous save.
bool SaveDrawingSnapshot(int modifiedMode, bool closePrompt, bool needsBak, bool* isDxf, bool skipFileCheck);
// Queues the close of the current drawing, to run after the current command.
bool CloseCurrentDrawing();
// DBCLOSE (commandLine false) and -DBCLOSE (true).
void CloseIfUnmodified(bool commandLine);
