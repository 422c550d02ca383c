// The window and document layer: command routing through message maps, window objects over real
// windows, the thread's main window, templates with their documents and views.
#include "kvafx.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

RECT rc(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

// Records what update handlers set.
struct RecordingCmdUI : CCmdUI {
    int enabled = -1; // -1: never set
    int checked = -1;
    void Enable(BOOL bOn) override
    {
        enabled = bOn ? 1 : 0;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int n) override { checked = n; }
};

class BaseTarget : public CCmdTarget {
public:
    std::vector<CString> calls;
    void OnOpen() { calls.push_back(L"base open"); }
    void OnUpdateOpen(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnUpdateSave(CCmdUI* ui) { ui->Enable(TRUE); }
    void OnUpdatePass(CCmdUI* ui)
    {
        ui->SetCheck(1);
        ui->ContinueRouting();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
    ON_COMMAND(100, &BaseTarget::OnOpen)
    ON_UPDATE_COMMAND_UI(100, &BaseTarget::OnUpdateOpen)
    ON_UPDATE_COMMAND_UI(101, &BaseTarget::OnUpdateSave)
    ON_UPDATE_COMMAND_UI(103, &BaseTarget::OnUpdatePass)
END_MESSAGE_MAP()

// Overrides one handler of its base and adds a command of its own.
class DerivedTarget : public BaseTarget {
public:
    void OnUpdateOpen2(CCmdUI* ui) { ui->Enable(TRUE); }
    void OnClose() { calls.push_back(L"derived close"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
    ON_UPDATE_COMMAND_UI(100, &DerivedTarget::OnUpdateOpen2)
    ON_COMMAND(102, &DerivedTarget::OnClose)
END_MESSAGE_MAP()

TEST(CommandRouting, MapsOfClassAndBases)
{
    DerivedTarget target;
    // Commands: the base's handler is found through the derived map; unknown ids are not handled.
    EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(102, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(target.OnCmdMsg(999, CN_COMMAND, nullptr, nullptr));
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0], CString(L"base open"));
    EXPECT_EQ(target.calls[1], CString(L"derived close"));

    // Looking a handler up reports it without calling it.
    AFX_CMDHANDLERINFO info = {nullptr, nullptr};
    EXPECT_TRUE(target.OnCmdMsg(102, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &target);
    EXPECT_EQ(target.calls.size(), 2u);

    struct Case {
        UINT id;
        BOOL disableIfNoHandler;
        BOOL handled;
        int enabled;
    } cases[] = {
        {100, TRUE, TRUE, 1},   // the derived class's handler wins over the base's
        {101, TRUE, TRUE, 1},   // inherited handler
        {102, TRUE, FALSE, 1},  // no update handler, but the command has one: enabled (comes back if greyed)
        {104, TRUE, FALSE, 0},  // neither: disabled
        {104, FALSE, FALSE, -1},
        {103, TRUE, FALSE, 0},  // the handler passed it on and nobody enabled it
    };
    for (const Case& c : cases) {
        RecordingCmdUI ui;
        ui.m_nID = c.id;
        EXPECT_EQ(ui.DoUpdate(&target, c.disableIfNoHandler), c.handled) << c.id;
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
    }
    EXPECT_EQ(target.calls.size(), 2u); // updates never run commands
}

// A window object that counts its end.
class CountingWnd : public CWnd {
public:
    int* ends;
    explicit CountingWnd(int* counter) : ends(counter) {}
protected:
    void PostNcDestroy() override { ++*ends; }
};

TEST(Window, ObjectFollowsItsWindow)
{
    int ends = 0;
    {
        CountingWnd wnd(&ends);
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"one", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr));
        HWND h = wnd.m_hWnd;
        EXPECT_EQ(CWnd::FromHandlePermanent(h), &wnd);
        EXPECT_EQ(CWnd::FromHandle(h), &wnd);
        CWnd other;
        EXPECT_FALSE(other.Attach(h)); // one object per window
        EXPECT_FALSE(wnd.CreateEx(0, nullptr, L"two", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr));

        // Destroyed behind the object's back: the object forgets the handle.
        ::DestroyWindow(h);
        EXPECT_EQ(wnd.m_hWnd, nullptr);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    }
    EXPECT_EQ(ends, 1);

    // The object's end destroys a window it still holds, without calling back into it.
    HWND h;
    {
        CountingWnd wnd(&ends);
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"three", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr));
        h = wnd.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(ends, 1);

    // Detached windows live on, with their own procedure back, and can be attached again.
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"four", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr));
    WNDPROC watched = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd.m_hWnd, GWLP_WNDPROC));
    h = wnd.Detach();
    EXPECT_TRUE(::IsWindow(h));
    EXPECT_NE(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)), watched);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    CWnd* temp = CWnd::FromHandle(h);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, h);
    CWnd::DeleteTempMap(); // a temporary object never destroys its window
    EXPECT_TRUE(::IsWindow(h));
    CWnd again;
    ASSERT_TRUE(again.Attach(h));
    EXPECT_TRUE(again.DestroyWindow());
    EXPECT_EQ(again.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
}

