// What the entry point shares with the rest of the plug-in.
#pragma once

#include <windows.h>

class AcDbDatabase;
class AcDbHostApplicationServices;

// The plug-in's own module, and AutoCAD's main window as it was when the plug-in was loaded: the
// two values the shared utilities take as their globals.
HMODULE kvModule();
HWND kvAcadWindow();
// AutoCAD's host application services (null before a host installed them), and their working
// database: the drawing the commands act on (null when there is none).
AcDbHostApplicationServices* GetHostServices();
AcDbDatabase* workingDatabase();

// The LISP functions of the plug-in in the drawing being opened or closed, and their dispatch.
int DefineLispFunctions();
int UndefineLispFunctions();
int DispatchLispFunction();
