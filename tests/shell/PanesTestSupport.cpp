/*
 * Feeds windows key input through their message queue: setKeys fixes Ctrl and Shift first, then
 * postKey or typeText posts the messages and pumps before returning.
 */
#include "PanesTestSupport.h"
#include "CiMoxelState.h"

namespace panestest {

PanesApp::PanesApp()
{
    // No start-up runs here: the panes behave as after it.
    CiMoxelState::m_fState &= ~CiMoxelState::eStateStartup;
}

int PanesApp::DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    return CWinApp::DoMessageBox(lpszPrompt, nType, nIDPrompt);
}

PanesApp& app()
{
    static PanesApp* theApp = new PanesApp; // lives for the process, as the program's does
    return *theApp;
}

IMPLEMENT_DYNCREATE(PlanDoc, CDocument)
IMPLEMENT_DYNCREATE(PlanView, CView)

void setKeys(bool control, bool shift)
{
    // The whole table is read first so that other keys keep their state; 0x80 is the key-down bit.
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = control ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
}

void pump(HWND main)
{
    kvtest::pumpThroughFrames(main);
}

void postKey(CWnd& wnd, UINT vk, wchar_t ch)
{
    // The lParam of 1 is the repeat count; the key-up adds bits 30 and 31, was down and now
    // released.
    wnd.PostMessage(WM_KEYDOWN, vk, 1);
    if (ch) wnd.PostMessage(WM_CHAR, ch, 1);
    wnd.PostMessage(WM_KEYUP, vk, 0xC0000001);
    pump(AfxGetApp()->m_pMainWnd ? AfxGetApp()->m_pMainWnd->GetSafeHwnd() : nullptr);
}

void typeText(CWnd& wnd, const std::wstring& text)
{
    // Only WM_CHAR is posted, so WM_KEYDOWN handlers see none of this text.
    for (wchar_t c : text) wnd.PostMessage(WM_CHAR, c, 1);
    pump(AfxGetApp()->m_pMainWnd ? AfxGetApp()->m_pMainWnd->GetSafeHwnd() : nullptr);
}

std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

} // namespace panestest
