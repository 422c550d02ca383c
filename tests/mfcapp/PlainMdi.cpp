// The framework benchmark's anchor: the same window work as the MDI test program's document loop
// done with plain Win32 calls and no framework. A main window with a menu, an MDI client and a tab
// strip; each document a maximized MDI child with a view window inside, its own menu while active
// and a tab. Prints the time per document opened and closed and the heap's growth per document, on
// one line that tools/bench-mfc hands to `mfcapp.exe --bench` to print beside the framework's.
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times batches of documents opened and closed and compares the heap before and after them.
// makeFrame fills these handles and must succeed first, since the window procedures and the
// document functions all work through them. openAndClose opens a batch, then closes the active
// child until none is left, with settle emptying the queue after each step so that painting counts
// in the time. A tab is tied to its document only by the child's handle stored in the tab item.
HWND g_frame, g_client, g_tabs;
HMENU g_frameMenu, g_docMenu;

// Only differences between two calls mean anything. Both values become double before the division,
// which keeps the fraction of a second.
double seconds()
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return (double)now.QuadPart / (double)freq.QuadPart;
}

SIZE_T heapBytes()
{
    SIZE_T bytes = 0;
    HANDLE heaps[64];
    // GetProcessHeaps returns the number of heaps even when it exceeds the array, so the count is
    // capped at the 64 slots.
    DWORD n = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    for (DWORD i = 0; i < n; i++) {
        // A zeroed entry makes HeapWalk start at the first block. Only busy blocks are added up,
        // so freed memory the heap still holds does not count.
        PROCESS_HEAP_ENTRY entry = {};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return bytes;
}

void settle()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void layout()
{
    RECT rc;
    GetClientRect(g_frame, &rc);
    const int tabs = 24;
    SetWindowPos(g_tabs, HWND_TOP, 0, 0, rc.right, tabs, SWP_NOACTIVATE);
    // The client gets what the strip leaves: in an area 700 high it starts at 24 and is 676 high.
    // The height stops at 0 when the frame is lower than the strip.
    SetWindowPos(g_client, nullptr, 0, tabs, rc.right, std::max(0L, rc.bottom - tabs), SWP_NOACTIVATE | SWP_NOZORDER);
}

LRESULT CALLBACK frameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // g_client is still null while the frame is being created. Once it is set, the message must
    // not reach DefFrameProcW, which would size the MDI client over the whole area and under the
    // tabs.
    if (message == WM_SIZE && g_client) {
        layout();
        return 0;
    }
    return DefFrameProcW(hWnd, g_client, message, wParam, lParam);
}

LRESULT CALLBACK childProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Made with no size; the child's WM_SIZE gives it one. It is the child's only window,
        // which is why GW_CHILD finds it.
        CreateWindowExW(0, L"PlainView", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hWnd, nullptr, nullptr, nullptr);
        break;
    case WM_SIZE:
        if (HWND view = GetWindow(hWnd, GW_CHILD)) MoveWindow(view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        break;
    // lParam is the window being activated. On a switch from A to B, A sees B there and does
    // nothing, while B sees itself and sets the document menu; null means that no child follows.
    case WM_MDIACTIVATE:
        // Its menu while active, the frame's when the last one goes: what a document template does.
        if ((HWND)lParam == hWnd) SendMessageW(g_client, WM_MDISETMENU, (WPARAM)g_docMenu, 0);
        else if (!lParam) SendMessageW(g_client, WM_MDISETMENU, (WPARAM)g_frameMenu, 0);
        DrawMenuBar(g_frame);
        break;
    }
    // Handled messages go on to the default procedure too, which needs WM_SIZE and WM_MDIACTIVATE
    // for its own MDI work.
    return DefMDIChildProcW(hWnd, message, wParam, lParam);
}

LRESULT CALLBACK viewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint validates the window. Without it WM_PAINT would keep coming and the loop in
        // settle would not end.
        HDC dc = BeginPaint(hWnd, &ps);
        wchar_t title[64] = L"";
        GetWindowTextW(GetParent(hWnd), title, 64);
        TextOutW(dc, 8, 8, title, (int)wcslen(title));
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

