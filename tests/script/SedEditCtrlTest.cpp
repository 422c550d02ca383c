// The script view's code editor in real windows with real key and mouse messages. Alone in a frame
// over a module's records: edits kept inside procedure bodies and the records following them, line
// flags per procedure moving, dropping and merging with the text, undo per procedure body, shortcut
// lines expanded when ended. Inside a real script view: breakpoint changes reported with the
// procedure's place in the module, a typed header made a procedure, the syntax check on leaving a
// procedure, undo that brings its procedure back, and the commands, colours, tips and help that the
// editor asks of its view. Saves build/captures/sededitctrl-*.bmp.
#include "CiMoxelSedEditCtrl.h"
#include "CiMoxelScriptEditCtrlIds.h"
#include "QSScriptViewBaseIds.h"
#include "QSScriptViewBase.h"
#include "QSVBScriptTextParser.h"
#include "ScriptTestSupport.h"
#include "WindowCapture.h"

#include <string>
#include <vector>

using namespace scripttest;

namespace {

std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

// (General) holds "(Declarations)" (no header or footer) and Alpha; Beta handles Grid's event.
const wchar_t kModule[] = L"Dim a\r\n"
                          L"Sub Alpha()\r\n"
                          L"\tx = 1\r\n"
                          L"\ty = 2\r\n"
                          L"End Sub\r\n"
                          L"Sub Grid_Beta()\r\n"
                          L"\tz = 3\r\n"
                          L"End Sub\r\n";

// The editor in a plain frame, holding every procedure of kModule as a script view would.
class SedEditCtrlTest : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, L"script view editor", WS_OVERLAPPEDWINDOW, 40, 40, 560, 320,
                                      nullptr, nullptr));
        m_parent.ShowWindow(SW_SHOW);
        CObject* made = CRuntimeClass::CreateObject(L"CiMoxelSedEditCtrl");
        ASSERT_TRUE(made && made->IsKindOf(RUNTIME_CLASS(CiMoxelSedEditCtrl)));
        m_ctrl.reset(static_cast<CiMoxelSedEditCtrl*>(made));
        RECT rc;
        m_parent.GetClientRect(&rc);
        ASSERT_TRUE(m_ctrl->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, rc, &m_parent, 77));
        m_ctrl->SendMessage(WM_COMMAND, ID_SCRIPTEDIT_INIT, 0);
        ASSERT_TRUE(m_code.Parse(kModule, &m_parser));
        m_ctrl->SetText(m_code.GetText());
        m_ctrl->SetProcedures(m_code.GetData(), (int)m_code.GetSize(), nullptr, 100);
        m_ctrl->SetTextParser(&m_parser);
        SetForegroundWindow(m_parent.m_hWnd);
        m_ctrl->SetFocus();
        kvtest::pumpMessages(30);
    }
    void TearDown() override
    {
        m_ctrl.reset();
        if (m_parent.GetSafeHwnd()) m_parent.DestroyWindow();
        OleTest::TearDown();
    }

    std::wstring text() const
    {
        CString s;
        m_ctrl->GetWindowText(s);
        return std::wstring(s);
    }
    QSEVENTCODEINFO& proc(LPCWSTR object, LPCWSTR name)
    {
        QSEVENTCODEINFO* found = nullptr;
        m_ctrl->FindShownProcedure(object, name, found);
        EXPECT_NE(nullptr, found);
        return *found;
    }
    int pos(LPCWSTR what) const { return (int)text().find(what); }
    void caret(int at)
    {
        m_ctrl->SetSel(at, at);
        kvtest::pumpMessages(10);
    }
    void type(const std::wstring& s)
    {
        for (wchar_t c : s) m_ctrl->PostMessage(WM_CHAR, c, 1);
        kvtest::pumpMessages(30);
    }
    void key(UINT vk)
    {
        m_ctrl->PostMessage(WM_KEYDOWN, vk, 1);
        m_ctrl->PostMessage(WM_KEYUP, vk, 0xC0000001);
        kvtest::pumpMessages(30);
    }
    // A click on the margin beside a line toggles its breakpoint.
    void clickMargin(int line)
    {
        CQSIndicatorBar& bar = m_ctrl->GetIndicatorBar();
        RECT barRect;
        bar.GetClientRect(&barRect);
        const POINT at = m_ctrl->PosFromChar(m_ctrl->LineIndex(line));
        POINT p{at.x, at.y + 2};
        m_ctrl->ClientToScreen(&p);
        bar.ScreenToClient(&p);
        bar.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barRect.right / 2, p.y));
        bar.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(barRect.right / 2, p.y));
        kvtest::pumpMessages(30);
    }

    CWnd m_parent;
    std::unique_ptr<CiMoxelSedEditCtrl> m_ctrl;
    CQSVBScriptTextParser m_parser;
    CQSScriptText m_code;
};

