// The commands whose work lives in the desktop program: history, publish, workshare sync, settings,
// the program itself and its About box.
#include <windows.h>
#include <cwctype>

#include "KvCommands.h"
#include "KvHandoverHost.h"
#include "KvLaunch.h"
#include "KvLaunchLine.h"
#include "aced.h"

namespace {

// The switch, and for a titled drawing its quoted path (empty when its file is gone).
std::wstring WithDrawing(const wchar_t* sw, std::wstring* drawing = nullptr)
{
    DrawingPath p;
    bool untitled = false;
    GetCurrentDrawingPath(&p, false, &untitled);
    if (drawing)
        *drawing = untitled ? std::wstring() : p.full;
    return kvlaunch::WorkshareArgs(sw, !untitled, p.full);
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
    if (!drawing.empty() && ContainsNoCase(drawing, ReadSettingText(L"KvWorkshareProjects", 259)) && !SaveDrawingSnapshot(1, false, nullptr, false))
        return;
    LaunchDesktopApp(args);
}

void cmdKVSETTINGS()
{
    bool untitled = false;
    DrawingPath p;
    GetCurrentDrawingPath(&p, false, &untitled); // reports an unrecognized drawing type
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
