// The commands whose work lives in the desktop program: history, publish, workshare sync, settings,
// the program itself and its About box.
#include <windows.h>
#include <cwctype>

#include "KvCommands.h"
#include "KvDrawingState.h"
#include "KvLaunch.h"
#include "KvLaunchLine.h"
#include "aced.h"

namespace {

// The switch, and for a titled drawing its quoted path (empty when its file is gone).
std::wstring WithDrawing(const wchar_t* sw, std::wstring* drawing = nullptr)
{
    std::wstring full;
    bool untitled = false;
    GetCurrentDrawingPath(nullptr, nullptr, nullptr, &full, false, &untitled);
    if (drawing)
        *drawing = untitled ? std::wstring() : full;
    return kvlaunch::WorkshareArgs(sw, !untitled, full);
}

// Exact case first, then without regard to case.
bool ContainsNoCase(const std::wstring& text, const std::wstring& part)
{
    if (text.find(part) != std::wstring::npos)
        return true;
    std::wstring a = text, b = part;
    for (wchar_t& c : a)
        c = wchar_t(std::towlower(c));
    for (wchar_t& c : b)
        c = wchar_t(std::towlower(c));
    return a.find(b) != std::wstring::npos;
}

} // namespace

void cmdKVHISTORY()
{
    LaunchDesktopApp(WithDrawing(L"/kvhist"));
}

void cmdKVPUBLISH()
{
    LaunchDesktopApp(WithDrawing(L"/kvpub"));
}

void cmdKVSHARE()
{
    std::wstring drawing;
    std::wstring args = WithDrawing(L"/kvshare", &drawing);
    // A drawing of a workshare project is saved before the sync; an empty list holds every drawing.
    bool inProject = !drawing.empty() && ContainsNoCase(drawing, ReadSettingText(L"KvWorkshareProjects", 259));
    if (inProject && !SaveDrawingSnapshot(1, false, false, nullptr, false))
        return;
    LaunchDesktopApp(args);
    acedCommandC(nullptr, nullptr, RTNONE);
}

void cmdKVSETTINGS()
{
    std::wstring folder;
    bool untitled = false;
    GetCurrentDrawingPath(&folder, nullptr, nullptr, nullptr, false, &untitled); // reports an unrecognized type
    LaunchDesktopApp(L"/kvset");
}

void cmdKVAPP()
{
    LaunchDesktopApp(L"");
}

void cmdKVABOUT()
{
    acutPrintf(L"%s", L"Korvane 3.2");
    LaunchDesktopApp(L"/about");
}