TEST_F(SedEditCtrlTest, OnlyBodiesTakeTypingAndTheRecordsFollow)
{
    const std::wstring before = text();
    // Headers, footers, the line break that closes a body: refused, the text stays.
    const struct {
        const wchar_t* anchor;
        int offset;
    } refused[] = {
        {L"Sub Alpha", 0}, {L"Sub Alpha", 4}, {L"Sub Grid_Beta", 3},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(utf8(r.anchor) + " + " + std::to_string(r.offset));
        caret(pos(r.anchor) + r.offset);
        type(L"q");
        EXPECT_EQ(before, text());
    }
    // Backspace at a body's first character would join it to the header; Delete at the body's
    // last line end would join it to the footer.
    caret(pos(L"\tx = 1"));
    key(VK_BACK);
    caret(pos(L"\ty = 2") + 6);
    key(VK_DELETE);
    EXPECT_EQ(before, text());
    EXPECT_FALSE(proc(L"(General)", L"Alpha").bChanged);

    // A body takes typing, Enter included; its length and both changed marks follow.
    const int alphaBody = proc(L"(General)", L"Alpha").nBodyLen;
    const int generalTotal = m_code[0].nBodyTotal;
    caret(pos(L"x = 1") + 5);
    type(L"0\r");
    EXPECT_NE(std::wstring::npos, text().find(L"\tx = 10\r\n\t\r\n\ty = 2"));
    EXPECT_EQ(alphaBody + 4, proc(L"(General)", L"Alpha").nBodyLen); // "0", CR LF, the indent
    EXPECT_EQ(generalTotal + 4, m_code[0].nBodyTotal);
    EXPECT_TRUE(proc(L"(General)", L"Alpha").bChanged);
    EXPECT_TRUE(m_code[0].bChanged);
    EXPECT_FALSE(m_code[1].bChanged);
    // The records still describe the text: Beta's header starts where the records say.
    QSEVENTCODEINFO* beta = nullptr;
    const int betaStart = m_ctrl->FindShownProcedure(L"Grid", L"Beta", beta);
    EXPECT_EQ(pos(L"Sub Grid_Beta"), betaStart);

    // The declarations body is editable too; a procedure with a user value is not.
    caret(pos(L"Dim a") + 5);
    type(L"b");
    EXPECT_EQ(0, pos(L"Dim ab\r\n"));
    beta->nUserValue = 7;
    const std::wstring locked = text();
    caret(pos(L"z = 3"));
    type(L"w");
    EXPECT_EQ(locked, text());
    kvtest::captureWindow(m_parent.m_hWnd, L"sededitctrl-bodies");
}

// Text typed on a footer line, or below the last procedure, goes on a new line at the end of that
// procedure's body; Enter there opens that line.
TEST_F(SedEditCtrlTest, TypingOnAFooterOrBelowTheLastProcedureGoesIntoTheBody)
{
    const int alphaBody = proc(L"(General)", L"Alpha").nBodyLen;
    caret(pos(L"End Sub") + 7);
    type(L"q");
    EXPECT_NE(std::wstring::npos, text().find(L"\ty = 2\r\n\tq\r\nEnd Sub\r\n\r\nSub Grid_Beta"));
    EXPECT_EQ(alphaBody + 4, proc(L"(General)", L"Alpha").nBodyLen);
    caret(pos(L"End Sub"));
    type(L"\r");
    EXPECT_NE(std::wstring::npos, text().find(L"\tq\r\n\t\r\nEnd Sub\r\n\r\nSub Grid_Beta"));
    EXPECT_EQ(alphaBody + 7, proc(L"(General)", L"Alpha").nBodyLen);
    caret(pos(L"End Sub") + 9); // the blank line between the procedures
    type(L"v");
    EXPECT_NE(std::wstring::npos, text().find(L"\tq\r\n\t\r\n\tv\r\nEnd Sub\r\n\r\nSub Grid_Beta"));

    caret((int)text().size());
    type(L"w");
    EXPECT_NE(std::wstring::npos, text().find(L"\tz = 3\r\n\tw\r\nEnd Sub\r\n"));
    QSEVENTCODEINFO* beta = nullptr;
    const int betaStart = m_ctrl->FindShownProcedure(L"Grid", L"Beta", beta);
    EXPECT_EQ(pos(L"Sub Grid_Beta"), betaStart);
    ASSERT_NE(nullptr, beta);
    EXPECT_EQ((int)text().size(), betaStart + beta->GetLength());
    EXPECT_TRUE(beta->bChanged);
    kvtest::captureWindow(m_parent.m_hWnd, L"sededitctrl-footer-typing");
}

