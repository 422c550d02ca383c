// The plug-in's command handlers and LISP functions. Every handler is registered by the command
// table of ArxEntry.cpp and defined in the source of the feature it belongs to.
#pragma once

struct resbuf;

// Drawing export commands (KvExport.cpp).
void cmdDXEDIT();
void cmdCSVOUT();
void cmdDXEDITPrompt();   // -DXEDIT
void cmdDXCOMPARE();
void cmdDXSESSION();
void cmdDXPATCH();
void cmdDXPATCHPrompt();  // -DXPATCH
void cmdDXCUSTOM();

// Patch merge commands (KvMerge.cpp). CSVIN is DXIMPORT that first says it reads a patch.
void cmdDXIMPORT();
void cmdCSVIN();
void cmdKVMERGE();
void cmdKVMERGEPrompt();  // -KVMERGE
void cmdKVMERGEAPP();

// Workshare, ribbon and About commands (KvWorkshare.cpp).
void cmdKVSHARE();
void cmdKVHISTORY();
void cmdKVPUBLISH();
void cmdKVAPP();
void cmdKVSETTINGS();
void cmdKVRIBBON();       // also DXRIBBON
void cmdKVRIBBONUNLOAD(); // also DXRIBBONUNLOAD
void cmdKVABOUT();        // also DXABOUT

// Handle seed commands (KvHandseed.cpp).
void cmdKVBASE();
void cmdHANDSEEDPrompt(); // -HANDSEED

// Close commands (KvDrawingState.cpp).
void cmdDBCLOSE();
void cmdDBCLOSEPrompt();  // -DBCLOSE

// LISP functions (KvLisp.cpp): (kvver) and (kvhs [offset]); each answers an ADS status.
int LispVersion(resbuf* args);
int LispHandseed(resbuf* args);
