// Documents, views and frames over real windows: an MDI main frame made from resources, documents
// of two templates in child frames, commands sent as real WM_COMMAND messages and routed view ->
// document -> child frame -> main frame -> application, documents saved and reopened through their
// template with the save question answered by the modal seam, printing with the pagination calls
// recorded, document tabs, and the window placement kept in the profile.
#include "kvafx.h"
#include "TestSupport.h"
#include "FramePump.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <vector>
#include "ProfileTestApp.h"

namespace {

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_NOTE = 201;
constexpr UINT IDR_SKETCH = 202;
constexpr UINT ID_STAMP = 700;
// Each level of the route handles one command of its own; ID_ROUTE_ALL is handled by every level,
// so the first in the route must take it.
constexpr UINT ID_ROUTE_VIEW = 710, ID_ROUTE_DOC = 711, ID_ROUTE_CHILD = 712, ID_ROUTE_MAIN = 713,
               ID_ROUTE_APP = 714, ID_ROUTE_ALL = 715;

std::vector<CString> g_calls;

class NoteDoc : public CDocument {
    DECLARE_DYNCREATE(NoteDoc)
public:
    CString text;
    int stamps = 0;
    bool failStore = false; // a save that breaks off half-way

    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << text;
            if (failStore) AfxThrowArchiveException(CArchiveException::genericException);
            ar << stamps;
        } else {
            ar >> text >> stamps;
        }
    }
    void DeleteContents() override
    {
        text.Empty();
        stamps = 0;
    }
    void OnStamp()
    {
        stamps++;
        SetModifiedFlag();
        UpdateAllViews(nullptr);
    }
    void OnRouteDoc() { g_calls.push_back(L"doc"); }
    void OnRouteAll() { g_calls.push_back(L"doc all"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NoteDoc, CDocument)
BEGIN_MESSAGE_MAP(NoteDoc, CDocument)
    ON_COMMAND(ID_STAMP, &NoteDoc::OnStamp)
    ON_COMMAND(ID_ROUTE_DOC, &NoteDoc::OnRouteDoc)
    ON_COMMAND(ID_ROUTE_ALL, &NoteDoc::OnRouteAll)
END_MESSAGE_MAP()

class SketchDoc : public CDocument {
    DECLARE_DYNCREATE(SketchDoc)
public:
    void Serialize(CArchive&) override {}
};
IMPLEMENT_DYNCREATE(SketchDoc, CDocument)

// Draws a filled rectangle per stamp; records the printing calls.
class NoteView : public CView {
    DECLARE_DYNCREATE(NoteView)
public:
    std::vector<CString> printing;
    UINT pages = 0;      // 0: the page count stays unknown
    UINT stopAfter = 0;  // OnPrepareDC ends the job after this page (0: never)
    int initialUpdates = 0;

    NoteDoc* GetDoc() const { return static_cast<NoteDoc*>(GetDocument()); }
    void OnInitialUpdate() override
    {
        initialUpdates++;
        CView::OnInitialUpdate();
    }
    void OnDraw(CDC* pDC) override
    {
        HDC dc = pDC->m_hDC;
        HBRUSH brush = CreateSolidBrush(RGB(200, 40, 40));
        RECT r = {10, 10, 60 + 10 * (GetDoc() ? GetDoc()->stamps : 0), 50};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        printing.push_back(L"prepare");
        if (pages) pInfo->SetMaxPage(pages);
        return DoPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { printing.push_back(L"begin"); }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override
    {
        CView::OnPrepareDC(pDC, pInfo);
        if (pInfo && stopAfter && pInfo->m_nCurPage > stopAfter) pInfo->m_bContinuePrinting = FALSE;
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        CString s;
        s.Format(L"page %u", pInfo->m_nCurPage);
        printing.push_back(s);
        CView::OnPrint(pDC, pInfo);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { printing.push_back(L"end"); }
    void OnRouteView() { g_calls.push_back(L"view"); }
    void OnRouteAll() { g_calls.push_back(L"view all"); }
    void OnUpdateRouteView(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NoteView, CView)
BEGIN_MESSAGE_MAP(NoteView, CView)
    ON_COMMAND(ID_ROUTE_VIEW, &NoteView::OnRouteView)
    ON_COMMAND(ID_ROUTE_ALL, &NoteView::OnRouteAll)
END_MESSAGE_MAP()

class SketchView : public CView {
    DECLARE_DYNCREATE(SketchView)
};
IMPLEMENT_DYNCREATE(SketchView, CView)

class ChildFrame : public CMDIChildWndEx {
    DECLARE_DYNCREATE(ChildFrame)
public:
    void OnRouteChild() { g_calls.push_back(L"child"); }
    void OnRouteAll() { g_calls.push_back(L"child all"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWndEx)
BEGIN_MESSAGE_MAP(ChildFrame, CMDIChildWndEx)
    ON_COMMAND(ID_ROUTE_CHILD, &ChildFrame::OnRouteChild)
    ON_COMMAND(ID_ROUTE_ALL, &ChildFrame::OnRouteAll)
END_MESSAGE_MAP()

class MainFrame : public CMDIFrameWndEx {
public:
    void OnRouteMain() { g_calls.push_back(L"main"); }
    void OnRouteAll() { g_calls.push_back(L"main all"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MainFrame, CMDIFrameWndEx)
    ON_COMMAND(ID_ROUTE_MAIN, &MainFrame::OnRouteMain)
    ON_COMMAND(ID_ROUTE_ALL, &MainFrame::OnRouteAll)
END_MESSAGE_MAP()

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"doctest") {}
    void OnRouteApp() { g_calls.push_back(L"app"); }
    void OnRouteAll() { g_calls.push_back(L"app all"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_ROUTE_APP, &TestApp::OnRouteApp)
    ON_COMMAND(ID_ROUTE_ALL, &TestApp::OnRouteAll)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
END_MESSAGE_MAP()

void pump(HWND main)
{
    kvtest::pumpThroughFrames(main);
}

// An application with the two templates and its main frame shown; closes everything at the end.
struct DeskFixture : ::testing::Test {
    TestApp app;
    MainFrame* main = nullptr;
    CMultiDocTemplate* notes = nullptr;
    CMultiDocTemplate* sketches = nullptr;
    kvtest::TempFolder folder;
    wchar_t oldDir[MAX_PATH] = L"";

    void SetUp() override
    {
        g_calls.clear();
        KvModal::Install();
        GetCurrentDirectoryW(MAX_PATH, oldDir);
        SetCurrentDirectoryW(folder.path().c_str());
        notes = new CMultiDocTemplate(IDR_NOTE, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(ChildFrame), RUNTIME_CLASS(NoteView));
        sketches = new CMultiDocTemplate(IDR_SKETCH, RUNTIME_CLASS(SketchDoc), RUNTIME_CLASS(ChildFrame),
                                         RUNTIME_CLASS(SketchView));
        app.AddDocTemplate(notes);
        app.AddDocTemplate(sketches);
        app.LoadStdProfileSettings(4);
        main = new MainFrame;
        ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME));
        app.m_pMainWnd = main;
        main->MoveWindow(20, 20, 800, 600);
        main->ShowWindow(SW_SHOW);
        pump(main->m_hWnd);
    }
    void TearDown() override
    {
        // What the test left on the screen, for a person to look at.
        if (main && main->GetSafeHwnd()) {
            CString name;
            name.Format(L"mfcdoc-%S", ::testing::UnitTest::GetInstance()->current_test_info()->name());
            kvtest::WindowCapture capture = kvtest::captureWindow(main->m_hWnd, name.GetString());
            EXPECT_FALSE(capture.path.empty());
            EXPECT_FALSE(capture.blank);
        }
        KvModal::Install(); // closing answers "No" to any save question left
        for (int i = 0; i < 8; i++) KvModal::Push(IDNO);
        if (main && main->GetSafeHwnd()) main->SendMessage(WM_CLOSE);
        pump(nullptr);
        app.m_pMainWnd = nullptr;
        KvModal::Remove();
        SetCurrentDirectoryW(oldDir);
    }

    void command(UINT id) { main->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    NoteDoc* newNote()
    {
        return static_cast<NoteDoc*>(notes->OpenDocumentFile(nullptr));
    }
    static NoteView* viewOf(CDocument* doc)
    {
        POSITION pos = doc->GetFirstViewPosition();
        return pos ? static_cast<NoteView*>(doc->GetNextView(pos)) : nullptr;
    }
    int childCount() const
    {
        int n = 0;
        for (HWND h = ::GetWindow(main->m_hWndMDIClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) n++;
        return n;
    }
    CString titleOf(HWND h) const
    {
        wchar_t text[256] = L"";
        ::GetWindowTextW(h, text, 256);
        return text;
    }
};

// Drives the new-document type dialog once it shows: notes how many types it lists, keeps its
// picture, chooses the second type and presses OK.
int s_typeDialogItems = -1;
void CALLBACK driveTypeDialog(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = FindWindowW(L"#32770", L"New");
    if (!dialog || !IsWindowVisible(dialog) || s_typeDialogItems >= 0) return;
    HWND list = GetDlgItem(dialog, 100);
    s_typeDialogItems = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    kvtest::captureWindow(dialog, L"mfcdoc-NewTypeDialog");
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(DeskFixture, NewDocumentsMakeChildFramesWithViewsAndTitles)
{
    NoteDoc* first = newNote();
    ASSERT_NE(first, nullptr);
    NoteView* view = viewOf(first);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(first->GetTitle(), CString(L"Note1"));
    EXPECT_EQ(view->initialUpdates, 1);
    CFrameWnd* child = view->GetParentFrame();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsKindOf(RUNTIME_CLASS(ChildFrame)));
    EXPECT_EQ(main->MDIGetActive(), child);
    EXPECT_EQ(child->GetActiveView(), view);
    EXPECT_TRUE(view->IsWindowVisible());
    // The view fills its frame's client area.
    RECT client, viewRect;
    child->GetClientRect(&client);
    view->GetWindowRect(&viewRect);
    EXPECT_EQ(client.right - client.left, viewRect.right - viewRect.left);
    EXPECT_EQ(client.bottom - client.top, viewRect.bottom - viewRect.top);
    // The note template's menu replaced the main frame's own while a note is active.
    EXPECT_EQ(::GetMenu(main->m_hWnd), notes->m_hMenuShared);

    // A second window on the document numbers both frames.
    command(ID_WINDOW_NEW);
    EXPECT_EQ(childCount(), 2);
    EXPECT_EQ(titleOf(main->MDIGetActive()->m_hWnd), CString(L"Note1:2"));
    EXPECT_EQ(titleOf(child->m_hWnd), CString(L"Note1:1"));

    // File New with two templates asks for the type; the seam picks the second.
    KvModal::Push(KV_NEWTYPE_ITEM(1));
    command(ID_FILE_NEW);
    CDocument* sketch = main->GetActiveDocument();
    ASSERT_NE(sketch, nullptr);
    EXPECT_TRUE(sketch->IsKindOf(RUNTIME_CLASS(SketchDoc)));
    EXPECT_EQ(sketch->GetTitle(), CString(L"Sketch1"));
    EXPECT_EQ(::GetMenu(main->m_hWnd), sketches->m_hMenuShared);
    // A cancelled type dialog makes nothing.
    KvModal::Push(IDCANCEL);
    command(ID_FILE_NEW);
    EXPECT_EQ(app.GetOpenDocumentCount(), 2);

    // The real dialog: its list offers both types; a timer picks the second and presses OK.
    KvModal::Push(KvModal::answerShow);
    s_typeDialogItems = -1;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, driveTypeDialog);
    command(ID_FILE_NEW);
    KillTimer(nullptr, timer);
    EXPECT_EQ(s_typeDialogItems, 2);
    CDocument* chosen = main->GetActiveDocument();
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->IsKindOf(RUNTIME_CLASS(SketchDoc)));
    EXPECT_EQ(chosen->GetTitle(), CString(L"Sketch2"));
}

TEST_F(DeskFixture, CommandsFollowTheRouteFromViewToApplication)
{
    NoteDoc* doc = newNote();
    ASSERT_NE(doc, nullptr);
    struct Case {
        UINT id;
        const wchar_t* handler;
    } cases[] = {
        {ID_ROUTE_VIEW, L"view"}, {ID_ROUTE_DOC, L"doc"},   {ID_ROUTE_CHILD, L"child"},
        {ID_ROUTE_MAIN, L"main"}, {ID_ROUTE_APP, L"app"}, {ID_ROUTE_ALL, L"view all"},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        command(c.id);
        ASSERT_EQ(g_calls.size(), 1u) << c.id;
        EXPECT_EQ(g_calls[0], CString(c.handler)) << c.id;
    }
    // Without a document the route starts at the main frame.
    doc->OnCloseDocument();
    g_calls.clear();
    command(ID_ROUTE_ALL);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], CString(L"main all"));

    // The accelerator of the note template reaches the document through a real key press.
    NoteDoc* other = newNote();
    ASSERT_NE(other, nullptr);
    CView* view = viewOf(other);
    ::SetForegroundWindow(main->m_hWnd);
    ::SetFocus(view->m_hWnd);
    MSG key = {view->m_hWnd, WM_KEYDOWN, 'K', 0, 0, {0, 0}};
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(main->m_hWnd, &key));
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
    pump(main->m_hWnd);
    EXPECT_EQ(other->stamps, 1);
    EXPECT_TRUE(other->IsModified());

    // A menu about to open takes its items' state from the route: handled items enabled, an item
    // nobody handles greyed, the MDI client's window list left alone.
    HMENU bar = ::GetMenu(main->m_hWnd);
    HMENU notePopup = ::GetSubMenu(bar, 1);
    HMENU windowPopup = ::GetSubMenu(bar, 2);
    ::EnableMenuItem(notePopup, ID_STAMP, MF_BYCOMMAND | MF_GRAYED);
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(notePopup), MAKELPARAM(1, FALSE));
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(windowPopup), MAKELPARAM(2, FALSE));
    EXPECT_EQ(::GetMenuState(notePopup, ID_STAMP, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(::GetMenuState(notePopup, 799, MF_BYCOMMAND) & MF_GRAYED, (UINT)MF_GRAYED);
    EXPECT_EQ(::GetMenuState(windowPopup, ID_WINDOW_CASCADE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    UINT childItem = ::GetMenuState(windowPopup, AFX_IDM_FIRST_MDICHILD, MF_BYCOMMAND);
    ASSERT_NE(childItem, (UINT)-1);
    EXPECT_EQ(childItem & MF_GRAYED, 0u);
}

TEST_F(DeskFixture, SavedDocumentsReopenThroughTheTemplate)
{
    NoteDoc* doc = newNote();
    ASSERT_NE(doc, nullptr);
    doc->text = L"first line";
    command(ID_STAMP);
    command(ID_STAMP);
    ASSERT_TRUE(doc->IsModified());
    HWND child = main->MDIGetActive()->m_hWnd;

    // Closing asks; Cancel keeps the document open and modified.
    KvModal::ClearRecords();
    KvModal::Push(IDCANCEL);
    ::SendMessageW(child, WM_CLOSE, 0, 0);
    ASSERT_TRUE(::IsWindow(child));
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"Save changes to Note1?"));
    EXPECT_EQ(KvModal::GetRecord(0).flags & MB_TYPEMASK, (UINT)MB_YESNOCANCEL);

    // Yes saves under the proposed name (the title with the template's extension) and closes.
    KvModal::Push(IDYES);
    KvModal::Push(IDOK); // the save dialog takes the proposal
    ::SendMessageW(child, WM_CLOSE, 0, 0);
    pump(main->m_hWnd);
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    std::wstring path = folder / L"Note1.knt";
    ASSERT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, true);
    // The recent-file list has it, and so has the profile once the list is stored.
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    EXPECT_EQ((*app.m_pRecentFileList)[0].CompareNoCase(path.c_str()), 0);
    app.SaveStdProfileSettings();
    EXPECT_EQ(app.GetProfileString(L"Recent File List", L"File1").CompareNoCase(path.c_str()), 0);

    // Reopened by name: the contents, the path, the title, unmodified; a second open is the same.
    NoteDoc* again = static_cast<NoteDoc*>(app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsKindOf(RUNTIME_CLASS(NoteDoc)));
    EXPECT_EQ(again->text, CString(L"first line"));
    EXPECT_EQ(again->stamps, 2);
    EXPECT_FALSE(again->IsModified());
    EXPECT_EQ(again->GetTitle(), CString(L"Note1.knt"));
    EXPECT_EQ(again->GetPathName().CompareNoCase(path.c_str()), 0);
    EXPECT_EQ(app.OpenDocumentFile(path.c_str()), again);
    EXPECT_EQ(childCount(), 1);

    // No answers No to the question and keeps the file as it was.
    std::string before = kvtest::readFileBytes(path);
    command(ID_STAMP);
    KvModal::Push(IDNO);
    ::SendMessageW(main->MDIGetActive()->m_hWnd, WM_CLOSE, 0, 0);
    pump(main->m_hWnd);
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    EXPECT_EQ(kvtest::readFileBytes(path), before);
}

// The shell's DDE requests as the application's DDE server hands them on.
TEST_F(DeskFixture, ShellRequestsOpenDocuments)
{
    std::wstring path = folder / L"shell.knt";
    NoteDoc* doc = newNote();
    ASSERT_NE(doc, nullptr);
    doc->text = L"from the shell";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    doc->OnCloseDocument();

    CString open;
    open.Format(L"[open(\"%s\")]", path.c_str());
    EXPECT_TRUE(app.OnDDECommand(open.GetBuffer()));
    NoteDoc* opened = static_cast<NoteDoc*>(main->GetActiveDocument());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->text, CString(L"from the shell"));
    // A second request activates the open document.
    EXPECT_TRUE(app.OnDDECommand(open.GetBuffer()));
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    // What it does not know it refuses.
    wchar_t unknown[] = L"[frobnicate(\"x\")]";
    wchar_t malformed[] = L"open(x)";
    EXPECT_FALSE(app.OnDDECommand(unknown));
    EXPECT_FALSE(app.OnDDECommand(malformed));
}

TEST_F(DeskFixture, FailedSaveAndOpenLoseNothing)
{
    std::wstring path = folder / L"kept.knt";
    NoteDoc* doc = newNote();
    ASSERT_NE(doc, nullptr);
    doc->text = L"kept";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    std::string saved = kvtest::readFileBytes(path);

    // A save that breaks off half-way reports, keeps the old file and leaves no temporary file.
    doc->text = L"changed";
    doc->SetModifiedFlag();
    doc->failStore = true;
    KvModal::ClearRecords();
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(KvModal::GetCount(), 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(kvtest::readFileBytes(path), saved);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder / L"*").c_str(), &found);
    int files = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files++;
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    EXPECT_EQ(files, 1);
    doc->failStore = false;
    doc->SetModifiedFlag(FALSE);

    // A file that cannot be read opens nothing and leaves no frame behind.
    std::wstring broken = folder / L"broken.knt";
    ASSERT_TRUE(kvtest::writeFileBytes(broken, std::string("\x05\x00", 2)));
    int children = childCount();
    KvModal::ClearRecords();
    EXPECT_EQ(app.OpenDocumentFile(broken.c_str()), nullptr);
    EXPECT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(childCount(), children);
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    // A file no template claims goes to the first that may try it; a missing file opens nothing.
    EXPECT_EQ(app.OpenDocumentFile((folder / L"missing.knt").c_str()), nullptr);
}

