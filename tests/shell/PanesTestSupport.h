// The panes' test program: a CiMoxelApp of its own whose boxes go through the modal seam, a plain
// MDI main frame holding the Output and Command panes and a status bar, two document types on the
// program's child frame (a stand-in grid document reached through the go-to hooks, and the text
// document), a test agent that offers a data window, and real key input helpers.
#pragma once

#include "CiMoxelApp.h"
#include "CiMoxelCommandPane.h"
#include "CiMoxelHistoryPane.h"
#include "CiMoxelSourcePane.h"
#include "CiMoxelAgent.h"
#include "FramePump.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#define IDR_PANES_MAIN 128
#define IDR_PANES_GRID 201
#define IDR_PANES_TEXT 202

namespace panestest {

class PanesApp : public CiMoxelApp {
public:
    PanesApp();
    int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    BOOL ReloadWindowPlacement(CFrameWnd*) override { return FALSE; }
};
PanesApp& app();

// A grid document as far as the go-to command needs one.
class PlanDoc : public CDocument {
    DECLARE_DYNCREATE(PlanDoc)
};
class PlanView : public CView {
    DECLARE_DYNCREATE(PlanView)
public:
    void OnDraw(CDC*) override {}
};

class MainFrame : public CMDIFrameWndEx {
public:
    CMFCStatusBar status;
    CiMoxelHistoryPane output;
    CiMoxelCommandPane command;
    CiMoxelSourcePane* source = nullptr; // made by the test that needs it
};

// Sets the keyboard state of Ctrl and Shift for keys handled after it.
void setKeys(bool control, bool shift = false);
// Posts a key (down, its character when it has one, up) to a window and handles the messages.
void postKey(CWnd& wnd, UINT vk, wchar_t ch = 0);
// Posts the characters one by one, then handles them.
void typeText(CWnd& wnd, const std::wstring& text);
void pump(HWND main);
std::string utf8(const CString& s);

} // namespace panestest
