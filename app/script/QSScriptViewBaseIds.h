// Resource and control ids of the script view (QSScriptViewBase.rc).
#pragma once

// Controls of the view's control row and its editor.
#define IDC_QSVIEW_OBJECTVIEW 28270
#define IDC_QSVIEW_EVENTVIEW 28271
#define IDC_QSVIEW_MODULEVIEW 28272
#define IDC_QSVIEW_OBJECTLIST 28273
#define IDC_QSVIEW_EVENTLIST 28274
#define IDC_QSVIEW_EDIT 28275
#define IDC_QSVIEW_CLOSE 28277

// Button images (grey is mapped to the button face colour).
#define IDB_QSVIEW_EVENTVIEW 28244
#define IDB_QSVIEW_MODULEVIEW 28245
#define IDB_QSVIEW_OBJECTVIEW 28246
#define IDB_QSVIEW_CLOSE 28250

// Texts.
#define IDS_QSVIEW_ENDOF 28310        // "%sEnd of %s": end line of a procedure of a listed event
#define IDS_QSVIEW_GENERAL 28316      // "(General)"
#define IDS_QSVIEW_DECLARATIONS 28317 // "(Declarations)"
#define IDS_QSVIEW_HEADER 28318       // "%s%s": header line of a procedure of a listed event
#define IDS_QSVIEW_TIPCLOSE 28320
#define IDS_QSVIEW_TIPEVENTVIEW 28321
#define IDS_QSVIEW_TIPOBJECTVIEW 28322
#define IDS_QSVIEW_TIPMODULEVIEW 28323
#define IDS_QSVIEW_TIPOBJECT 28324
#define IDS_QSVIEW_TIPEVENT 28325

// Commands the view answers.
#define ID_QSVIEW_REVERT 60736
#define ID_QSVIEW_CHECKSYNTAX 60744
