// The rich edit control and view over real windows: a text document type whose view is a rich edit
// view in an MDI frame, as the desktop program's text documents use it (text in the view's control,
// no word wrap, the editor font, changes marking the document through the reflected notification).
// Text is typed with posted keys; lines, selection, formats and streams are read back.
#include "kvafx.h"
#include "TestSupport.h"
#include "FramePump.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <string>
#include "ProfileTestApp.h"

namespace {

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_TEXT = 204;

// Set while a document loads, so that the control's change notification does not mark it.
bool g_loading = false;

class TextView;

// Holds no text of its own: it is the first view's window text, stored line by line.
class TextDoc : public CDocument {
    DECLARE_DYNCREATE(TextDoc)
public:
    CRichEditCtrl* control() const;
    void Serialize(CArchive& ar) override
    {
        CRichEditCtrl* ctrl = control();
        if (!ctrl) return;
        if (ar.IsStoring()) {
            CString text;
            ctrl->GetWindowText(text);
            ar.WriteString(text);
            return;
        }
        CString text, line;
        while (ar.ReadString(line)) text += line + L"\r\n";
        g_loading = true;
        ctrl->SetWindowText(text);
        g_loading = false;
    }
};
IMPLEMENT_DYNCREATE(TextDoc, CDocument)

class TextView : public CRichEditView {
    DECLARE_DYNCREATE(TextView)
public:
    CFont font;
    int changes = 0;

    void OnInitialUpdate() override
    {
        CRichEditView::OnInitialUpdate();
        m_nWordWrap = WrapNone;
        WrapChanged();
        LOGFONTW lf = {};
        lf.lfHeight = -13;
        lf.lfWeight = FW_BOLD;
        wcscpy(lf.lfFaceName, L"Tahoma");
        font.CreateFontIndirect(&lf);
        GetRichEditCtrl().SetFont(&font);
    }
    void OnChange()
    {
        changes++;
        if (!g_loading) GetDocument()->SetModifiedFlag();
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TextView, CRichEditView)
BEGIN_MESSAGE_MAP(TextView, CRichEditView)
    ON_CONTROL_REFLECT(EN_CHANGE, &TextView::OnChange)
END_MESSAGE_MAP()

CRichEditCtrl* TextDoc::control() const
{
    POSITION pos = GetFirstViewPosition();
    CView* view = pos ? GetNextView(pos) : nullptr;
    return view ? &static_cast<TextView*>(view)->GetRichEditCtrl() : nullptr;
}

class ChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(ChildFrame)
};
IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWnd)

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"richtest") {}
};

void pump(HWND main)
{
    kvtest::pumpThroughFrames(main);
}

// Collects what a stream out writes; a stream in reads it back.
struct Bytes {
    std::string data;
    size_t read = 0;
    EDITSTREAM stream(bool in)
    {
        EDITSTREAM es = {};
        es.dwCookie = reinterpret_cast<DWORD_PTR>(this);
        es.pfnCallback = in ? &Bytes::give : &Bytes::take;
        return es;
    }
    static DWORD CALLBACK take(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done)
    {
        reinterpret_cast<Bytes*>(cookie)->data.append(reinterpret_cast<char*>(buffer), (size_t)cb);
        *done = cb;
        return 0;
    }
    static DWORD CALLBACK give(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done)
    {
        Bytes* self = reinterpret_cast<Bytes*>(cookie);
        size_t n = std::min((size_t)cb, self->data.size() - self->read);
        memcpy(buffer, self->data.data() + self->read, n);
        self->read += n;
        *done = (LONG)n;
        return 0;
    }
};

struct RichFixture : ::testing::Test {
    TestApp app;
    CMDIFrameWnd* main = nullptr;
    CMultiDocTemplate* texts = nullptr;
    kvtest::TempFolder folder;

