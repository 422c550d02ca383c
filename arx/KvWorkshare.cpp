// The commands whose work lives in the desktop program (history, publish, workshare sync, settings,
// the program itself and its About box) and the ribbon panels' load and unload.
#include <windows.h>
#include <cwctype>

#include "KvCommands.h"
#include "KvEntry.h"
#include "KvDrawingState.h"
#include "KvLaunch.h"
#include "KvLaunchLine.h"
#include "rb.h"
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
    CString projects; // empty when missing or longer than a path: then every drawing is in
    ReadSettingString(L"KvWorkshareProjects", &projects);
    bool inProject = !drawing.empty() && ContainsNoCase(drawing, projects.GetString());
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

namespace {

// korvane.cuix in the plug-in's folder.
std::wstring MenuFile()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(kvModule(), path, MAX_PATH);
    std::wstring menu = path;
    return menu.substr(0, menu.find_last_of(L"\\/") + 1) + L"korvane.cuix";
}

} // namespace

void cmdKVRIBBON()
{
    acutPrintf(L"%s", L"Loading Korvane panels in the Collaborate tab.");
    std::wstring menu = MenuFile();
    if (!FileExists(menu)) {
        acutPrintf(L"File not found: %s", menu.c_str());
        return;
    }
    // What CUILOAD says of a failure is AutoCAD's; the panels are reported only when they came.
    if (acedCommandC(nullptr, nullptr, RTSTR, L"_.CUILOAD", RTSTR, menu.c_str(), RTNONE) != RTNORM) return;
    acutPrintf(L"%s", L"\nThe Exchange and Korvane panels have been added to the Collaborate tab.");
    ads_queueexpr(L"(command)");
}

void cmdKVRIBBONUNLOAD()
{
    acutPrintf(L"%s", L"Unloading Korvane panels.");
    // A group that was not loaded is reported by CUIUNLOAD itself; nothing was unloaded then.
    if (acedCommandC(nullptr, nullptr, RTSTR, L"_.CUIUNLOAD", RTSTR, L"KORVANE", RTNONE) != RTNORM) return;
    acutPrintf(L"%s", L"\nThe Exchange and Korvane panels have been unloaded.");
}