bool makeFrame()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    // One structure serves three classes: each registration changes only what differs, so the
    // child class keeps the frame's background.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hInstance = module;
    wc.lpfnWndProc = frameProc;
    wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"PlainFrame";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = childProc;
    wc.lpszClassName = L"PlainChild";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = viewProc;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"PlainView";
    RegisterClassExW(&wc);
    // The tab control's class has to be registered before g_tabs is created.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);

    g_frameMenu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1, L"&New");
    AppendMenuW(g_frameMenu, MF_POPUP, (UINT_PTR)file, L"&File");
    g_docMenu = CreateMenu();
    HMENU docFile = CreatePopupMenu();
    AppendMenuW(docFile, MF_STRING, 1, L"&New");
    AppendMenuW(docFile, MF_STRING, 2, L"&Close");
    AppendMenuW(g_docMenu, MF_POPUP, (UINT_PTR)docFile, L"&File");
    HMENU window = CreatePopupMenu();
    AppendMenuW(window, MF_STRING, 3, L"&Cascade");
    AppendMenuW(g_docMenu, MF_POPUP, (UINT_PTR)window, L"&Window");

    g_frame = CreateWindowExW(0, L"PlainFrame", L"Plain MDI", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, g_frameMenu, module, nullptr);
    CLIENTCREATESTRUCT ccs = {};
    // The MDI client adds its list of open children to this pop-up.
    ccs.hWindowMenu = window;
    // Children get ids from here upwards, which must stay clear of the menu ids 1 to 3.
    ccs.idFirstChild = 0xFF00;
    g_client = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_HSCROLL | WS_VSCROLL, 0, 0,
                               0, 0, g_frame, nullptr, module, &ccs);
    g_tabs = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_FOCUSNEVER, 0, 0, 0,
                             0, g_frame, nullptr, module, nullptr);
    if (!g_frame || !g_client || !g_tabs) return false;
    SendMessageW(g_tabs, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
    // Needed explicitly, because a WM_SIZE sent while the frame was created came before g_client
    // existed.
    layout();
    ShowWindow(g_frame, SW_SHOWNORMAL);
    UpdateWindow(g_frame);
    settle();
    return true;
}

// Searches by the stored handle, since indexes shift as tabs are deleted; -1 means the child has
// no tab.
int tabOf(HWND child)
{
    int n = (int)SendMessageW(g_tabs, TCM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        TCITEMW item = {};
        item.mask = TCIF_PARAM;
        SendMessageW(g_tabs, TCM_GETITEMW, i, (LPARAM)&item);
        if ((HWND)item.lParam == child) return i;
    }
    return -1;
}

void openDocument(int number)
{
    wchar_t title[32];
    // Odd numbers are patches and even ones drawings: 1 gives Patch1, 2 gives Drawing2.
    swprintf(title, 32, number % 2 ? L"Patch%d" : L"Drawing%d", number);
    // Asked before the new child exists, as that one becomes the active child. A document opened
    // beside a maximized one is created maximized; otherwise it is maximized at the end.
    BOOL maximized = FALSE;
    SendMessageW(g_client, WM_MDIGETACTIVE, 0, (LPARAM)&maximized);
    MDICREATESTRUCTW mcs = {};
    mcs.szClass = L"PlainChild";
    mcs.szTitle = title;
    mcs.hOwner = GetModuleHandleW(nullptr);
    mcs.x = mcs.y = mcs.cx = mcs.cy = (int)CW_USEDEFAULT;
    mcs.style = maximized ? (DWORD)WS_MAXIMIZE : 0;
    HWND child = (HWND)SendMessageW(g_client, WM_MDICREATE, 0, (LPARAM)&mcs);
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = title;
    item.lParam = (LPARAM)child;
    int n = (int)SendMessageW(g_tabs, TCM_GETITEMCOUNT, 0, 0);
    SendMessageW(g_tabs, TCM_INSERTITEMW, n, (LPARAM)&item);
    SendMessageW(g_tabs, TCM_SETCURSEL, n, 0);
    if (!maximized) SendMessageW(g_client, WM_MDIMAXIMIZE, (WPARAM)child, 0);
    settle();
}

void closeDocument(HWND child)
{
    // Looked up before the child is destroyed, while its handle is still valid. Afterwards the
    // strip selects the tab of whichever child the client activated next.
    int tab = tabOf(child);
    SendMessageW(g_client, WM_MDIDESTROY, (WPARAM)child, 0);
    if (tab >= 0) SendMessageW(g_tabs, TCM_DELETEITEM, tab, 0);
    if (HWND active = (HWND)SendMessageW(g_client, WM_MDIGETACTIVE, 0, 0))
        SendMessageW(g_tabs, TCM_SETCURSEL, tabOf(active), 0);
    settle();
}

// `number` runs on over the calls so titles do not repeat: a first batch of 10 uses 1 to 10, the
// next batch of 100 uses 11 to 110.
double openAndClose(int n, int& number)
{
    double start = seconds();
    for (int i = 0; i < n; i++) openDocument(++number);
    while (HWND child = (HWND)SendMessageW(g_client, WM_MDIGETACTIVE, 0, 0)) closeDocument(child);
    return seconds() - start;
}

} // namespace

int main()
{
    if (!makeFrame()) {
        printf("plain MDI: the windows could not be made\n");
        return 1;
    }
    int number = 0;
    openAndClose(10, number); // first use of the classes, fonts and caches, as in the framework's run
    // Read after the first batch, so what is allocated once on first use stays out of the growth.
    SIZE_T before = heapBytes();
    // Seconds for 100 documents times 10 are milliseconds per document: 0.5 s gives 5.00.
    double t100 = openAndClose(100, number);
    SIZE_T after = heapBytes();
    openAndClose(100, number);
    // Growth that shows in the first hundred but not in the second was made once, not per
    // document. The differences are taken as signed numbers because the heap may also shrink.
    SIZE_T again = heapBytes();
    // ms per document, heap growth per document over the first and the second 100
    printf("%.2f %lld %lld\n", t100 * 10, ((long long)after - (long long)before) / 100,
           ((long long)again - (long long)after) / 100);
    DestroyWindow(g_frame);
    return 0;
}