TEST_F(SedEditCtrlTest, LineFlagsLiveInTheirProcedureAndFollowEdits)
{
    const int yLine = m_ctrl->LineFromChar(pos(L"\ty = 2"));
    clickMargin(yLine);
    QSEVENTCODEINFO& alpha = proc(L"(General)", L"Alpha");
    ASSERT_EQ(1, (int)alpha.aLineFlags.GetSize());
    EXPECT_EQ(2, alpha.aLineFlags[0].nLine); // header line 0
    EXPECT_EQ((int)wcslen(L"Sub Alpha()\r\n\tx = 1\r\n"), alpha.aLineFlags[0].nPos);
    EXPECT_EQ(QSLF_BREAKPOINT, (int)m_ctrl->GetLineIndicators(yLine));
    EXPECT_EQ(0, (int)proc(L"Grid", L"Beta").aLineFlags.GetSize());
    // A bookmark on the same line joins the entry; a right click is the bookmark.
    m_ctrl->SetLineIndicator(yLine, QSLF_BOOKMARK, 1);
    EXPECT_EQ(QSLF_BREAKPOINT | QSLF_BOOKMARK, (int)m_ctrl->GetLineIndicators(yLine));
    m_ctrl->SetLineIndicator(yLine, QSLF_BOOKMARK, 0);

    // A line inserted above moves the mark down with its line.
    caret(pos(L"\tx = 1") + 6);
    type(L"\r");
    type(L"k = 0");
    EXPECT_EQ(3, alpha.aLineFlags[0].nLine);
    EXPECT_EQ(QSLF_BREAKPOINT, (int)m_ctrl->GetLineIndicators(yLine + 1));
    EXPECT_EQ(0, (int)m_ctrl->GetLineIndicators(yLine));

    // Two marks brought onto one line by a deletion become one entry with both bits.
    m_ctrl->SetLineIndicator(yLine, QSLF_BOOKMARK, 1); // the "k = 0" line
    ASSERT_EQ(2, (int)alpha.aLineFlags.GetSize());
    caret(pos(L"\ty = 2"));
    key(VK_BACK); // joins "y = 2" to the "k = 0" line
    ASSERT_EQ(1, (int)alpha.aLineFlags.GetSize());
    EXPECT_EQ(QSLF_BREAKPOINT | QSLF_BOOKMARK, (int)alpha.aLineFlags[0].nFlags);
    EXPECT_EQ(2, alpha.aLineFlags[0].nLine);

    // Deleting text that holds the start of the marked line drops the mark; text after it does not.
    const int markLine = m_ctrl->LineFromChar(pos(L"\tk = 0"));
    m_ctrl->SetLineIndicator(markLine, QSLF_BREAKPOINT, 0);
    m_ctrl->SetLineIndicator(markLine, QSLF_BOOKMARK, 0);
    ASSERT_EQ(0, (int)alpha.aLineFlags.GetSize());
    m_ctrl->SetLineIndicator(markLine, QSLF_BREAKPOINT, 1);
    m_ctrl->SetSel(pos(L"k = 0") + 2, pos(L"k = 0") + 4);
    key(VK_DELETE);
    EXPECT_EQ(1, (int)alpha.aLineFlags.GetSize());
    m_ctrl->SetSel(pos(L"x = 1") + 2, pos(L"\tk 0") + 2);
    key(VK_DELETE);
    EXPECT_EQ(0, (int)alpha.aLineFlags.GetSize());

    // The blank line that closes a procedure (it starts at the procedure's final line break) and
    // the empty line after the last procedure carry no mark.
    const int blank = m_ctrl->LineFromChar(pos(L"End Sub")) + 1;
    ASSERT_EQ(0, m_ctrl->LineLength(m_ctrl->LineIndex(blank)));
    clickMargin(blank);
    EXPECT_EQ(0, (int)m_ctrl->GetLineIndicators(blank));
    EXPECT_EQ(0, (int)alpha.aLineFlags.GetSize());
    m_ctrl->SetLineIndicator(m_ctrl->GetLineCount() - 1, QSLF_BREAKPOINT, 1);
    EXPECT_EQ(0, (int)m_ctrl->GetLineIndicators(m_ctrl->GetLineCount() - 1));
    clickMargin(m_ctrl->LineFromChar(pos(L"\tz = 3")));
    kvtest::captureWindow(m_parent.m_hWnd, L"sededitctrl-line-flags");
    m_ctrl->ClearIndicators(QSLF_BREAKPOINT);
    EXPECT_EQ(0, (int)proc(L"Grid", L"Beta").aLineFlags.GetSize());
}

