// The handlers of the commands that hand the drawing over to the desktop program (export, compare,
// patch, workshare and About), each without arguments as the command table calls them.
#pragma once

// DX export commands.
void DxEdit();       // DXEDIT
void CsvOut();       // CSVOUT
void DxEditPrompt(); // -DXEDIT
void DxCompare();    // DXCOMPARE
void DxSession();    // DXSESSION
void DxPatch();      // DXPATCH
void RunPatchCommand(); // -DXPATCH
void DxCustom();     // DXCUSTOM

// Workshare and About commands.
void KvShare();    // KVSHARE
void KvHistory();  // KVHISTORY
void KvPublish();  // KVPUBLISH
void KvApp();      // KVAPP
void KvSettings(); // KVSETTINGS
void DxAbout();    // DXABOUT, KVABOUT