    void SetUp() override
    {
        ASSERT_TRUE(AfxInitRichEdit5());
        KvModal::Install();
        texts = new CMultiDocTemplate(IDR_TEXT, RUNTIME_CLASS(TextDoc), RUNTIME_CLASS(ChildFrame),
                                      RUNTIME_CLASS(TextView));
        app.AddDocTemplate(texts);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME));
        app.m_pMainWnd = main;
        main->MoveWindow(20, 20, 640, 420);
        main->ShowWindow(SW_SHOW);
        pump(main->m_hWnd);
    }
    void TearDown() override
    {
        if (main && main->GetSafeHwnd()) {
            pump(main->m_hWnd);
            CString name;
            name.Format(L"mfcrich-%S", ::testing::UnitTest::GetInstance()->current_test_info()->name());
            kvtest::WindowCapture capture = kvtest::captureWindow(main->m_hWnd, name.GetString());
            EXPECT_FALSE(capture.path.empty());
            EXPECT_FALSE(capture.blank);
        }
        KvModal::Install();
        for (int i = 0; i < 8; i++) KvModal::Push(IDNO);
        if (main && main->GetSafeHwnd()) main->SendMessage(WM_CLOSE);
        pump(nullptr);
        app.m_pMainWnd = nullptr;
        KvModal::Remove();
    }

    TextDoc* newText() { return static_cast<TextDoc*>(texts->OpenDocumentFile(nullptr)); }
    static TextView* viewOf(CDocument* doc)
    {
        POSITION pos = doc->GetFirstViewPosition();
        return pos ? static_cast<TextView*>(doc->GetNextView(pos)) : nullptr;
    }
    void command(UINT id) { main->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // Types the text into the window as the keyboard would: Enter as its key, the rest as characters.
    void type(HWND hWnd, const wchar_t* text)
    {
        ::SetForegroundWindow(main->m_hWnd);
        ::SetFocus(hWnd);
        for (const wchar_t* p = text; *p; p++) {
            if (*p == L'\n') {
                ::PostMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 0x001C0001);
                ::PostMessageW(hWnd, WM_KEYUP, VK_RETURN, 0xC01C0001);
            } else {
                ::PostMessageW(hWnd, WM_CHAR, *p, 1);
            }
        }
        pump(main->m_hWnd);
    }
    void key(HWND hWnd, UINT vk)
    {
        ::PostMessageW(hWnd, WM_KEYDOWN, vk, 1);
        ::PostMessageW(hWnd, WM_KEYUP, vk, 0xC0000001);
        pump(main->m_hWnd);
    }
    // Window text as a standard string, which the test's messages can show.
    static std::wstring windowText(CWnd& wnd)
    {
        CString text;
        wnd.GetWindowText(text);
        return text.GetString();
    }
    UINT editState(UINT id)
    {
        HMENU edit = ::GetSubMenu(::GetMenu(main->m_hWnd), 1);
        main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), MAKELPARAM(1, FALSE));
        return ::GetMenuState(edit, id, MF_BYCOMMAND) & MF_GRAYED;
    }
};