TEST_F(DeskFixture, TabsFollowTheDocuments)
{
    main->EnableMDITabs(TRUE);
    NoteDoc* a = newNote();
    NoteDoc* b = newNote();
    ASSERT_TRUE(a && b);
    pump(main->m_hWnd);
    HWND tabs = main->GetMDITabsWindow();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    // Choosing the first tab activates its document.
    ::SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    NMHDR hdr = {tabs, AFX_IDW_MDI_TABS, (UINT)TCN_SELCHANGE};
    main->SendMessage(WM_NOTIFY, AFX_IDW_MDI_TABS, reinterpret_cast<LPARAM>(&hdr));
    EXPECT_EQ(main->GetActiveDocument(), a);
    // The windows dialog lists the windows front to back; the seam picks the second.
    main->EnableWindowsDialog(131, L"Windows...");
    KvModal::ClearRecords();
    KvModal::Push(KV_WINDOWS_ITEM(1));
    command(131);
    pump(main->m_hWnd);
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"Note1\nNote2\n"));
    EXPECT_EQ(main->GetActiveDocument(), b);
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    // A hidden document leaves the tabs; its document stays open.
    viewOf(b)->GetParentFrame()->ActivateFrame(SW_HIDE);
    pump(main->m_hWnd);
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(app.GetOpenDocumentCount(), 2);
    // The strip is changed item by item: the tab that stays is the first document's.
    wchar_t text[32] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    ::SendMessageW(tabs, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"Note1");
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    // The tab strip sits above the documents.
    RECT tabRect, clientRect;
    ::GetWindowRect(tabs, &tabRect);
    ::GetWindowRect(main->m_hWndMDIClient, &clientRect);
    EXPECT_EQ(tabRect.bottom, clientRect.top);
}

