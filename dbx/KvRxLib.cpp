// The drawing database library's operation table. The drawing database engine of AutoCAD is not
// present on this machine: every conversion fails with the status "NotImplementedYet" and says so.
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include "KvRx.h"

namespace {

constexpr int kNotImplementedYet = 1;

struct ErrorName {
    int status;
    const char* name;
};

// Statuses that this build can produce.
constexpr ErrorName kErrorNames[] = {
    {1, "NotImplementedYet"},
    {3, "InvalidInput"},
    {68, "NoInputFiler"},
    {76, "FileNotFound"},
};

bool notAvailable(int* status, const wchar_t* path)
{
    if (status)
        *status = kNotImplementedYet;
    std::fwprintf(stderr, L"\nThe drawing database engine of AutoCAD release %d is not available: cannot convert %ls.",
                  KV_ACAD_RELEASE, path ? path : L"");
    return false;
}

struct KvRxLib final : KvRx {
    constexpr KvRxLib() = default;
    bool init(int) override { return false; }
    bool term() override { return false; }
    bool dxfin(const wchar_t* dxfPath, const wchar_t*, const wchar_t*, int* status, const wchar_t*,
               const wchar_t*, bool, bool) override
    {
        return notAvailable(status, dxfPath);
    }
    bool saveas(const wchar_t* source, const wchar_t*) override { return notAvailable(nullptr, source); }
    bool dxfout(const wchar_t* dwgPath, const wchar_t*, int* status, const wchar_t*, uint64_t* seedBefore,
                uint64_t* seedAfter, bool) override
    {
        if (seedBefore)
            *seedBefore = 0;
        if (seedAfter)
            *seedAfter = 0;
        return notAvailable(status, dwgPath);
    }
    const char* errname(int status) override
    {
        for (const ErrorName& e : kErrorNames)
            if (e.status == status)
                return e.name;
        return "eUnknown";
    }
    int release() override { return KV_ACAD_RELEASE; }
};

KvRxLib g_kvrx;

} // namespace

KvRx* get_kvrx()
{
    return &g_kvrx;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
