// What the entry point shares with the rest of the plug-in.
#pragma once

#include <windows.h>

class AcDbDatabase;
class AcDbHostApplicationServices;

// The plug-in's own module.
HMODULE kvModule();
// AutoCAD's host application services (null before a host installed them), and their working
// database: the drawing the commands act on (null when there is none).
AcDbHostApplicationServices* GetHostServices();
AcDbDatabase* workingDatabase();

// The LISP functions of the plug-in in the drawing being opened or closed, and their dispatch.
int DefineLispFunctions();
int UndefineLispFunctions();
int DispatchLispFunction();