TEST_F(RichFixture, TypedTextIsReadBackThroughTheLineCallsAndMarksTheDocument)
{
    TextDoc* doc = newText();
    ASSERT_NE(doc, nullptr);
    TextView* view = viewOf(doc);
    ASSERT_NE(view, nullptr);
    CRichEditCtrl& ctrl = view->GetRichEditCtrl();
    // The view is the control: one window, of the rich edit class, that fills its frame.
    EXPECT_EQ(ctrl.m_hWnd, view->m_hWnd);
    wchar_t cls[64] = L"";
    ::GetClassNameW(view->m_hWnd, cls, 64);
    EXPECT_EQ(_wcsicmp(cls, L"RICHEDIT50W"), 0) << cls;
    EXPECT_EQ(CWnd::FromHandle(ctrl.m_hWnd), view);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(ctrl.CanUndo()) << "giving the control its font is no edit";

    type(view->m_hWnd, L"first\nsecond line\nx");
    EXPECT_EQ(windowText(ctrl), std::wstring(L"first\r\nsecond line\r\nx"));
    EXPECT_TRUE(doc->IsModified()) << "the reflected change notification marks the document";
    EXPECT_GT(view->changes, 0);

    // Positions count a line end as one character; the window text counts it as two.
    EXPECT_EQ(ctrl.GetTextLength(), 21);
    EXPECT_EQ(ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE), 19);
    EXPECT_EQ(ctrl.GetLineCount(), 3);
    struct Line {
        int index, start, length;
        const wchar_t* text;
    } lines[] = {{0, 0, 5, L"first"}, {1, 6, 11, L"second line"}, {2, 18, 1, L"x"}};
    for (const Line& l : lines) {
        EXPECT_EQ(ctrl.LineIndex(l.index), l.start) << l.index;
        EXPECT_EQ(ctrl.LineLength(ctrl.LineIndex(l.index)), l.length) << l.index;
        EXPECT_EQ(ctrl.LineFromChar(l.start + l.length), l.index) << l.index;
        CString text;
        EXPECT_EQ(ctrl.GetTextRange(l.start, l.start + l.length, text), l.length) << l.index;
        EXPECT_EQ(text, CString(l.text)) << l.index;
    }
    wchar_t buffer[32];
    int n = ctrl.GetLine(1, buffer, 32);
    EXPECT_EQ(CString(buffer, n).Left(11), CString(L"second line"));
    CString all;
    EXPECT_EQ(ctrl.GetTextRange(0, -1, all), 19);
    EXPECT_EQ(all, CString(L"first\rsecond line\rx"));

    // The caret after typing is at the end; Home takes it to the start of its line, and the caret's
    // line and column are what the status bar shows.
    long start = -1, end = -1;
    ctrl.GetSel(start, end);
    EXPECT_EQ(start, 19);
    EXPECT_EQ(end, 19);
    key(view->m_hWnd, VK_UP);
    key(view->m_hWnd, VK_HOME);
    ctrl.GetSel(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(ctrl.LineFromChar(-1), 1);
    EXPECT_EQ(ctrl.LineIndex(-1), 6);

    // A selection reads back, and typing replaces it.
    ctrl.SetSel(6, 12);
    EXPECT_EQ(ctrl.GetSelText(), CString(L"second"));
    EXPECT_EQ(ctrl.GetSelectionType(), (WORD)(SEL_TEXT | SEL_MULTICHAR));
    type(view->m_hWnd, L"2nd");
    EXPECT_EQ(windowText(ctrl), std::wstring(L"first\r\n2nd line\r\nx"));

    // SetWindowText replaces everything; the control's own modified flag follows edits.
    ctrl.SetModify(FALSE);
    ctrl.SetSel(0, 0);
    ctrl.ReplaceSel(L"> ", TRUE);
    EXPECT_TRUE(ctrl.GetModify());
    EXPECT_EQ(windowText(ctrl).substr(0, 8), L"> first\r");
    EXPECT_TRUE(ctrl.CanUndo());
    EXPECT_TRUE(ctrl.Undo());
    EXPECT_EQ(windowText(ctrl).substr(0, 6), L"first\r");
    EXPECT_TRUE(ctrl.CanRedo());
}