TEST(Window, StyleParentOrderAndShowState)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
    CWnd a, b;
    ASSERT_TRUE(a.Create(nullptr, L"a", WS_CHILD | WS_VISIBLE, rc(0, 0, 50, 20), &parent, 11));
    ASSERT_TRUE(b.Create(nullptr, L"b", WS_CHILD | WS_VISIBLE, rc(0, 30, 50, 50), &parent, 12));
    EXPECT_EQ(a.GetParent(), &parent);
    EXPECT_EQ(b.GetDlgCtrlID(), 12);
    // Children stack in creation order; moving b to the top puts it before a.
    EXPECT_EQ(a.GetWindow(GW_HWNDNEXT), &b);
    ASSERT_TRUE(b.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(b.GetWindow(GW_HWNDNEXT), &a);
    EXPECT_EQ(a.GetWindow(GW_HWNDPREV), &b);

    EXPECT_TRUE(a.ModifyStyle(0, WS_BORDER));
    EXPECT_TRUE(a.GetStyle() & WS_BORDER);
    EXPECT_FALSE(a.ModifyStyle(0, WS_BORDER)); // nothing changed
    EXPECT_TRUE(a.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED));
    EXPECT_TRUE(a.GetExStyle() & WS_EX_CLIENTEDGE);

    // A child is visible only while its parent is.
    EXPECT_FALSE(a.IsWindowVisible());
    parent.ShowWindow(SW_SHOWNA);
    EXPECT_TRUE(a.IsWindowVisible());
    a.ShowWindow(SW_HIDE);
    EXPECT_FALSE(a.IsWindowVisible());

    a.SetWindowText(L"caf\u00E9");
    CString text;
    a.GetWindowText(text);
    EXPECT_EQ(text, CString(L"caf\u00E9"));
    EXPECT_TRUE(a.IsWindowEnabled());
    a.EnableWindow(FALSE);
    EXPECT_FALSE(a.IsWindowEnabled());

    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, L"other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    b.SetParent(&other);
    EXPECT_EQ(b.GetParent(), &other);
    // Destroying the parent ends the children's windows; their objects notice.
    parent.DestroyWindow();
    EXPECT_EQ(a.m_hWnd, nullptr);
    EXPECT_NE(b.m_hWnd, nullptr);
}

