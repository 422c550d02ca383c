// CiMoxelCommandOptions: what the desktop program's command line says for the engine, as one value.
// The command-line parser fills it and nothing else; the program hands it to the engine
// (CiMoxelEngine::TakeCommandOptions) and the account id to the settings code
// (CiMoxelDwgEngine::takeAccountId) once, before it acts on the command line. The fields carry the
// names of the engine fields they become; m_fAC stays with the program, which alone reads it.
#pragma once

#include "kvafx.h"

struct CiMoxelCommandOptions {
    CString m_sCommandSwitch;           // the last work switch word ("DXP" for every "DXP..." form)
    CString m_sCommandFile;             // that word's file argument
    CString m_sCommandCentral;          // "DXD": the drawing's central location
    CString m_sCommandSections;         // "DXS=": the sections selector
    unsigned __int64 m_iPatchFlag = 0;  // "DXP=hex": option bits of the patch writer
    unsigned __int64 m_iCleanupFlag = 0; // "DXC...": cleanup options
    unsigned __int64 m_idHD = 0;        // "DXBHD=": the base handle seed
    unsigned __int64 m_idPHD = 0;       // "DXPHD=": the patch handle seed
    int m_fAC = 0;                      // "ACS": 1, "ACS=": -1 (the AutoCAD-shell relaunch)
    bool m_bPlugin = false;             // "PLUGIN": the AutoCAD plug-in's hand-over
    // "DXID=" together with "PLUGIN": the account id (UTF-8, upper case) the plug-in hands over.
    bool m_bAID = false;
    CStringA m_sAID;
};