// Prints the view into a memory DC: the calls the framework makes, in its order.
TEST_F(DeskFixture, PrintingPaginatesAsTheFrameworkDoes)
{
    NoteDoc* doc = newNote();
    ASSERT_NE(doc, nullptr);
    doc->stamps = 4;
    NoteView* view = viewOf(doc);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, 200, 100, WHITENESS);

    struct Case {
        UINT pages, stopAfter;
        std::vector<CString> calls;
    } cases[] = {
        {3, 0, {L"prepare", L"begin", L"page 1", L"page 2", L"page 3", L"end"}},
        {0, 0, {L"prepare", L"begin", L"page 1", L"end"}},          // unknown count: one page
        {5, 2, {L"prepare", L"begin", L"page 1", L"page 2", L"end"}}, // OnPrepareDC ends it
    };
    for (const Case& c : cases) {
        view->printing.clear();
        view->pages = c.pages;
        view->stopAfter = c.stopAfter;
        CPrintInfo info;
        info.m_hPrinterDC = memory;
        EXPECT_TRUE(view->PrintJob(&info));
        EXPECT_EQ(view->printing, c.calls) << c.pages;
        EXPECT_EQ(info.m_hPrinterDC, memory); // a given DC stays the caller's
    }
    // OnDraw drew into the page: 60 + 10 per stamp wide.
    EXPECT_EQ(GetPixel(memory, 95, 30), RGB(200, 40, 40));
    EXPECT_EQ(GetPixel(memory, 105, 30), RGB(255, 255, 255));
    // The print dialog cancelled by the seam prints nothing.
    view->printing.clear();
    KvModal::Push(IDCANCEL);
    CPrintInfo cancelled;
    EXPECT_FALSE(view->PrintJob(&cancelled));
    EXPECT_EQ(view->printing, std::vector<CString>{L"prepare"});
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

TEST_F(DeskFixture, WindowPlacementKeptInTheProfile)
{
    main->MoveWindow(40, 50, 640, 480);
    RECT stored;
    int flags = 0, show = 0;
    EXPECT_FALSE(app.LoadWindowPlacement(stored, flags, show));
    main->SendMessage(WM_CLOSE);
    pump(nullptr);
    ASSERT_TRUE(app.LoadWindowPlacement(stored, flags, show));
    EXPECT_EQ(stored.left, 40);
    EXPECT_EQ(stored.right - stored.left, 640);
    EXPECT_EQ(show, SW_SHOWNORMAL);
    // A new main frame comes back where the old one was.
    main = new MainFrame;
    ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME));
    app.m_pMainWnd = main;
    RECT r;
    main->GetWindowRect(&r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.bottom - r.top, 480);
    main->ShowWindow(SW_SHOW);
}

} // namespace