TEST(Window, Fonts)
{
    LOGFONTW lf = {};
    lf.lfHeight = -15;
    lf.lfWeight = FW_BOLD;
    wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT handle;
    {
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        EXPECT_FALSE(font.CreateFontIndirect(&lf)); // holds one already
        handle = font;
        LOGFONTW back = {};
        ASSERT_GT(font.GetLogFont(&back), 0);
        EXPECT_EQ(back.lfWeight, FW_BOLD);

        CWnd wnd;
        ASSERT_TRUE(wnd.Create(L"STATIC", L"t", WS_POPUP, rc(0, 0, 50, 20), nullptr, 0));
        wnd.SetFont(&font, FALSE);
        CFont* got = wnd.GetFont();
        ASSERT_NE(got, nullptr);
        EXPECT_NE(got, &font); // a temporary object over the same handle
        EXPECT_EQ(got->m_hObject, font.m_hObject);
        EXPECT_EQ(CFont::FromHandle(handle), got);
        CGdiObject* plain = CGdiObject::FromHandle(handle);
        EXPECT_FALSE(plain->IsKindOf(RUNTIME_CLASS(CFont)));
        EXPECT_TRUE(CFont::FromHandle(handle)->IsKindOf(RUNTIME_CLASS(CFont)));
        CGdiObject::DeleteTempMap(); // temporary objects leave the handle alone
        EXPECT_EQ(GetObjectType(handle), (DWORD)OBJ_FONT);
        wnd.SetFont(nullptr, FALSE);
    }
    EXPECT_EQ(GetObjectType(handle), 0u); // the owner deleted it
    CFont empty;
    EXPECT_FALSE(empty.DeleteObject());
}

TEST(Window, CommandUpdateActsOnTheControl)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
    CWnd button;
    ASSERT_TRUE(button.Create(L"BUTTON", L"b", WS_CHILD | BS_AUTOCHECKBOX, rc(0, 0, 80, 20), &parent, 101));
    BaseTarget target;
    CCmdUI ui;
    ui.m_nID = 103; // sets the check and passes on: nobody enables it, so it is disabled
    ui.m_pOther = &button;
    ui.DoUpdate(&target, TRUE);
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), BST_CHECKED);
    EXPECT_FALSE(button.IsWindowEnabled());
    ui.m_nID = 101;
    ui.DoUpdate(&target, TRUE);
    EXPECT_TRUE(button.IsWindowEnabled());
}