TEST_F(SedEditCtrlTest, UndoAndRedoWorkPerProcedureBody)
{
    const std::wstring original = text();
    caret(pos(L"x = 1") + 5);
    type(L"11");
    caret(pos(L"z = 3") + 5);
    type(L"33");
    const std::wstring edited = text();
    ASSERT_NE(std::wstring::npos, edited.find(L"x = 111"));
    ASSERT_NE(std::wstring::npos, edited.find(L"z = 333"));
    const int betaLen = proc(L"Grid", L"Beta").nBodyLen;

    m_ctrl->PostMessage(WM_UNDO, 0, 0);
    kvtest::pumpMessages(30);
    EXPECT_NE(std::wstring::npos, text().find(L"x = 111"));
    EXPECT_NE(std::wstring::npos, text().find(L"\tz = 3\r\n"));
    EXPECT_EQ(betaLen - 2, proc(L"Grid", L"Beta").nBodyLen);
    // The selection comes back to where it was before the typing.
    CHARRANGE sel;
    m_ctrl->GetSelRange(sel);
    EXPECT_EQ(pos(L"z = 3") + 5, (int)sel.cpMax);

    m_ctrl->PostMessage(WM_UNDO, 0, 0);
    kvtest::pumpMessages(30);
    EXPECT_EQ(original, text());
    m_ctrl->PostMessage(EM_REDO, 0, 0);
    m_ctrl->PostMessage(EM_REDO, 0, 0);
    kvtest::pumpMessages(30);
    EXPECT_EQ(edited, text());
    EXPECT_EQ(betaLen, proc(L"Grid", L"Beta").nBodyLen);

    // A body emptied to nothing but its line break undoes whole.
    m_ctrl->SetSel(pos(L"\tz = 333"), pos(L"\tz = 333") + 8);
    key(VK_DELETE);
    EXPECT_EQ(2, proc(L"Grid", L"Beta").nBodyLen);
    m_ctrl->PostMessage(WM_UNDO, 0, 0);
    kvtest::pumpMessages(30);
    EXPECT_EQ(edited, text());
}

TEST_F(SedEditCtrlTest, EndedShortcutLinesAreExpandedInPlace)
{
    const struct {
        const wchar_t* typed;
        const wchar_t* line; // what the ended line becomes
    } cases[] = {
        {L"Rows x = 1", L"\tFor nRow=1 To Grid.NumRows: x = 1: Next"},
        {L"Open plan", L"\tApp.Documents.Open \"plan.kvg\""},
        {L"q = Rows", L"\tq = Rows"},
    };
    const std::wstring original = text();
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.typed));
        caret(pos(L"\tz = 3") + 6);
        type(L"\r");
        type(c.typed);
        type(L"\r");
        kvtest::pumpMessages(30);
        const std::wstring t = text();
        // The case of "To" is the formatter's keyword case.
        const std::wstring expected = std::wstring(L"\tz = 3\r\n") + c.line + L"\r\n\t\r\nEnd Sub";
        EXPECT_NE(std::wstring::npos, t.find(expected)) << utf8(t.c_str());
        // The caret stays on the next line at the column the line break left it.
        CHARRANGE sel;
        m_ctrl->GetSelRange(sel);
        const int line = m_ctrl->LineFromChar(sel.cpMax);
        EXPECT_EQ(m_ctrl->LineFromChar(pos(c.line)) + 1, line);
        EXPECT_EQ(1, (int)sel.cpMax - m_ctrl->LineIndex(line));
        EXPECT_EQ(-1, m_ctrl->GetPendingLineIndex());
        // The records still hold the whole text.
        QSEVENTCODEINFO* beta = nullptr;
        const int start = m_ctrl->FindShownProcedure(L"Grid", L"Beta", beta);
        ASSERT_NE(nullptr, beta);
        EXPECT_EQ((int)t.size(), start + beta->GetLength());
        // Back to the module as it was for the next case.
        while (m_ctrl->SendMessage(EM_CANUNDO)) m_ctrl->SendMessage(WM_UNDO);
        ASSERT_EQ(original, text());
    }
}

} // namespace

