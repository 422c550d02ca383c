// The document manager tests' program.
#include "DocMgrTestSupport.h"
#include "EditPatchDoc.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorView.h"
#include "EditDoc.h"
#include "EditScrDoc.h"
#include "FramePump.h"
#include "ScriptModuleFile.h"
#include "WindowCapture.h"
#include "CiMoxelState.h"

namespace docmgrtest {

// Builds a small in-process MFC application for each test and takes it down again. SetUp puts the
// recording services and results callback in place, then the document manager, its templates and
// the main frame. What the program reports is collected in m_out and in the static s_printed,
// which said and printed search for a substring. TearDown closes the frame first, then deletes the
// agents and removes the hooks.
std::vector<std::wstring> DocMgrFixture::s_printed;

IMPLEMENT_DYNCREATE(SnapDoc, CiMoxelDoc)
IMPLEMENT_DYNCREATE(SnapView, CView)
IMPLEMENT_DYNCREATE(SurveyAgent, CiMoxelAgent)
IMPLEMENT_DYNCREATE(LevelAgent, SurveyAgent)

void SnapDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) return;
    CFile* f = ar.GetFile();
    std::string bytes((size_t)f->GetLength(), '\0');
    if (!bytes.empty()) ar.Read(bytes.data(), (UINT)bytes.size());
    // The conversion from a C string stops at the first zero byte; an empty file gives an empty
    // text.
    m_strText = CString(bytes.c_str());
}

void SnapView::OnDraw(CDC* pDC)
{
    auto* doc = static_cast<SnapDoc*>(GetDocument());
    pDC->TextOut(4, 4, L"snapshot: " + doc->m_strText);
}

TestApp::TestApp()
{
    // No start-up runs here: its pending bit would hold back what tests ask of the idle work.
    CiMoxelState::m_fState &= ~CiMoxelState::eStateStartup;
    SetRegistryKey(L"tarnwick-docmgrtest");
}

TestApp::~TestApp()
{
    if (HKEY key = GetAppRegistryKey()) {
        // With a null subkey this empties the key but leaves the key itself, so settings stored by
        // one test do not reach the next.
        RegDeleteTreeW(key, nullptr);
        RegCloseKey(key);
    }
}

void Services::Output(const wchar_t* text, int flags)
{
    m_out.emplace_back(text, flags);
}

// Text and flags must match in the same entry, with all the asked bits set: flags 3 accepts an
// entry with 7 but not one with 1. The default 0 accepts any flags.
bool Services::said(const std::wstring& part, int flags) const
{
    for (const auto& [text, f] : m_out)
        if (text.find(part) != std::wstring::npos && (f & flags) == flags) return true;
    return false;
}

void DocMgrFixture::SetUp()
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    KvModal::Install();
    CQSAppServices::Install(&m_services);
    // The list is static and outlives the fixture, so texts of an earlier test would still match.
    s_printed.clear();
    // The lambda converts to a plain function pointer and so can capture nothing, which is why
    // s_printed is static. The suffixes let a test check the box and pane arguments through
    // printed.
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* text, bool, bool box, bool pane, bool, bool) {
        s_printed.push_back(std::wstring(text ? text : L"") + (box ? L" [box]" : L"") + (pane ? L" [pane]" : L""));
    };
    // The qualified call is not virtual, so an override in a class derived from CQSScriptApp does
    // not run.
    ASSERT_TRUE(m_app.CQSScriptApp::InitInstance());
    m_app.LoadStdProfileSettings(4);
    m_mgr = new CiMoxelDocManager;
    // Must precede AddDocTemplate, which creates a plain CDocManager when none is set. The
    // application deletes the manager in its destructor.
    m_app.m_pDocManager = m_mgr;
    struct Row {
        UINT id;
        CRuntimeClass* doc;
        CRuntimeClass* view;
    };
    const Row rows[] = {
        {IDR_DM_SNAPSHOT, RUNTIME_CLASS(SnapDoc), RUNTIME_CLASS(SnapView)},
        {IDR_DM_BASIC, RUNTIME_CLASS(CiMoxelScriptEditorDoc), RUNTIME_CLASS(CiMoxelScriptEditorView)},
        {IDR_DM_JAVASCRIPT, RUNTIME_CLASS(CiMoxelScriptEditorDoc), RUNTIME_CLASS(CiMoxelScriptEditorView)},
        {IDR_DM_SCRIPT, RUNTIME_CLASS(CiMoxelEditScrDoc), RUNTIME_CLASS(CiMoxelEditView)},
        {IDR_DM_TEXT, RUNTIME_CLASS(CiMoxelEditDoc), RUNTIME_CLASS(CiMoxelEditView)},
        {IDR_DM_PATCH, RUNTIME_CLASS(CiMoxelEditPatchDoc), RUNTIME_CLASS(CiMoxelEditView)},
    };
    for (const Row& r : rows)
        m_app.AddDocTemplate(new CiMoxelMultiDocTemplate(r.id, r.doc, RUNTIME_CLASS(CMDIChildWnd), r.view));
    // An MDI frame deletes itself when its window is destroyed, so nothing here deletes it.
    m_main = new CMDIFrameWnd;
    ASSERT_TRUE(m_main->LoadFrame(IDR_DM_MAIN));
    m_app.m_pMainWnd = m_main;
    m_main->MoveWindow(10, 10, 1000, 700);
    m_main->ShowWindow(SW_SHOW);
    pump();
}

