// Window pictures: read from the screen where the window shows (what a person would see, child
// windows included); a window the screen does not show whole is asked to print itself instead.
#include "WindowCapture.h"

#include <wincodec.h>

#include <cstdio>
#include <set>
#include <vector>

namespace kvtest {

void pumpMessages(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ms) Sleep(10);
    } while (GetTickCount() - start < ms);
}

namespace {

// The last window the window manager gave the focus to, as this thread saw it.
thread_local HWND t_managerFocus;

LRESULT CALLBACK watchActivation(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_MOUSEACTIVATE && call->hwnd == GetAncestor(call->hwnd, GA_ROOT))
        t_managerFocus = call->hwnd;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

bool takeForeground(HWND top)
{
    // Kept for the thread's life: the manager may have given the focus before this call.
    thread_local HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watchActivation, nullptr, GetCurrentThreadId());
    (void)hook;
    if (t_managerFocus != top || GetForegroundWindow() != top) {
        t_managerFocus = nullptr;
        SetForegroundWindow(top);
        const DWORD start = GetTickCount();
        while (t_managerFocus != top && GetTickCount() - start < 2000)
            pumpMessages(10);
    }
    pumpMessages(20);
    return GetForegroundWindow() == top;
}

namespace {

std::wstring capturesFolder()
{
    // Test programs live in build\tests\, the demonstration's in build\demo\; the pictures go to
    // build\captures\.
    wchar_t path[MAX_PATH];
    std::wstring exe(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1) + L"captures\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The window's pixels, top-down 32-bit BGRX, from the screen or from the window's own printing.
std::vector<DWORD> grab(HWND hWnd, const RECT& rect, bool fromScreen)
{
    int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
    HGDIOBJ old = SelectObject(mem, bitmap);
    if (fromScreen) BitBlt(mem, 0, 0, cx, cy, screen, rect.left, rect.top, SRCCOPY);
    else PrintWindow(hWnd, mem, 0);
    SelectObject(mem, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels((size_t)cx * cy);
    if (!GetDIBits(mem, bitmap, 0, (UINT)cy, pixels.data(), &info, DIB_RGB_COLORS)) pixels.clear();
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

int countColours(const std::vector<DWORD>& pixels)
{
    std::set<DWORD> seen;
    for (DWORD p : pixels) {
        seen.insert(p & 0xFFFFFF);
        if (seen.size() >= 256) break;
    }
    return (int)seen.size();
}

// The grabbed pixels as a PNG of 24-bit colour: the fourth byte of a grab is not alpha, and a viewer
// that took it for alpha would show the picture blank.
bool writePng(const std::wstring& path, const std::vector<DWORD>& pixels, int cx, int cy)
{
    const UINT stride = (UINT)cx * 3;
    std::vector<BYTE> rows((size_t)stride * cy);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rows[i * 3] = (BYTE)(pixels[i] & 0xFF);
        rows[i * 3 + 1] = (BYTE)((pixels[i] >> 8) & 0xFF);
        rows[i * 3 + 2] = (BYTE)((pixels[i] >> 16) & 0xFF);
    }
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    const bool written =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize((UINT)cx, (UINT)cy)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
        SUCCEEDED(frame->WritePixels((UINT)cy, stride, (UINT)rows.size(), rows.data())) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    for (IUnknown* held : {static_cast<IUnknown*>(frame), static_cast<IUnknown*>(encoder),
                           static_cast<IUnknown*>(stream), static_cast<IUnknown*>(factory)})
        if (held) held->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    if (!written) DeleteFileW(path.c_str());
    return written;
}

bool wholeOnScreen(const RECT& rect)
{
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return rect.left >= screen.left && rect.top >= screen.top && rect.right <= screen.right &&
           rect.bottom <= screen.bottom;
}

} // namespace

WindowCapture captureWindow(HWND hWnd, const std::wstring& name)
{
    WindowCapture result;
    RECT rect;
    if (!IsWindow(hWnd) || !GetWindowRect(hWnd, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
        return result;
    // Above everything for the grab: tests of other programs may show windows on the same screen.
    HWND top = GetAncestor(hWnd, GA_ROOT);
    bool wasTopmost = (GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A loaded machine may show the window some time after it was asked to paint: a blank picture
    // is taken again for a while (about four seconds) before it counts as blank.
    if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
    std::vector<DWORD> pixels;
    int fromScreen = -1, printed = -1;
    for (int attempt = 0; attempt < 20 && result.colours <= 1; attempt++) {
        RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pumpMessages(200);
        GetWindowRect(hWnd, &rect);
        if (wholeOnScreen(rect)) {
            pixels = grab(hWnd, rect, true);
            result.colours = fromScreen = countColours(pixels);
        }
        if (result.colours <= 1) {
            pixels = grab(hWnd, rect, false);
            result.colours = printed = countColours(pixels);
        }
    }
    result.width = rect.right - rect.left;
    result.height = rect.bottom - rect.top;
    if (result.colours <= 1) {
        char text[200];
        snprintf(text, sizeof text, "visible %d, minimised %d, at (%ld,%ld)-(%ld,%ld), colours from the screen %d, printed %d",
                 IsWindowVisible(hWnd) ? 1 : 0, IsIconic(top) ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom,
                 fromScreen, printed);
        result.why = text;
    }
    if (!wasTopmost) SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    result.blank = result.colours <= 1;
    std::wstring path = capturesFolder() + name + L".png";
    if (!pixels.empty() && writePng(path, pixels, result.width, result.height)) result.path = path;
    return result;
}

} // namespace kvtest
