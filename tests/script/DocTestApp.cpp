// The document tests' program parts.
#include "DocTestApp.h"

#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelAgentManager.h"
#include "CiXDocuments.h"
#include "WindowCapture.h"

namespace doctest {

// Counts the living PlanDoc objects, local ones included. Tests note the value first and compare
// against it, to see whether a closed document was really deleted.
int PlanDoc::s_nAlive = 0;
// A load overwrites this with the call depth it ran at; -1 means that no load has happened since
// it was set.
int PlanDoc::s_nInterfaceCallsWhileLoading = -1;
bool PlanDoc::s_bPrinter = true;

// MFC numbers dispatch members by position and puts each base class one level (0x10000) higher.
// Text is therefore id 1, and an entry added before it would shift the id that the tests check.
IMPLEMENT_DYNCREATE(PlanDoc, CiMoxelDoc)
BEGIN_DISPATCH_MAP(PlanDoc, CiMoxelDoc)
    DISP_PROPERTY(PlanDoc, "Text", m_strText, VT_BSTR)
END_DISPATCH_MAP()

PlanDoc::PlanDoc()
{
    s_nAlive++;
}

PlanDoc::~PlanDoc()
{
    s_nAlive--;
}

void PlanDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strText;
    } else {
        // Taken while the load is running, because the depth is back at 0 once the load has
        // returned.
        s_nInterfaceCallsWhileLoading = CiInterfaceTracker::m_nInterfaceCalls;
        ar >> m_strText;
    }
}

// MFC calls this before it fills a new or opened document, so text from before cannot survive into
// it.
void PlanDoc::DeleteContents()
{
    m_strText.Empty();
    CiMoxelDoc::DeleteContents();
}

HDC PlanDoc::CreatePrinterDC()
{
    // A memory device context takes the pages as a printer would, without a spooler.
    return s_bPrinter ? CreateCompatibleDC(nullptr) : nullptr;
}

// The map has no entries of its own but still chains to CiMoxelDoc, so scripts reach the base
// members here too.
IMPLEMENT_DYNCREATE(BasicDoc, CiMoxelDoc)
BEGIN_DISPATCH_MAP(BasicDoc, CiMoxelDoc)
END_DISPATCH_MAP()

IMPLEMENT_DYNCREATE(PlanView, CView)

void PlanView::OnDraw(CDC* pDC)
{
    // Both templates use this view. For a BasicDoc the downcast gives null, and the placeholder is
    // drawn instead of a plan's text.
    auto* plan = DYNAMIC_DOWNCAST(PlanDoc, GetDocument());
    CString text = plan ? plan->m_strText : CString(L"(script)");
    pDC->TextOut(12, 12, text.IsEmpty() ? CString(L"(empty plan)") : text);
}

BOOL PlanView::OnPreparePrinting(CPrintInfo* pInfo)
{
    // Sets the end of the default range: Print without arguments gives pages 1, 2, 3. MFC's own
    // default maximum would be far higher.
    pInfo->SetMaxPage(3);
    return DoPreparePrinting(pInfo);
}

void PlanView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    // Runs once per page and copy, so pages 2 to 3 in two copies leave 2, 3, 2, 3. The list grows
    // until a test clears it.
    m_pages.push_back(pInfo->m_nCurPage);
    CView::OnPrint(pDC, pInfo);
}

IMPLEMENT_DYNCREATE(PlanFrame, CMDIChildWnd)

void PlanFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // Creating the frame may already count here, so tests compare differences, not totals.
    m_nTitleUpdates++;
    CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
}

void RecordingServices::Output(const wchar_t* text, int flags)
{
    CString line = text;
    // The flags are a bit set; the prefix lets a test tell a message shown in a box from one that
    // only went to the output.
    if (flags & outBox) line = L"[box] " + line;
    m_messages.push_back(line);
}

void RecordingServices::StopAllScripts()
{
    m_nStops++;
    // The callback is optional. A test uses it to close its engine, which drops the script's
    // reference to the document before this call returns.
    if (m_onStop) m_onStop();
}