namespace {

// What a syntax-checking view does, reduced to what the editor calls: every check is recorded; a
// failing one brings the procedure back as the syntax view does with an error.
class CCheckingScriptView : public CQSScriptViewBase {
public:
    BOOL CheckSyntax(LPCWSTR object, LPCWSTR event) override
    {
        checks.push_back(utf8(object) + "/" + utf8(event));
        if (!failChecks) return TRUE;
        GotoProcedure(object, event, TRUE);
        return FALSE;
    }
    BOOL CheckCurrentSyntax() override
    {
        checks.push_back("current");
        return TRUE;
    }
    // The view colours every run as comment while asked to.
    BOOL GetTextAttributes(LPCWSTR text, int count, WORD* attributes) override
    {
        if (!colourAsComment) return FALSE;
        coloured.push_back(utf8(CString(text, count)));
        for (int i = 0; i < count; i++) attributes[i] = QSTC_COMMENT;
        return TRUE;
    }
    void GetQuickInfo(CString& out, const CString& qualifier, const CString& word) override
    {
        out = word == L"Alpha" ? CString(L"the view's tip") : CString();
        (void)qualifier;
    }
    BOOL ShowContextHelp(LPCWSTR word) override
    {
        helped.push_back(utf8(word));
        return TRUE;
    }
    std::vector<std::string> checks, coloured, helped;
    bool failChecks = false;
    bool colourAsComment = false;
};

struct BreakpointReport {
    std::string object, event;
    int line, pos, procStart;
    BOOL set;
};

// The editor as a script view makes and holds it, in a frame, with kModule loaded.
class SedInViewTest : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, L"script view", WS_OVERLAPPEDWINDOW, CRect(40, 40, 640, 420)));
        m_view = new CCheckingScriptView;
        ASSERT_TRUE(m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 360), m_frame,
                                   AFX_IDW_PANE_FIRST, nullptr));
        m_frame->SetActiveView(m_view);
        m_frame->RecalcLayout();
        m_frame->ShowWindow(SW_SHOW);
        m_view->OnInitialUpdate();
        m_view->SetTextParser(&m_parser);
        m_view->SetNotifyCallback(&SedInViewTest::OnBreakpoint, reinterpret_cast<INT_PTR>(this));
        ASSERT_TRUE(m_view->SetScriptText(kModule, &m_parser));
        m_edit = m_view->GetEditCtrl();
        ASSERT_NE(nullptr, m_edit);
        SetForegroundWindow(m_frame->m_hWnd);
        m_edit->SetFocus();
        kvtest::pumpMessages(30);
    }
    void TearDown() override
    {
        if (m_frame && m_frame->GetSafeHwnd()) m_frame->DestroyWindow();
        OleTest::TearDown();
    }

    static void OnBreakpoint(INT_PTR context, LPCWSTR object, LPCWSTR event, int line, int pos, int procStart,
                             BOOL set)
    {
        reinterpret_cast<SedInViewTest*>(context)->m_reports.push_back(
            {utf8(object), utf8(event), line, pos, procStart, set});
    }
    std::wstring text() const
    {
        CString s;
        m_edit->GetWindowText(s);
        return std::wstring(s);
    }
    int pos(LPCWSTR what) const { return (int)text().find(what); }
    void caret(int at)
    {
        m_edit->SetSel(at, at);
        kvtest::pumpMessages(10);
    }
    void type(const std::wstring& s)
    {
        for (wchar_t c : s) m_edit->PostMessage(WM_CHAR, c, 1);
        kvtest::pumpMessages(30);
    }
    void key(UINT vk)
    {
        m_edit->PostMessage(WM_KEYDOWN, vk, 1);
        m_edit->PostMessage(WM_KEYUP, vk, 0xC0000001);
        kvtest::pumpMessages(30);
    }
    void click(int at)
    {
        const POINT p = m_edit->PosFromChar(at);
        m_edit->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x + 1, p.y + 3));
        m_edit->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x + 1, p.y + 3));
        kvtest::pumpMessages(30);
    }
    void clickMargin(int line)
    {
        CQSIndicatorBar& bar = m_edit->GetIndicatorBar();
        RECT barRect;
        bar.GetClientRect(&barRect);
        POINT p = m_edit->PosFromChar(m_edit->LineIndex(line));
        p.y += 2;
        m_edit->ClientToScreen(&p);
        bar.ScreenToClient(&p);
        bar.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barRect.right / 2, p.y));
        bar.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(barRect.right / 2, p.y));
        kvtest::pumpMessages(30);
    }
    int caretPos() const
    {
        CHARRANGE sel;
        m_edit->GetSelRange(sel);
        return sel.cpMax;
    }
    CString procedureCode(LPCWSTR object, LPCWSTR event)
    {
        CString code;
        m_view->GetProcedureCode(object, event, code);
        return code;
    }

    CFrameWnd* m_frame = nullptr; // deletes itself with its window, the view with it
    CCheckingScriptView* m_view = nullptr; // owned by its window
    CiMoxelSedEditCtrl* m_edit = nullptr;
    CQSVBScriptTextParser m_parser;
    std::vector<BreakpointReport> m_reports;
};

