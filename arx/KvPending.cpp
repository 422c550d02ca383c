// Commands whose features are not built yet: each says so and does nothing else.
#include "KvCommands.h"
#include "aced.h"

namespace {

void notBuilt(const wchar_t* name)
{
    acutPrintf(L"\n%s is not built in this version.\n", name);
}

} // namespace

void cmdDXEDIT() { notBuilt(L"DXEDIT"); }
void cmdCSVOUT() { notBuilt(L"CSVOUT"); }
void cmdDXEDITPrompt() { notBuilt(L"-DXEDIT"); }
void cmdDXCOMPARE() { notBuilt(L"DXCOMPARE"); }
void cmdDXSESSION() { notBuilt(L"DXSESSION"); }
void cmdDXPATCH() { notBuilt(L"DXPATCH"); }
void cmdDXPATCHPrompt() { notBuilt(L"-DXPATCH"); }
void cmdDXCUSTOM() { notBuilt(L"DXCUSTOM"); }
void cmdKVMERGEAPP() { notBuilt(L"KVMERGEAPP"); }
void cmdKVSHARE() { notBuilt(L"KVSHARE"); }
void cmdKVHISTORY() { notBuilt(L"KVHISTORY"); }
void cmdKVPUBLISH() { notBuilt(L"KVPUBLISH"); }
void cmdKVAPP() { notBuilt(L"KVAPP"); }
void cmdKVSETTINGS() { notBuilt(L"KVSETTINGS"); }
void cmdKVRIBBON() { notBuilt(L"KVRIBBON"); }
void cmdKVRIBBONUNLOAD() { notBuilt(L"KVRIBBONUNLOAD"); }
void cmdKVABOUT() { notBuilt(L"KVABOUT"); }