TEST_F(RichFixture, EditCommandsActOnTheActiveViewWithTheirUpdateHandlers)
{
    TextDoc* doc = newText();
    ASSERT_NE(doc, nullptr);
    TextView* view = viewOf(doc);
    CRichEditCtrl& ctrl = view->GetRichEditCtrl();
    ASSERT_EQ(main->GetActiveFrame()->GetActiveView(), view);

    // Empty: nothing to cut, copy, undo or select.
    EXPECT_EQ(editState(ID_EDIT_CUT), (UINT)MF_GRAYED);
    EXPECT_EQ(editState(ID_EDIT_COPY), (UINT)MF_GRAYED);
    EXPECT_EQ(editState(ID_EDIT_UNDO), (UINT)MF_GRAYED);
    EXPECT_EQ(editState(ID_EDIT_SELECT_ALL), (UINT)MF_GRAYED);

    type(view->m_hWnd, L"alpha beta");
    EXPECT_EQ(editState(ID_EDIT_UNDO), 0u);
    EXPECT_EQ(editState(ID_EDIT_CUT), (UINT)MF_GRAYED);
    command(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(ctrl.GetSelText(), CString(L"alpha beta"));
    EXPECT_EQ(editState(ID_EDIT_CUT), 0u);
    EXPECT_EQ(editState(ID_EDIT_COPY), 0u);

    // Copy puts Unicode text on the clipboard; paste at the end doubles it; cut removes a word.
    command(ID_EDIT_COPY);
    ASSERT_TRUE(::OpenClipboard(main->m_hWnd));
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(::GlobalLock(data)), L"alpha beta");
    ::GlobalUnlock(data);
    ::CloseClipboard();
    EXPECT_EQ(editState(ID_EDIT_PASTE), 0u);
    long length = ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE);
    ctrl.SetSel(length, length);
    command(ID_EDIT_PASTE);
    EXPECT_EQ(windowText(ctrl), std::wstring(L"alpha betaalpha beta"));
    ctrl.SetSel(0, 6);
    command(ID_EDIT_CUT);
    EXPECT_EQ(windowText(ctrl), std::wstring(L"betaalpha beta"));

    // Undo takes the cut back, redo does it again.
    command(ID_EDIT_UNDO);
    EXPECT_EQ(windowText(ctrl), std::wstring(L"alpha betaalpha beta"));
    EXPECT_EQ(editState(ID_EDIT_REDO), 0u);
    command(ID_EDIT_REDO);
    EXPECT_EQ(windowText(ctrl), std::wstring(L"betaalpha beta"));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(RichFixture, CharacterAndParagraphFormatsReadBack)
{
    TextDoc* doc = newText();
    ASSERT_NE(doc, nullptr);
    TextView* view = viewOf(doc);
    CRichEditCtrl& ctrl = view->GetRichEditCtrl();

    // The font the view gave its control is the text's default format.
    CHARFORMAT2W def = {};
    def.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD;
    ctrl.GetDefaultCharFormat(def);
    EXPECT_STREQ(def.szFaceName, L"Tahoma");
    EXPECT_NE(def.dwEffects & CFE_BOLD, 0u);
    HDC screen = ::GetDC(nullptr);
    EXPECT_NEAR(def.yHeight, MulDiv(13, 1440, GetDeviceCaps(screen, LOGPIXELSY)), 20);
    ::ReleaseDC(nullptr, screen);

    ctrl.SetWindowText(L"plain red italic\r\ncentred");
    CHARFORMATW red = {};
    red.dwMask = CFM_COLOR | CFM_ITALIC | CFM_BOLD;
    red.dwEffects = CFE_ITALIC;
    red.crTextColor = RGB(200, 0, 0);
    ctrl.SetSel(6, 16);
    EXPECT_TRUE(ctrl.SetSelectionCharFormat(red));

    struct Case {
        long from, to;
        bool uniform; // one format over the range: colour and italic are reported as valid
        bool italic;
    } cases[] = {{6, 9, true, true}, {0, 5, true, false}, {3, 9, false, false}};
    for (const Case& c : cases) {
        ctrl.SetSel(c.from, c.to);
        CHARFORMAT2W cf = {};
        DWORD mask = ctrl.GetSelectionCharFormat(cf);
        EXPECT_EQ((mask & CFM_ITALIC) != 0, c.uniform) << c.from;
        EXPECT_EQ((mask & CFM_COLOR) != 0, c.uniform) << c.from;
        if (c.uniform) {
            EXPECT_EQ((cf.dwEffects & CFE_ITALIC) != 0, c.italic) << c.from;
            EXPECT_EQ(cf.crTextColor == RGB(200, 0, 0), c.italic) << c.from;
            // The red text was made not bold; the rest has the font's bold.
            EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, !c.italic) << c.from;
        }
    }

    // A paragraph format applies to the paragraphs of the selection only.
    ctrl.SetSel(18, 18);
    PARAFORMAT pf = {};
    pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT;
    pf.wAlignment = PFA_CENTER;
    pf.dxStartIndent = 720;
    EXPECT_TRUE(ctrl.SetParaFormat(pf));
    PARAFORMAT2 second = {};
    ctrl.GetParaFormat(second);
    EXPECT_EQ(second.wAlignment, (WORD)PFA_CENTER);
    EXPECT_EQ(second.dxStartIndent, 720);
    ctrl.SetSel(0, 0);
    PARAFORMAT first = {};
    ctrl.GetParaFormat(first);
    EXPECT_EQ(first.wAlignment, (WORD)PFA_LEFT);
    EXPECT_EQ(first.dxStartIndent, 0);
}