TEST_F(SedInViewTest, BreakpointChangesReachTheViewWithTheProcedurePlace)
{
    const int moduleBeta = (int)std::wstring(m_view->GetScriptText()).find(L"Sub Grid_Beta");
    const int headerLen = (int)wcslen(L"Sub Grid_Beta()\r\n");
    // Full-module view: the procedure's start in the editor is its start in the module.
    clickMargin(m_edit->LineFromChar(pos(L"\tz = 3")));
    ASSERT_EQ(1u, m_reports.size());
    EXPECT_EQ("Grid", m_reports[0].object);
    EXPECT_EQ("Beta", m_reports[0].event);
    EXPECT_EQ(1, m_reports[0].line);
    EXPECT_EQ(headerLen, m_reports[0].pos);
    EXPECT_EQ(moduleBeta, m_reports[0].procStart);
    EXPECT_TRUE(m_reports[0].set);
    CDWordArray offsets;
    m_view->GetBreakpointOffsets(offsets);
    ASSERT_EQ(1, (int)offsets.GetSize());
    EXPECT_EQ(moduleBeta + headerLen, (int)offsets[0]);
    // A bookmark is no breakpoint: nothing reported.
    m_edit->SetLineIndicator(m_edit->LineFromChar(pos(L"\tx = 1")), QSLF_BOOKMARK, 1);
    EXPECT_EQ(1u, m_reports.size());

    // Event view: the editor holds Beta alone, and reports the same place.
    ASSERT_TRUE(m_view->GotoProcedure(L"Grid", L"Beta", TRUE));
    m_view->SetViewMode(0);
    kvtest::pumpMessages(30);
    ASSERT_EQ(0, pos(L"Sub Grid_Beta"));
    clickMargin(m_edit->LineFromChar(pos(L"\tz = 3")));
    ASSERT_EQ(2u, m_reports.size());
    EXPECT_EQ(1, m_reports[1].line);
    EXPECT_EQ(moduleBeta, m_reports[1].procStart);
    EXPECT_FALSE(m_reports[1].set);
    clickMargin(m_edit->LineFromChar(pos(L"\tz = 3")));
    kvtest::captureWindow(m_frame->m_hWnd, L"sededitctrl-view-breakpoint");
    // Clearing reports every entry of the procedure as removed, at the same place.
    m_edit->ClearIndicators(QSLF_BREAKPOINT);
    ASSERT_EQ(4u, m_reports.size());
    EXPECT_EQ(moduleBeta, m_reports[3].procStart);
    EXPECT_FALSE(m_reports[3].set);
    m_view->GetBreakpointOffsets(offsets);
    EXPECT_EQ(0, (int)offsets.GetSize());
}

