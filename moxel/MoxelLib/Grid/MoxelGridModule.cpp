// The core library's module and window placement for its dialogs.
#include "MoxelGridModule.h"

namespace moxeldlg {

// Finds the module containing this code from the function's own address, and places windows within
// a monitor's work area.
HINSTANCE coreModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<UINT_PTR>(&coreModule)), &module);
    return module;
}

void centerOverOwner(HWND hWnd)
{
    HWND owner = GetWindow(hWnd, GW_OWNER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    // over starts as the work area, so a hidden, minimised or absent owner centres the window
    // there.
    RECT area = monitor.rcWork, over = area, self;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &over);
    GetWindowRect(hWnd, &self);
    int w = self.right - self.left, h = self.bottom - self.top;
    // An owner from 100 to 900 and a width of 300 give x = 100 + (800 - 300) / 2 = 350.
    int x = over.left + (over.right - over.left - w) / 2, y = over.top + (over.bottom - over.top - h) / 2;
    if (x + w > area.right) x = area.right - w;
    if (y + h > area.bottom) y = area.bottom - h;
    // Left and top are corrected last, so an oversized window keeps its top left corner in view.
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace moxeldlg
