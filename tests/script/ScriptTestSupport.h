// Helpers of the script framework tests: OLE started per test, a small automation object to
// hand to scripts as a named item, a notification callback that records what the host said, and a
// frame that stays open for the view it holds.
#pragma once

#include "QSEngine.h"
#include "QSScriptIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scripttest {

class OleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        KvModal::Install();
    }
    void TearDown() override
    {
        KvModal::Remove();
        OleUninitialize();
    }
};

// An object with a dispatch map: Note(text) records text, Count is a read-write number.
class CRecorder : public CCmdTarget {
public:
    CRecorder() { EnableAutomation(); }
    void Note(LPCWSTR text) { m_notes.push_back(text ? text : L""); }
    void Fail() { AfxThrowOleDispatchException(0, L"The recorder refuses."); }
    long m_nCount = 0;
    std::vector<std::wstring> m_notes;
    DECLARE_DISPATCH_MAP()
};

// What the owner's callback saw: each code with a copy of the error record (for codes 2 and 3)
// and the engine state at that moment.
struct Notification {
    int code;
    QSERRORINFO info;
    int state;        // the host's last reported state when the call came
    bool stopPending; // End was chosen and the stop is still to come
};

struct NotifyLog {
    CQSEngine* engine = nullptr;
    int answer = 0; // what code 2 answers (0: the dialog is shown)
    std::vector<Notification> calls;

    static int Callback(int code, INT_PTR context, INT_PTR data)
    {
        auto* log = reinterpret_cast<NotifyLog*>(context);
        Notification n{code, QSERRORINFO(), log->engine ? log->engine->GetScriptStateValue() : -1,
                       log->engine && log->engine->IsStopPending()};
        if (code != QSEN_STATECHANGE) {
            n.info = *reinterpret_cast<const QSERRORINFO*>(data);
            n.info.pError = nullptr;
        }
        log->calls.push_back(n);
        return code == QSEN_SCRIPTERROR ? log->answer : 0;
    }
    void attach(CQSEngine& e)
    {
        engine = &e;
        e.SetNotifyCallback(&NotifyLog::Callback, reinterpret_cast<INT_PTR>(this));
    }
    std::vector<int> errorCodes() const
    {
        std::vector<int> out;
        for (const auto& n : calls)
            if (n.code != QSEN_STATECHANGE) out.push_back(n.code);
        return out;
    }
    const Notification* firstError() const
    {
        for (const auto& n : calls)
            if (n.code == QSEN_SCRIPTERROR) return &n;
        return nullptr;
    }
};

// A frame that holds a view under test: it counts the WM_CLOSE it gets and stays open unless told
// to close.
class HeldFrame : public CFrameWnd {
public:
    int closes = 0;
    bool allowClose = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE && !allowClose) {
            closes++;
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace scripttest