TEST_F(RichFixture, RtfAndTextStreamOutAndInAgain)
{
    TextDoc* from = newText();
    TextDoc* to = newText();
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    CRichEditCtrl& src = viewOf(from)->GetRichEditCtrl();
    CRichEditCtrl& dst = viewOf(to)->GetRichEditCtrl();
    const CString text = L"Zeile \x00e4\x00f6\x00fc \x20ac 5\r\n\x65e5\x672c tab\there\r\nlast";
    src.SetWindowText(text);
    CHARFORMATW marked = {};
    marked.dwMask = CFM_ITALIC | CFM_COLOR;
    marked.dwEffects = CFE_ITALIC;
    marked.crTextColor = RGB(0, 120, 0);
    src.SetSel(0, 5);
    src.SetSelectionCharFormat(marked);

    // RTF keeps the characters and the formats.
    Bytes rtf;
    EDITSTREAM out = rtf.stream(false);
    EXPECT_GT(src.StreamOut(SF_RTF, out), 0);
    EXPECT_EQ(out.dwError, 0u);
    ASSERT_EQ(rtf.data.compare(0, 5, "{\\rtf"), 0) << rtf.data;
    EDITSTREAM in = rtf.stream(true);
    dst.StreamIn(SF_RTF, in);
    EXPECT_EQ(in.dwError, 0u);
    EXPECT_EQ(windowText(dst), std::wstring(text.GetString()));
    dst.SetSel(0, 5);
    CHARFORMATW cf = {};
    EXPECT_NE(dst.GetSelectionCharFormat(cf) & CFM_ITALIC, 0u);
    EXPECT_NE(cf.dwEffects & CFE_ITALIC, 0u);
    EXPECT_EQ(cf.crTextColor, RGB(0, 120, 0));
    dst.SetSel(6, 9);
    dst.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.dwEffects & CFE_ITALIC, 0u);

    // Unicode text: every character and line end survives, and a text that looks like RTF is
    // taken as the characters it is.
    Bytes plain;
    out = plain.stream(false);
    src.StreamOut(SF_TEXT | SF_UNICODE, out);
    std::wstring written(reinterpret_cast<const wchar_t*>(plain.data.data()), plain.data.size() / 2);
    EXPECT_EQ(CString(written.c_str()), text);
    dst.SetWindowText(L"");
    in = plain.stream(true);
    dst.StreamIn(SF_TEXT | SF_UNICODE, in);
    EXPECT_EQ(windowText(dst), std::wstring(text.GetString()));

    Bytes literal;
    literal.data.assign(reinterpret_cast<const char*>(L"{\\rtf1 not rtf}"), 15 * 2);
    in = literal.stream(true);
    dst.StreamIn(SF_TEXT | SF_UNICODE, in);
    EXPECT_EQ(windowText(dst), std::wstring(L"{\\rtf1 not rtf}"));

    // Into the selection only: the rest stays.
    dst.SetSel(1, 6);
    Bytes part;
    part.data.assign(reinterpret_cast<const char*>(L"RTF?"), 8);
    in = part.stream(true);
    dst.StreamIn(SF_TEXT | SF_UNICODE | SFF_SELECTION, in);
    EXPECT_EQ(windowText(dst), std::wstring(L"{RTF? not rtf}"));
}