TEST_F(SedInViewTest, TypedHeaderAndTriggerKeyMakeAProcedure)
{
    const CString alphaBefore = procedureCode(L"(General)", L"Alpha");
    const std::wstring original = text();
    // Enter after a header line only breaks the line (the trigger is Ctrl+Enter).
    caret(pos(L"\ty = 2") + 6);
    type(L"\rSub Bar()\r");
    EXPECT_NE(std::wstring::npos, text().find(L"\tSub Bar()\r\n"));
    // Typing, the line breaks and the indent are steps of their own.
    for (int i = 0; i < 8 && text() != original; i++) m_edit->SendMessage(WM_UNDO);
    ASSERT_EQ(utf8(original.c_str()), utf8(text().c_str()));
    ASSERT_EQ(utf8(alphaBefore), utf8(procedureCode(L"(General)", L"Alpha")));

    // Ctrl+Enter (a typed line feed) on it makes procedure Foo of (General); the line leaves Alpha.
    caret(pos(L"\ty = 2") + 6);
    type(L"\r  Sub Foo()");
    type(L"\n");
    const std::wstring t = text();
    EXPECT_EQ(std::wstring::npos, t.find(L"\t  Sub Foo()"));
    const int foo = (int)t.find(L"Sub Foo()\r\n\t\r\nEnd Sub\r\n");
    ASSERT_NE(-1, foo) << utf8(t.c_str());
    EXPECT_GT(foo, pos(L"Sub Alpha()"));
    EXPECT_LT(foo, pos(L"Sub Grid_Beta()"));
    // The caret waits in the new body, after its tab.
    EXPECT_EQ(foo + (int)wcslen(L"Sub Foo()\r\n\t"), caretPos());
    EXPECT_EQ(utf8(alphaBefore), utf8(procedureCode(L"(General)", L"Alpha")));
    CQSScriptText code;
    m_view->GetCode(code);
    QSEVENTCODEINFO* record = nullptr;
    ASSERT_TRUE(code.FindProcedure(L"(General)", L"Foo", FALSE, FALSE, nullptr, &record));
    EXPECT_EQ(utf8(L"Sub Foo()\r\n"), utf8(record->sHeader));
    EXPECT_EQ(utf8(L"\t\r\n"), utf8(record->sBody));
    EXPECT_EQ("Foo", utf8(m_view->GetSelectedEvent()));

    // A header of an object the view does not know adds the object, marked as known only from code.
    type(L"Sub Pump_Start()\n");
    QSOBJECTINFO pump;
    ASSERT_TRUE(m_view->LookupObject(L"Pump", pump));
    EXPECT_EQ(8u, pump.dwFlags & 8);
    EXPECT_TRUE(pump.bInCode);
    QSOBJECTCODEINFO pumpCode;
    ASSERT_TRUE(m_view->GetObjectCode(L"Pump", pumpCode));
    EXPECT_TRUE(pumpCode.bCodeOnly);
    EXPECT_NE(std::wstring::npos, text().find(L"Sub Pump_Start()\r\n\t\r\nEnd Sub\r\n"));
    kvtest::captureWindow(m_frame->m_hWnd, L"sededitctrl-view-typed-procedure");

    // With Enter as the trigger, Enter makes the procedure.
    m_edit->SetTriggerLineFeed(FALSE);
    caret(pos(L"\tz = 3") + 6);
    type(L"\rFunction Gauge()\r");
    EXPECT_NE(std::wstring::npos, text().find(L"Function Gauge()\r\n\t\r\nEnd Function\r\n"));
}

TEST_F(SedInViewTest, LeavingAProcedureAsksForItsSyntaxCheck)
{
    // Up, Down, Home, End, Page Up and Page Down may leave the procedure; Left and Right do not ask.
    caret(pos(L"End Sub") + 3);
    key(VK_DOWN); // the blank line that still ends Alpha
    key(VK_DOWN); // Beta's header
    ASSERT_EQ(1u, m_view->checks.size());
    EXPECT_EQ("(General)/Alpha", m_view->checks[0]);
    key(VK_UP);
    ASSERT_EQ(2u, m_view->checks.size());
    EXPECT_EQ("Grid/Beta", m_view->checks[1]);
    caret(pos(L"Sub Grid_Beta"));
    key(VK_LEFT);
    key(VK_RIGHT);
    EXPECT_EQ(2u, m_view->checks.size());
    caret(pos(L"Sub Grid_Beta") + 3);
    key(VK_HOME);
    EXPECT_EQ(2u, m_view->checks.size());
    // A click in another procedure asks too.
    click(pos(L"x = 1"));
    ASSERT_EQ(3u, m_view->checks.size());
    EXPECT_EQ("Grid/Beta", m_view->checks[2]);

    // A failing check keeps the caret in the procedure left.
    m_view->failChecks = true;
    caret(pos(L"End Sub") + 3);
    key(VK_DOWN);
    key(VK_DOWN);
    ASSERT_EQ(4u, m_view->checks.size());
    EXPECT_EQ("(General)/Alpha", m_view->checks[3]);
    QSEVENTCODEINFO* at = nullptr;
    QSOBJECTCODEINFO* object = nullptr;
    m_edit->FindProcedureAt(caretPos(), at, &object);
    ASSERT_NE(nullptr, at);
    EXPECT_EQ(utf8(L"Alpha"), utf8(at->sName));
    kvtest::captureWindow(m_frame->m_hWnd, L"sededitctrl-view-syntax-check");
}

