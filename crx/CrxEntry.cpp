// The core-console plug-in: shows and raises the handle seed of the drawing open in the console.
// The conversion scripts run "-HANDSEED" and read the seed back from the prompt line in the log.
#include <windows.h>
#include <climits>
#include <cwchar>
#include <string>
#include "aced.h"
#include "acdb.h"

namespace {

bool g_registered = false;

void baseCommand();
void handseedCommand();

struct CommandRow {
    const wchar_t* group;
    const wchar_t* globalName;
    const wchar_t* localName;
    int flags;
    AcRxFunctionPtr function;
};

constexpr CommandRow kCommands[] = {
    {L"WK_KORVANE", L"WK_KVBASE", L"-KVBASE", ACRX_CMD_MODAL, baseCommand},
    {L"WK_KORVANE", L"WK_KVHANDSEED", L"-HANDSEED", ACRX_CMD_MODAL, handseedCommand},
};

// Room for 14 characters of answer and the terminator: a longer answer is refused as truncated.
constexpr size_t kAnswerBuffer = 15;

std::wstring hex(unsigned long long value)
{
    wchar_t text[17];
    int at = 16;
    text[at] = L'\0';
    do {
        text[--at] = L"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value);
    return text + at;
}

void print(const std::wstring& text)
{
    acutPrintf(L"%s", text.c_str());
}

AcDbDatabase* workingDatabase()
{
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    return services ? services->workingDatabase() : nullptr;
}

// The offset the user typed: its leading decimal digits (none: 0); -1 when it does not fit an int.
long long parseOffset(const wchar_t* answer)
{
    const wchar_t* p = answer;
    bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+')
        ++p;
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        if (value > INT_MAX)
            return -1;
    }
    return negative ? -value : value;
}

AcEdCommandStack* commandStack()
{
    AcRxDictionary* registry = acrxSysRegistry();
    return registry ? dynamic_cast<AcEdCommandStack*>(registry->at(ACRX_COMMAND_DOCK)) : nullptr;
}

bool registerCommands()
{
    AcEdCommandStack* stack = commandStack();
    if (!stack) {
        acutPrintf(L"\nThe command stack is missing: the handle-seed commands are not available.");
        return false;
    }
    for (const CommandRow& row : kCommands) {
        if (stack->addCommand(row.group, row.globalName, row.localName, row.flags, row.function, nullptr, -1,
                              nullptr) != Acad::eOk)
            acutPrintf(L"\nCould not register the command %s.", row.localName);
    }
    return true;
}

void removeCommands()
{
    if (AcEdCommandStack* stack = commandStack())
        for (const CommandRow& row : kCommands)
            stack->removeCmd(row.group, row.globalName);
}

void onLoad(void* appPacket)
{
    acrxUnlockApplication(appPacket);
    acrxRegisterAppMDIAware(appPacket);
    // A repeated load message finds the commands in place.
    if (!g_registered)
        g_registered = registerCommands();
}

void onUnload()
{
    if (g_registered)
        removeCommands();
    g_registered = false;
}

} // namespace

// Raises the working drawing's handle seed by offset (0: asks for it); true when it was raised.
bool handseedIncrement(int offset, bool verbose)
{
    AcDbDatabase* db = workingDatabase();
    if (!db)
        return false;
    unsigned long long seed = db->handseed();
    if (offset == 0) {
        std::wstring prompt = L"\n" + hex(seed) + L". Enter a positive decimal offset or zero for none <0>: ";
        wchar_t answer[kAnswerBuffer] = {};
        if (acedGetString(0, prompt.c_str(), answer, kAnswerBuffer) != RTNORM)
            return false;
        long long typed = parseOffset(answer);
        if (typed < 0)
            return false;
        offset = int(typed);
    }
    if (offset <= 0 || seed > ~0ull - unsigned(offset))
        return false;
    unsigned long long raised = seed + unsigned(offset);
    // Report only what took effect.
    if (db->setHandseed(AcDbHandle(raised)) != Acad::eOk) {
        print(L"\nCould not raise HANDSEED from " + hex(seed) + L" to " + hex(raised) + L".");
        return false;
    }
    if (verbose) {
        print(L"HANDSEED incrimented from " + hex(seed) + L" to ");
        print(hex(raised) + L" to help avoid object type (5020) collisions in a DWP drawing patch.");
    } else {
        print(L"\nHANDSEED incrimented to " + hex(raised) + L".");
    }
    return true;
}

namespace {

void baseCommand()
{
    handseedIncrement(16, true);
    print(L"\nYour handseed has been incrimented to avoid collisions with objects created when the recently saved "
          L"drawing is opened in a new session.");
}

void handseedCommand()
{
    handseedIncrement(0, false);
}

} // namespace

KV_ACRX_ENTRY AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appPacket)
{
    if (msg == AcRx::kInitAppMsg)
        onLoad(appPacket);
    else if (msg == AcRx::kUnloadAppMsg)
        onUnload();
    return AcRx::kRetOK;
}

KV_ACRX_ENTRY int acrxGetApiVersion()
{
    return KV_ACAD_RELEASE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
