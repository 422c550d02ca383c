// Resource ids of the About box (CiMoxelAboutDlg).
#pragma once

#define IDD_ABOUT_KORVANE 229
#define IDC_ABOUT_ICON 427       // the program's icon
#define IDC_ABOUT_VERSION 1260   // "Korvane <version> (<build date>)"
#define IDC_ABOUT_AGENTS 1262    // one line per loaded agent
#define IDC_ABOUT_SYSTEM 1263    // "Running on Windows ..."
#define IDC_ABOUT_TRACKING 41156 // "Project tracking...": the selected agent's details
