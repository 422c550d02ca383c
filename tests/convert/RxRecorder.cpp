// A drawing library that records its calls for the binding tests, in place of korvane-lib<NN>.dll.
#include <windows.h>
#include <cwchar>
#include "KvRx.h"
#include "RxRecord.h"

// Answers the KvRx calls of the binding under test from one global record, without converting
// anything. A test fills in the answers, calls through the binding, and then reads from the same
// record what arrived. Loading fills its own fields before init can run, and init calls the
// imported function, so the library cannot start without the DLL that exports it.
extern "C" __declspec(dllimport) int kvconv_acdb_answer(void);

namespace {

RxRecord g_record;

void copyText(wchar_t* out, const wchar_t* text)
{
    // wcsncpy adds no terminator when the text has 259 characters or more, so the last element is
    // set by hand; a null path is recorded as empty text.
    wcsncpy(out, text ? text : L"", 259);
    out[259] = 0;
}

struct Recorder final : KvRx {
    bool init(int flags) override
    {
        g_record.initCalls++;
        g_record.initFlags = flags;
        g_record.dependency = kvconv_acdb_answer();
        GetCurrentDirectoryW(260, g_record.folderAtInit);
        // The failure set at load is used up here: the first init returns false and a second one
        // returns initAnswer, and both are counted.
        if (g_record.failNextInit) {
            g_record.failNextInit = false;
            return false;
        }
        return g_record.initAnswer;
    }
    bool term() override
    {
        g_record.termCalls++;
        return false;
    }
    bool dxfin(const wchar_t*, const wchar_t* dwgPath, const wchar_t* backupPath, int* status, const wchar_t*,
               const wchar_t* reexport, bool, bool rename) override
    {
        g_record.dxfinCalls++;
        copyText(g_record.dxfinDrawing, dwgPath);
        copyText(g_record.dxfinBackup, backupPath);
        g_record.dxfinTemp = reexport != nullptr;
        g_record.dxfinRename = rename;
        *status = g_record.dxfinStatus;
        return g_record.dxfinAnswer;
    }
    bool saveas(const wchar_t*, const wchar_t*) override { return false; }
    bool dxfout(const wchar_t*, const wchar_t*, int* status, const wchar_t*, uint64_t* before, uint64_t* after,
                bool) override
    {
        g_record.dxfoutCalls++;
        *status = g_record.dxfoutStatus;
        *before = g_record.seedBefore;
        *after = g_record.seedAfter;
        return g_record.dxfoutAnswer;
    }
    const char* errname(int status) override
    {
        g_record.lastErrname = status;
        switch (status) {
        case 0: return "Ok";
        case 1: return "NotImplementedYet";
        case 3: return "InvalidInput";
        default: return "eUnknown";
        }
    }
    int release() override { return 24; }
};

Recorder g_recorder;

} // namespace

KvRx* get_kvrx()
{
    return &g_recorder;
}

extern "C" __declspec(dllexport) RxRecord* kvrec()
{
    return &g_record;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_record.loads++;
        GetCurrentDirectoryW(260, g_record.folderAtLoad);
        // With no buffer the call returns the size needed, terminator included: 2 for the value
        // "1", and 0 when the variable is missing.
        g_record.failNextInit = GetEnvironmentVariableW(L"KVCONV_FIRST_INIT_FAILS", nullptr, 0) > 0;
    }
    return TRUE;
}
