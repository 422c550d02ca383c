// The program's frame for the grid tests under Xvfb: the application, an MDI main frame (resource
// 128) and the document templates a test adds; at the end every document is left unmodified, the
// frame closed and the application's registry key removed.
#pragma once

#include "FramePump.h"
#include "QSScriptApp.h"

#include <gtest/gtest.h>

namespace griddoc {

class MdiGridTest : public testing::Test {
protected:
    class TestApp : public CQSScriptApp {
    public:
        explicit TestApp(const wchar_t* registryKey) { SetRegistryKey(registryKey); }
    };

    explicit MdiGridTest(const wchar_t* registryKey) : m_app(registryKey) {}

    // The test's document templates, added to the application before the frame is made.
    virtual void addTemplates() = 0;

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(m_app.InitInstance());
        addTemplates();
        m_main = new CMDIFrameWnd;
        ASSERT_TRUE(m_main->LoadFrame(kMainFrame));
        m_app.m_pMainWnd = m_main;
        m_main->MoveWindow(10, 10, 1000, 700);
        m_main->ShowWindow(SW_SHOW);
        pump();
    }

    void TearDown() override
    {
        for (POSITION at = m_app.GetFirstDocTemplatePosition(); at;) {
            CDocTemplate* tpl = m_app.GetNextDocTemplate(at);
            for (POSITION pos = tpl->GetFirstDocPosition(); pos;)
                tpl->GetNextDoc(pos)->SetModifiedFlag(FALSE);
        }
        if (m_main->GetSafeHwnd())
            m_main->SendMessage(WM_CLOSE);
        kvtest::pumpThroughFrames(nullptr);
        m_app.m_pMainWnd = nullptr;
        if (HKEY key = m_app.GetAppRegistryKey()) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
        }
        AfxOleTerm();
        OleUninitialize();
    }

    void pump() { kvtest::pumpThroughFrames(m_main->m_hWnd); }

    static constexpr UINT kMainFrame = 128;
    TestApp m_app;
    CMDIFrameWnd* m_main = nullptr;
};

} // namespace griddoc
