// Resource ids of the script framework: the error dialogs with their controls and the host's texts.
#pragma once

// Error dialogs: a run-time error (Continue, End, Debug) and a syntax error (End only).
#define IDD_QS_RUNTIMEERROR 28248
#define IDD_QS_SYNTAXERROR 28249
#define IDC_QS_ERRORMESSAGE 28276
// The buttons' ids are also the dialog's results, which the engine host acts on.
#define IDC_QS_CONTINUE 28278
#define IDC_QS_END 28279
#define IDC_QS_DEBUG 28280

// Texts of the engine host.
#define IDS_QS_CANTADDTYPELIB 28315   // "Can not add type library for object %s."
#define IDS_QS_UNTITLED 28326         // debugger name of a script that has none
#define IDS_QS_ERRORPOSITION 28327    // "Line %d, Column %d\n"
#define IDS_QS_ERRORSOURCE 28328      // "\nSource line: "
#define IDS_QS_ERRORDESCRIPTION 28329 // "\nDescription: "
#define IDS_QS_TYPELIBREFUSED 28345   // a type library that neither the program nor its objects use
#define IDS_QS_NODEBUGGER 28346       // why the debugging commands are unavailable
#define IDS_QS_SYNTAXERRORTEXT 28347  // "Syntax error", for an engine that describes none
#define IDS_QS_CALLFAILEDTEXT 28344   // a failed call whose engine keeps no reason