TEST_F(RichFixture, TextDocumentsSaveAndReopenTheViewTextWhole)
{
    TextDoc* doc = newText();
    ASSERT_NE(doc, nullptr);
    TextView* view = viewOf(doc);
    CRichEditCtrl& ctrl = view->GetRichEditCtrl();

    // A long text of long lines: the control's default limit (64K) must not cut it, no line wraps
    // in the view that has wrapping off, and typing goes on at its end.
    CString text;
    CString line;
    for (int i = 0; i < 1500; i++) {
        line.Format(L"%05d ", i);
        for (int k = 0; k < 12; k++) line += L"abcdefghij";
        text += line + L"\r\n";
    }
    ASSERT_GT(text.GetLength(), 180000);
    ctrl.SetWindowText(text);
    EXPECT_EQ(ctrl.GetLineCount(), 1501);
    EXPECT_EQ(ctrl.GetTextLength(), text.GetLength());
    ctrl.SetSel(-1, -1);
    type(view->m_hWnd, L"tail");
    text += L"tail";
    EXPECT_EQ(windowText(ctrl), std::wstring(text.GetString()));
    EXPECT_TRUE(doc->IsModified());

    // Saved through the template's document and opened again: the same text, unmodified.
    std::wstring path = folder / L"long.qvt";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    EXPECT_FALSE(doc->IsModified());
    doc->OnCloseDocument();
    pump(main->m_hWnd);
    CDocument* again = app.OpenDocumentFile(path.c_str());
    ASSERT_NE(again, nullptr);
    TextView* reopened = viewOf(again);
    ASSERT_NE(reopened, nullptr);
    // Loading puts a line end after the last line.
    EXPECT_EQ(windowText(reopened->GetRichEditCtrl()), std::wstring(text.GetString()) + L"\r\n");
    EXPECT_FALSE(again->IsModified());
    EXPECT_FALSE(reopened->GetRichEditCtrl().CanUndo()) << "undoing the load would empty the document";

    // The same text in a view that wraps at its window takes more lines than it has.
    reopened->m_nWordWrap = CRichEditView::WrapToWindow;
    reopened->WrapChanged();
    EXPECT_GT(reopened->GetRichEditCtrl().GetLineCount(), 1502);
    reopened->m_nWordWrap = CRichEditView::WrapNone;
    reopened->WrapChanged();
    EXPECT_EQ(reopened->GetRichEditCtrl().GetLineCount(), 1502);
}

TEST_F(RichFixture, FindTextAndAPlainControlOfTheRichEditClass)
{
    TextDoc* doc = newText();
    ASSERT_NE(doc, nullptr);
    CRichEditCtrl& ctrl = viewOf(doc)->GetRichEditCtrl();
    ctrl.SetWindowText(L"Merge merged MERGE\r\nmerge");
    struct Case {
        const wchar_t* what;
        DWORD flags;
        long from, to;
        long found;
    } cases[] = {
        {L"merge", FR_DOWN, 0, -1, 0},
        {L"merge", FR_DOWN | FR_MATCHCASE, 0, -1, 6},
        {L"merge", FR_DOWN | FR_MATCHCASE | FR_WHOLEWORD, 0, -1, 19},
        {L"MERGE", FR_DOWN | FR_WHOLEWORD, 1, -1, 13},
        {L"merge", FR_DOWN | FR_MATCHCASE, 7, 18, -1},
        {L"absent", FR_DOWN, 0, -1, -1},
    };
    for (const Case& c : cases) {
        FINDTEXTEXW ft = {{c.from, c.to}, c.what, {0, 0}};
        EXPECT_EQ(ctrl.FindText(c.flags, &ft), c.found) << c.what << " from " << c.from;
        if (c.found >= 0) {
            EXPECT_EQ(ft.chrgText.cpMin, c.found);
            EXPECT_EQ(ft.chrgText.cpMax, c.found + (long)wcslen(c.what));
        }
    }

    // A control made by class name, as the program's console pane does, with its event mask.
    CWnd* frame = main->MDIGetActive();
    ASSERT_NE(frame, nullptr);
    CRichEditCtrl console;
    RECT rc = {0, 0, 247, 55};
    ASSERT_TRUE(console.CreateEx(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | WS_HSCROLL | ES_MULTILINE, rc, frame, 28275));
    EXPECT_EQ(console.SetEventMask(0x280001), 0u);
    EXPECT_EQ(console.GetEventMask(), 0x280001u);
    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(WS_EX_STATICEDGE, L"RICHEDIT50W", nullptr, WS_CHILD | ES_MULTILINE, 0, 0, 10, 10, frame->m_hWnd,
                               reinterpret_cast<HMENU>(28276)));
    plain.SetWindowText(L"x\r\ny");
    EXPECT_EQ(windowText(plain), L"x\r\ny");
    console.DestroyWindow();
}

} // namespace