LPDISPATCH RecordingServices::GetAutomationApp()
{
    // The caller receives a reference of its own and must release it; the one held by the fixture
    // stays untouched.
    if (m_pApp) m_pApp->AddRef();
    return m_pApp;
}

CiMoxelAgent* RecordingServices::PickAgentForFile(const wchar_t* path)
{
    CString ext = path;
    // Only the last four characters count, in any case: data.DAT gets the agent, plan.kvg gets
    // null.
    return ext.Right(4).CompareNoCase(L".dat") == 0 ? m_pAgent : nullptr;
}

BEGIN_DISPATCH_MAP(TestAppObject, CCmdTarget)
    DISP_PROPERTY_EX(TestAppObject, "Documents", GetDocuments, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX(TestAppObject, "ActiveDocument", GetActiveDocument, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX(TestAppObject, "Name", GetName, SetNotSupported, VT_BSTR)
END_DISPATCH_MAP()

LPDISPATCH TestAppObject::GetDocuments()
{
    auto* documents = new CiXDocuments;
    // A CCmdTarget starts with one reference, and FALSE passes that one on. TRUE would add a
    // second that nobody releases, and the object would never go away.
    return documents->GetIDispatch(FALSE); // the new object's first reference
}

LPDISPATCH TestAppObject::GetActiveDocument()
{
    CiMoxelDoc* doc = CQSAppServices::Get()->GetActiveDocument();
    // Unlike the new object above, this document already exists and has other owners, so the
    // caller needs an added reference.
    return doc ? doc->GetIDispatch(TRUE) : nullptr;
}

namespace {

// The agent manager's new-document-file callback: a plan holding the file, table and type asked.
CDocument* newDocumentFile(CiMoxelAgent*, const wchar_t* file, const wchar_t* table, const wchar_t* type)
{
    CWinApp* app = AfxGetApp();
    // Takes the first template, which is the plan one because SetUp adds it first. The cast to
    // PlanDoc depends on that order.
    POSITION pos = app->GetFirstDocTemplatePosition();
    auto* plan = static_cast<PlanDoc*>(app->GetNextDocTemplate(pos)->OpenDocumentFile(nullptr));
    if (plan) {
        plan->SetTitle(table);
        plan->m_strText.Format(L"%s|%s|%s", file, table, type);
    }
    return plan;
}

} // namespace

void DocFixture::SetUp()
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    KvModal::Install();
    // Installed before any template, window or document exists, since those may ask for the
    // services as soon as they are made.
    CQSAppServices::Install(&m_services);
    m_plans = new CMultiDocTemplate(IDR_DOCTEST_PLAN, RUNTIME_CLASS(PlanDoc), RUNTIME_CLASS(PlanFrame),
                                    RUNTIME_CLASS(PlanView));
    m_basics = new CMultiDocTemplate(IDR_DOCTEST_BASIC, RUNTIME_CLASS(BasicDoc), RUNTIME_CLASS(PlanFrame),
                                     RUNTIME_CLASS(PlanView));
    m_app.AddDocTemplate(m_plans);
    m_app.AddDocTemplate(m_basics);
    m_main = new MainFrame;
    ASSERT_TRUE(m_main->LoadFrame(IDR_DOCTEST_MAIN));
    // MFC parents a new MDI child to the application's main window, so this must be set before a
    // test opens a document.
    m_app.m_pMainWnd = m_main;
    m_main->MoveWindow(20, 20, 900, 650);
    m_main->ShowWindow(SW_SHOW);
    pump();
    m_pAppObject = new TestAppObject;
    // Borrows the object's first reference without adding one; TearDown gives it back through
    // ExternalRelease.
    m_services.m_pApp = m_pAppObject->GetIDispatch(FALSE);
    m_services.m_pAgent = &m_agent;
    CiMoxelAgent::GetManager()->m_pfnNewDocumentFile = &newDocumentFile;
    PlanDoc::s_bPrinter = true;
}

void DocFixture::TearDown()
{
    for (int i = 0; i < 16; i++) KvModal::Push(IDNO); // no save question stops the closing
    // SendMessage returns only after the close has been handled, so the documents are asked to
    // close while services and dialog answers are still installed.
    if (m_main && m_main->GetSafeHwnd()) m_main->SendMessage(WM_CLOSE);
    kvtest::pumpThroughFrames(nullptr);
    m_app.m_pMainWnd = nullptr;
    CiMoxelAgent::GetManager()->m_pfnNewDocumentFile = nullptr;
    // The borrowed pointer is cleared before the object behind it is released. OLE is shut down
    // last, after the objects that use it.
    m_services.m_pApp = nullptr;
    if (m_pAppObject) m_pAppObject->ExternalRelease();
    CQSAppServices::Install(nullptr);
    KvModal::Remove();
    OleUninitialize();
}

PlanDoc* DocFixture::newPlan(const wchar_t* title, const wchar_t* text)
{
    auto* plan = static_cast<PlanDoc*>(m_plans->OpenDocumentFile(nullptr));
    if (!plan) return nullptr;
    if (title) plan->SetTitle(title);
    // Set after OpenDocumentFile, which empties a new document, and without SetModifiedFlag, so
    // the plan still reads as saved.
    plan->m_strText = text;
    plan->UpdateAllViews(nullptr);
    return plan;
}

std::wstring DocFixture::planFile(const std::wstring& name, const wchar_t* text)
{
    const std::wstring path = m_folder / name;
    PlanDoc writer;
    // This document lives on the stack, so MFC must not delete it as it does an ordinary document
    // on closing.
    writer.m_bAutoDelete = FALSE;
    writer.m_strText = text;
    EXPECT_TRUE(writer.OnSaveDocument(path.c_str()));
    return path;
}

int DocFixture::openCount()
{
    // Hidden documents count as open; a closed one that a client still holds does not.
    CObList docs;
    CQSAppServices::Get()->GetOpenDocuments(&docs);
    return (int)docs.GetCount();
}

void DocFixture::capture(const wchar_t* name)
{
    // Lets pending paint messages run first, so the picture shows the current state.
    pump();
    kvtest::WindowCapture shot = kvtest::captureWindow(m_main->m_hWnd, std::wstring(L"doc-") + name);
    EXPECT_FALSE(shot.path.empty());
    EXPECT_FALSE(shot.blank) << shot.why;
}

std::unique_ptr<ScriptHost> DocFixture::script(const wchar_t* language)
{
    auto host = std::make_unique<ScriptHost>(language);
    EXPECT_TRUE(host->ok());
    EXPECT_EQ(host->addItem(L"App", m_services.m_pApp, false), S_OK);
    return host;
}

std::wstring DocFixture::runForResult(const wchar_t* language, const std::wstring& text, const wchar_t* result)
{
    // Every call gets a new engine, so no variable is left from an earlier script. A script that
    // fails is reported, and the result is still evaluated.
    std::unique_ptr<ScriptHost> host = script(language);
    HRESULT hr = host->run(text);
    EXPECT_EQ(hr, S_OK) << std::string(text.begin(), text.end()) << "\n"
                        << std::string(host->lastError().description.begin(), host->lastError().description.end());
    VARIANT v;
    VariantInit(&v);
    std::wstring answer = SUCCEEDED(host->eval(result, &v)) ? textOf(v) : L"<no result>";
    VariantClear(&v);
    // Handles messages the script caused while its engine is still alive; the engine goes when the
    // function returns.
    pump();
    return answer;
}

std::wstring textOf(const VARIANT& v)
{
    // Keeps a variable that was never set apart from one holding an empty string.
    if (V_VT(&v) == VT_EMPTY) return L"<empty>";
    VARIANT s;
    VariantInit(&s);
    // VARIANT_ALPHABOOL turns a boolean into True or False instead of -1 or 0, in both languages.
    // A value with no text form, such as Null, gives the <?> marker.
    if (FAILED(VariantChangeType(&s, const_cast<VARIANT*>(&v), VARIANT_ALPHABOOL, VT_BSTR))) return L"<?>";
    std::wstring text = V_BSTR(&s);
    VariantClear(&s);
    return text;
}

} // namespace doctest