void DocMgrFixture::TearDown()
{
    // The answers must be queued before WM_CLOSE, which can ask about modified documents.
    for (int i = 0; i < 32; i++) KvModal::Push(IDNO);
    m_mgr->ResetNewRequest();
    if (m_main->GetSafeHwnd()) m_main->SendMessage(WM_CLOSE);
    // Not pump(), because m_main still points to the frame object that closing deletes.
    kvtest::pumpThroughFrames(nullptr);
    m_app.m_pMainWnd = nullptr;
    m_app.ConnectGridDocuments(CiMoxelGridConnection());
    while (!m_app.m_agents.IsEmpty()) delete m_app.m_agents.RemoveHead();
    CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
    CQSAppServices::Install(nullptr);
    KvModal::Remove();
    AfxOleTerm();
    OleUninitialize();
}

void DocMgrFixture::pump()
{
    kvtest::pumpThroughFrames(m_main ? m_main->m_hWnd : nullptr);
}

void DocMgrFixture::capture(const wchar_t* prefix)
{
    pump();
    std::wstring name = prefix;
    name += L"-";
    // Parameterized test names contain slashes, which would act as folder separators: "Opens/2"
    // becomes "Opens-2".
    for (const char* c = testing::UnitTest::GetInstance()->current_test_info()->name(); *c; c++)
        name += (*c == '/') ? L'-' : (wchar_t)*c;
    kvtest::WindowCapture shot = kvtest::captureWindow(m_main->m_hWnd, name);
    EXPECT_FALSE(shot.path.empty());
    EXPECT_FALSE(shot.blank) << shot.why;
}

std::wstring DocMgrFixture::file(const std::wstring& name, const std::string& bytes)
{
    std::wstring path = m_folder / name;
    EXPECT_TRUE(kvtest::writeFileBytes(path, bytes));
    return path;
}

std::wstring DocMgrFixture::moduleFile(const std::wstring& name, const wchar_t* text, bool js)
{
    return kvtest::writeScriptModule(m_folder / name, text, js);
}

bool DocMgrFixture::printed(const std::wstring& part)
{
    for (const std::wstring& t : s_printed)
        if (t.find(part) != std::wstring::npos) return true;
    return false;
}

int DocMgrFixture::openCount()
{
    return m_mgr->GetOpenDocumentCount();
}

// Judges by the first view's frame only; a document without a view counts as hidden, as does one
// whose main frame is hidden.
bool DocMgrFixture::visible(CDocument* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    return frame && frame->IsWindowVisible();
}

CDocTemplate* DocMgrFixture::tmpl(UINT id)
{
    for (POSITION pos = m_mgr->GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* t = m_mgr->GetNextDocTemplate(pos);
        if (t->m_nIDResource == id) return t;
    }
    return nullptr;
}

} // namespace docmgrtest