TEST(Window, ComboBoxItems)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, rc(5, 5, 150, 120), &parent, 7));
    EXPECT_EQ(combo.AddString(L"alpha"), 0);
    EXPECT_EQ(combo.AddString(L"Beta"), 1);
    EXPECT_EQ(combo.InsertString(0, L"first"), 0);
    EXPECT_NE(combo.SetItemData(2, 42), CB_ERR);
    EXPECT_EQ(combo.GetItemData(2), (DWORD_PTR)42);
    EXPECT_EQ(combo.FindStringExact(-1, L"beta"), 2); // exact but not case-sensitive
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    CString text;
    combo.GetLBText(2, text);
    EXPECT_EQ(text, CString(L"Beta"));
    combo.GetLBText(9, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(combo.DeleteString(0), 2);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST(Thread, ApplicationAndMainWindow)
{
    CWinThread* before = AfxGetThread();
    {
        CWinApp app(L"windowtest");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxGetThread(), &app);
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        CWnd main;
        ASSERT_TRUE(main.CreateEx(0, nullptr, L"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
        app.m_pMainWnd = &main;
        EXPECT_EQ(AfxGetMainWnd(), &main);
        // Another thread has no framework thread object of its own.
        CWinThread* other = &app;
        HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
            *static_cast<CWinThread**>(p) = AfxGetThread();
            return 0;
        }, &other, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        EXPECT_EQ(other, nullptr);
        app.m_pMainWnd = nullptr;
    }
    EXPECT_EQ(AfxGetThread(), before);
}

class TestDoc : public CDocument {
public:
    int* deleted;
    explicit TestDoc(int* counter) : deleted(counter) {}
    ~TestDoc() override { ++*deleted; }
};

class TestView : public CView {
public:
    int* deleted;
    explicit TestView(int* counter) : deleted(counter) {}
    ~TestView() override { ++*deleted; }
};

class UpdatingTemplate : public CDocTemplate {
public:
    UpdatingTemplate() : CDocTemplate(0, nullptr, nullptr, nullptr) {}
    void OnUpdateNew(CCmdUI* ui) { ui->Enable(TRUE); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(UpdatingTemplate, CDocTemplate)
    ON_UPDATE_COMMAND_UI(300, &UpdatingTemplate::OnUpdateNew)
END_MESSAGE_MAP()

TEST(Documents, TemplateStringsAndResource)
{
    CDocTemplate tmpl(0, nullptr, nullptr, nullptr);
    tmpl.m_strDocStrings = L"\nDrawing database snapshot\nSnapshot\n\n.kvg";
    CString s;
    struct Case {
        CDocTemplate::DocStringIndex index;
        BOOL found;
        const wchar_t* text;
    } cases[] = {
        {CDocTemplate::windowTitle, TRUE, L""},
        {CDocTemplate::docName, TRUE, L"Drawing database snapshot"},
        {CDocTemplate::fileNewName, TRUE, L"Snapshot"},
        {CDocTemplate::filterExt, TRUE, L".kvg"},
        {CDocTemplate::regFileTypeId, FALSE, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmpl.GetDocString(s, c.index), c.found) << c.index;
        EXPECT_EQ(s, CString(c.text)) << c.index;
    }
}

TEST(Documents, TemplatesDocumentsAndViews)
{
    int docsGone = 0, viewsGone = 0;
    HWND viewWindow;
    {
        CWinApp app(L"doctest");
        UpdatingTemplate* tmpl = new UpdatingTemplate;
        CDocTemplate* second = new CDocTemplate(0, nullptr, nullptr, nullptr);
        app.AddDocTemplate(tmpl);
        app.AddDocTemplate(second);
        POSITION pos = app.GetFirstDocTemplatePosition();
        EXPECT_EQ(app.GetNextDocTemplate(pos), tmpl);
        EXPECT_EQ(app.GetNextDocTemplate(pos), second);
        EXPECT_EQ(pos, nullptr);

        TestDoc* doc = new TestDoc(&docsGone);
        TestDoc* other = new TestDoc(&docsGone);
        tmpl->AddDocument(doc);
        tmpl->AddDocument(other);
        EXPECT_EQ(doc->GetDocTemplate(), tmpl);
        TestView* view = new TestView(&viewsGone);
        TestView* spare = new TestView(&viewsGone);
        doc->AddView(view);
        doc->AddView(spare);
        EXPECT_EQ(view->GetDocument(), doc);
        ASSERT_TRUE(view->CreateEx(0, nullptr, L"view", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
        viewWindow = view->m_hWnd;

        // Commands go from the view to its document and on to the template.
        RecordingCmdUI ui;
        ui.m_nID = 300;
        EXPECT_TRUE(ui.DoUpdate(view, TRUE));
        EXPECT_EQ(ui.enabled, 1);

        // A view goes with its window and leaves its document.
        spare->CreateEx(0, nullptr, L"spare", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr);
        ::DestroyWindow(spare->m_hWnd);
        EXPECT_EQ(viewsGone, 1);
        pos = doc->GetFirstViewPosition();
        EXPECT_EQ(doc->GetNextView(pos), view);
        EXPECT_EQ(pos, nullptr);

        // A document moved to another template leaves the first; a deleted one leaves its template.
        second->AddDocument(other);
        EXPECT_EQ(other->GetDocTemplate(), second);
        pos = tmpl->GetFirstDocPosition();
        EXPECT_EQ(tmpl->GetNextDoc(pos), doc);
        EXPECT_EQ(pos, nullptr);
        delete other;
        EXPECT_EQ(second->GetFirstDocPosition(), nullptr);
        EXPECT_EQ(docsGone, 1);
    }
    // The application closed its templates, they their documents, the documents their views.
    EXPECT_EQ(docsGone, 2);
    EXPECT_EQ(viewsGone, 2);
    EXPECT_FALSE(::IsWindow(viewWindow));
}

} // namespace
