// A test module that reaches the plug-in's drawing-state operations from the command line, since
// only the export and merge commands call them.
#include <windows.h>
#include <cwchar>
#include "KvDrawingState.h"
#include "acap.h"
#include "rb.h"
#include "aced.h"

namespace {

int askNumber(const wchar_t* prompt)
{
    wchar_t answer[16] = {};
    return acedGetString(0, prompt, answer, 16) == RTNORM ? _wtoi(answer) : 0;
}

// Mode, close prompt, BAK needed and file check skipped, then the answer of SaveDrawingSnapshot.
void snapshot()
{
    int mode = askNumber(L"\nMode: ");
    bool close = askNumber(L"\nClose prompt: ") != 0;
    bool bak = askNumber(L"\nBAK needed: ") != 0;
    bool skip = askNumber(L"\nSkip file check: ") != 0;
    bool isDxf = false;
    bool ok = SaveDrawingSnapshot(mode, close, bak, &isDxf, skip);
    acutPrintf(L"\nSNAPSHOT=%d DXF=%d\n", ok ? 1 : 0, isDxf ? 1 : 0);
}

// DWGNAME into a buffer of the size asked for.
void nameBuffer()
{
    wchar_t buffer[64];
    wmemset(buffer, L'#', 64);
    int size = askNumber(L"\nBuffer size: ");
    bool ok = size > 0 && size <= 64 && GetSysVarStringBuf(L"DWGNAME", buffer, (size_t)size);
    acutPrintf(L"\nBUFFER=%d [%s]\n", ok ? 1 : 0, size > 0 ? buffer : L"");
}

// A change between pushDbmod and popDbmod leaves DBMOD as it was before the push.
void changeUnderPushedDbmod()
{
    AcApDocument* doc = acDocManagerPtr()->curDocument();
    AcDbDatabase* db = doc ? doc->database() : nullptr;
    if (!db || doc->pushDbmod() != Acad::eOk) return;
    db->setHandseed(AcDbHandle(db->handseed() + 1));
    acutPrintf(L"\nPUSHED DBMOD=%d", (int)GetSysVarShort(L"DBMOD"));
    Acad::ErrorStatus popped = doc->popDbmod();
    acutPrintf(L"\nPOPPED %d DBMOD=%d AGAIN %d\n", (int)popped, (int)GetSysVarShort(L"DBMOD"), (int)doc->popDbmod());
}

AcEdCommandStack* stack()
{
    return dynamic_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK));
}

} // namespace

extern "C" __declspec(dllexport) AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void*)
{
    if (msg == AcRx::kInitAppMsg) {
        stack()->addCommand(L"KVTEST", L"KVTESTSNAPSHOT", L"KVTESTSNAPSHOT", ACRX_CMD_MODAL, snapshot);
        stack()->addCommand(L"KVTEST", L"KVTESTNAMEBUFFER", L"KVTESTNAMEBUFFER", ACRX_CMD_MODAL, nameBuffer);
        stack()->addCommand(L"KVTEST", L"KVTESTPUSHDBMOD", L"KVTESTPUSHDBMOD", ACRX_CMD_MODAL, changeUnderPushedDbmod);
    } else if (msg == AcRx::kUnloadAppMsg) {
        stack()->removeCmd(L"KVTEST", L"KVTESTSNAPSHOT");
        stack()->removeCmd(L"KVTEST", L"KVTESTNAMEBUFFER");
        stack()->removeCmd(L"KVTEST", L"KVTESTPUSHDBMOD");
    }
    return AcRx::kRetOK;
}
