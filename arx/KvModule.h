// The plug-in's module state: its instance handle, two further handle-sized values and AutoCAD's
// main window, set once by the entry point; and the path of the plug-in module itself.
#pragma once

#include <windows.h>

// Stores each of the four values that is not null.
void SetSharedModule(HINSTANCE module, HANDLE value2, HANDLE value3, HWND mainWindow);
HINSTANCE GetSharedModule();
HANDLE GetSharedValue2();
HANDLE GetSharedValue3();
HWND GetSharedMainWindow();
// The full path of the plug-in module (not AutoCAD's program, which ifnGetAppPath names here), read
// once from the stored module instance; empty when no module is stored or the path does not fit.
const wchar_t* ifnGetModulePath();
