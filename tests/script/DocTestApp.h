// The document tests' program: a main MDI frame with two document types on the base document (a
// plan, ".kvg", with one text, and a Basic script, ".qvb"), services of the shell that record
// what reaches them, a small App object for scripts (Documents, ActiveDocument) and a test agent
// that reads ".dat" files. Each test gets them fresh from DocFixture.
#pragma once

#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelDoc.h"
#include "FramePump.h"
#include "ProfileTestApp.h"
#include "QSAppServices.h"
#include "ScriptHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define IDR_DOCTEST_MAIN 128
#define IDR_DOCTEST_PLAN 201
#define IDR_DOCTEST_BASIC 202

namespace doctest {

// A plan: one text, saved as it is. Counts the plans alive, and what the persist-file load saw.
class PlanDoc : public CiMoxelDoc {
    DECLARE_DYNCREATE(PlanDoc)
public:
    PlanDoc();
    ~PlanDoc() override;
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    HDC CreatePrinterDC() override;

    CString m_strText;
    static int s_nAlive;
    static int s_nInterfaceCallsWhileLoading; // CiInterfaceTracker while the last load ran
    static bool s_bPrinter;                   // a test printer (a memory DC) is there
    DECLARE_DISPATCH_MAP()
};

// A Basic script document: no members of its own.
class BasicDoc : public CiMoxelDoc {
    DECLARE_DYNCREATE(BasicDoc)
public:
    void Serialize(CArchive&) override {}
    DECLARE_DISPATCH_MAP()
};

// Draws the plan's text; records the pages printed.
class PlanView : public CView {
    DECLARE_DYNCREATE(PlanView)
public:
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    std::vector<UINT> m_pages;
};

// Counts the title updates its document asks for.
class PlanFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(PlanFrame)
public:
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    int m_nTitleUpdates = 0;
};

class MainFrame : public CMDIFrameWnd {
};

// The shell's services as tests see them: messages and stopped scripts are recorded; an agent
// reads ".dat" files.
class RecordingServices : public CQSAppServices {
public:
    void Output(const wchar_t* text, int flags) override;
    void StopAllScripts() override;
    LPDISPATCH GetAutomationApp() override;
    CiMoxelAgent* PickAgentForFile(const wchar_t* path) override;
    CDocument* RunFileNew() override;
    CString CommandFileOutput() override { return m_outputFile; }

    std::vector<CString> m_messages;
    CString m_outputFile; // the command line's output path the program would give
    int m_nStops = 0;
    std::function<void()> m_onStop; // what stopping the scripts releases
    LPDISPATCH m_pApp = nullptr;    // borrowed
    CiMoxelAgent* m_pAgent = nullptr;
    std::vector<CString> m_newRequests; // "type|title|hidden|connector's group 3" of each File New
};

// A stand-in of the Application object: what the document scripts reach through App.
class TestAppObject : public CCmdTarget {
public:
    TestAppObject() { EnableAutomation(); }
    LPDISPATCH GetDocuments();
    LPDISPATCH GetActiveDocument();
    BSTR GetName() { return SysAllocString(L"Korvane test"); }
    DECLARE_DISPATCH_MAP()
};

// An agent that reads ".dat" files into a new plan through the agent manager's callback.
class DatAgent : public CiMoxelAgent {
public:
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Data (*.dat)|*.dat|"; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return true; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    using CiMoxelAgent::DataWrite;
};

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"doctest") {}
};

// A shown main frame with the plan and Basic templates, the recording services installed, the
// App object, the agent, a temporary folder and the modal seam answering for boxes.
class DocFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new plan as the user makes one (File New of its template), titled and with text.
    PlanDoc* newPlan(const wchar_t* title = nullptr, const wchar_t* text = L"");
    // A plan file written in the temporary folder; its path.
    std::wstring planFile(const std::wstring& name, const wchar_t* text);
    void pump() { kvtest::pumpThroughFrames(m_main->m_hWnd); }
    int openCount();
    // Saves a picture of the main frame as build/captures/doc-<name>.bmp and checks it.
    void capture(const wchar_t* name);
    // A script host with App as a named item.
    std::unique_ptr<ScriptHost> script(const wchar_t* language);
    // Runs text in a fresh engine of the language and answers the value of the expression r.
    std::wstring runForResult(const wchar_t* language, const std::wstring& text, const wchar_t* result = L"r");

    TestApp m_app;
    MainFrame* m_main = nullptr;
    CMultiDocTemplate* m_plans = nullptr;
    CMultiDocTemplate* m_basics = nullptr;
    RecordingServices m_services;
    TestAppObject* m_pAppObject = nullptr;
    DatAgent m_agent;
    kvtest::TempFolder m_folder;
};

// The text of a VARIANT (VT_EMPTY gives "<empty>").
std::wstring textOf(const VARIANT& v);

} // namespace doctest