TEST_F(SedInViewTest, UndoBringsItsProcedureBackAfterTheViewMoved)
{
    ASSERT_TRUE(m_view->GotoProcedure(L"(General)", L"Alpha", TRUE));
    m_view->SetViewMode(0);
    kvtest::pumpMessages(30);
    ASSERT_EQ(0, pos(L"Sub Alpha()"));
    caret(pos(L"x = 1") + 5);
    type(L"23");
    EXPECT_EQ(utf8(L"\tx = 123\r\n\ty = 2"), utf8(procedureCode(L"(General)", L"Alpha")));

    ASSERT_TRUE(m_view->GotoProcedure(L"Grid", L"Beta", TRUE));
    ASSERT_EQ(0, pos(L"Sub Grid_Beta()"));
    m_edit->PostMessage(WM_UNDO, 0, 0);
    kvtest::pumpMessages(30);
    // Alpha is shown again with its earlier body and the caret where the typing began.
    EXPECT_EQ(0, pos(L"Sub Alpha()"));
    EXPECT_EQ(utf8(L"\tx = 1\r\n\ty = 2"), utf8(procedureCode(L"(General)", L"Alpha")));
    EXPECT_EQ(pos(L"x = 1") + 5, caretPos());
    // Redo from another procedure as well.
    ASSERT_TRUE(m_view->GotoProcedure(L"Grid", L"Beta", TRUE));
    m_edit->PostMessage(EM_REDO, 0, 0);
    kvtest::pumpMessages(30);
    EXPECT_EQ(utf8(L"\tx = 123\r\n\ty = 2"), utf8(procedureCode(L"(General)", L"Alpha")));
    kvtest::captureWindow(m_frame->m_hWnd, L"sededitctrl-view-undo");
}

TEST_F(SedInViewTest, EditorCommandsAndQuestionsGoToTheView)
{
    // Revert: the module as it was when Alpha was reached.
    ASSERT_TRUE(m_view->GotoProcedure(L"(General)", L"Alpha", TRUE));
    const std::wstring reached = text();
    caret(pos(L"x = 1") + 5);
    type(L"99");
    ASSERT_NE(reached, text());
    m_edit->PostMessage(WM_COMMAND, ID_QSVIEW_REVERT, 0);
    kvtest::pumpMessages(30);
    EXPECT_EQ(utf8(reached.c_str()), utf8(text().c_str()));
    m_edit->PostMessage(WM_COMMAND, ID_QSVIEW_CHECKSYNTAX, 0);
    kvtest::pumpMessages(30);
    ASSERT_FALSE(m_view->checks.empty());
    EXPECT_EQ("current", m_view->checks.back());

    // Colours: the view's attributes when it gives them.
    m_view->colourAsComment = true;
    caret(pos(L"z = 3") + 5);
    type(L"4");
    ASSERT_FALSE(m_view->coloured.empty());
    EXPECT_EQ("\tz = 34", m_view->coloured.back());
    CHARFORMATW asked{}, comment{};
    asked.cbSize = comment.cbSize = sizeof(CHARFORMATW);
    const int at = pos(L"z = 34");
    m_edit->GetCharFormat(asked, at, at + 1);
    BOOL bold, italic;
    COLORREF commentColour;
    m_edit->GetColor(2, commentColour, bold, italic); // entry 2: comments
    EXPECT_EQ(commentColour, asked.crTextColor);

    // Quick info: the view's tip first, the control's own when the view has none.
    CString tip;
    m_edit->GetQuickInfo(tip, L"", L"Alpha");
    EXPECT_EQ("the view's tip", utf8(tip));
    m_edit->GetQuickInfo(tip, L"", L"MsgBox");
    EXPECT_FALSE(tip.IsEmpty());
    EXPECT_NE("the view's tip", utf8(tip));

    // Context help for the word at the caret.
    caret(pos(L"z = 34") + 1);
    EXPECT_EQ(TRUE, (BOOL)m_edit->SendMessage(WM_HELPHITTEST, 0, 0));
    ASSERT_EQ(1u, m_view->helped.size());
    EXPECT_EQ("z", m_view->helped[0]);
}

} // namespace
