// The script view in a frame over a small document, driven by real messages: VBScript and JScript
// modules set as text, the three view modes, procedures made when an event is first chosen and
// dropped when left untouched, edits written back, revert, the text and archive forms, breakpoint
// offsets, the object list's rules, the control row's layout at its minimum size, the close button
// and the activation callback. Saves build/captures/scriptview-*.bmp.
#include "CiMoxelSedEditCtrl.h"
#include "FramePump.h"
#include "QSJScriptFormater.h"
#include "QSJScriptTextParser.h"
#include "QSScriptViewBase.h"
#include "QSScriptViewBaseIds.h"
#include "QSVBScriptFormater.h"
#include "QSVBScriptTextParser.h"
#include "ScriptTestSupport.h"
#include "WindowCapture.h"

#include <string>
#include <vector>

using namespace scripttest;

namespace scriptviewtest {

// Each name before the underscore is taken as an object and the rest as its event. App and Grid
// are the objects make() registers; Robot is not registered, so it covers objects known only from
// code. There are no empty lines between procedures here, which makes the ones the view adds
// visible.
const wchar_t kVBModule[] = L"Dim count\r\n"
                            L"Sub App_Load()\r\n"
                            L"\tcount = 1\r\n"
                            L"End Sub\r\n"
                            L"Sub Grid_Changed()\r\n"
                            L"\tcount = count + 1\r\n"
                            L"End Sub\r\n"
                            L"Sub Robot_Walk()\r\n"
                            L"\tcount = 0\r\n"
                            L"End Sub\r\n";
// The module as the view joins it again: every procedure is followed by an empty line.
const wchar_t kVBJoined[] = L"Dim count\r\n"
                            L"Sub App_Load()\r\n"
                            L"\tcount = 1\r\n"
                            L"End Sub\r\n\r\n"
                            L"Sub Grid_Changed()\r\n"
                            L"\tcount = count + 1\r\n"
                            L"End Sub\r\n\r\n"
                            L"Sub Robot_Walk()\r\n"
                            L"\tcount = 0\r\n"
                            L"End Sub\r\n\r\n";
// These two are exact slices of kVBJoined, each with its trailing empty line, since that is how
// the editor shows a single procedure.
const wchar_t kLoad[] = L"Sub App_Load()\r\n\tcount = 1\r\nEnd Sub\r\n\r\n";
const wchar_t kChanged[] = L"Sub Grid_Changed()\r\n\tcount = count + 1\r\nEnd Sub\r\n\r\n";
// The JScript parser keeps this whole module as one procedure, so unlike the VBScript text it
// comes back without added empty lines.
const wchar_t kJSModule[] = L"var n = 0;\r\n"
                            L"function App::Load() {\r\n"
                            L"\tn++;\r\n"
                            L"}\r\n";

// Stands at the end of the command route: whatever the editor or the view passes on is recorded in
// the order it arrives.
class TestDoc : public CDocument {
    DECLARE_DYNCREATE(TestDoc)
public:
    std::vector<UINT> commands; // the script commands that reached the document
    BOOL OnScriptCommandEx(UINT id)
    {
        // The range handler and the single handler share this function, and the id tells them
        // apart. Returning TRUE marks the command as handled; FALSE would let the framework go on
        // routing it.
        commands.push_back(id);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)
BEGIN_MESSAGE_MAP(TestDoc, CDocument)
ON_COMMAND_EX_RANGE(60737, 60739, &TestDoc::OnScriptCommandEx)
ON_COMMAND_EX(41055, &TestDoc::OnScriptCommandEx)
END_MESSAGE_MAP()

class TestScriptView : public CQSScriptViewBase {
    DECLARE_DYNCREATE(TestScriptView)
public:
    // The frame creates the view through its runtime class, so nothing can be passed to the
    // constructor. The first two settings are therefore static and must be set before make();
    // s_acceptShow is read at each call and can be changed while the view lives.
    static inline bool s_showControls = true;
    static inline bool s_showClose = true;
    static inline bool s_acceptShow = false; // OnShowScriptView answers TRUE (a derived view's way)

    TestScriptView()
    {
        // Set in the constructor so that the values are in place before the window and its
        // controls are created.
        m_bShowControls = s_showControls;
        m_bShowCloseButton = s_showClose;
    }
    BOOL OnShowScriptView(BOOL show) override
    {
        // With the setting off the base class decides, which lets one test see both answers from
        // the same view.
        return s_acceptShow ? TRUE : CQSScriptViewBase::OnShowScriptView(show);
    }

    CComboBox& objects() { return m_cbObject; }
    CComboBox& events() { return m_cbEvent; }
    CButton& button(UINT id) { return *static_cast<CButton*>(GetDlgItem(id)); }
    BOOL scriptViewShown() const { return m_bScriptViewShown; }
    const CString& curObject() const { return m_sCurObject; }
};
IMPLEMENT_DYNCREATE(TestScriptView, CQSScriptViewBase)

struct Activation {
    // The codes in order of arrival. The address of this object travels through the callback's
    // integer context, so it must outlive the view that reports to it.
    std::vector<int> codes;
    static void Callback(int code, INT_PTR context, CQSScriptViewBase*)
    {
        reinterpret_cast<Activation*>(context)->codes.push_back(code);
    }
};

// Reads the names from the records behind the item data, not from the list's own strings, so it
// expects every item to carry a QSLISTITEMINFO. The result keeps the list's order, which the tests
// compare as well.
std::vector<std::wstring> listNames(const CComboBox& list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < list.GetCount(); i++)
        names.emplace_back(reinterpret_cast<QSLISTITEMINFO*>(list.GetItemData(i))->sName);
    return names;
}

// Holds one document, frame and view at a time. make() builds them, the helpers drive them through
// messages and then pump the queue, and close() takes them down.
class ScriptViewTest : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        // Static settings survive from one test to the next, so each test starts from the same
        // defaults whatever the last one changed.
        TestScriptView::s_showControls = TestScriptView::s_showClose = true;
        TestScriptView::s_acceptShow = false;
    }
    void TearDown() override
    {
        // The window and document go before the base fixture's teardown, and before the formatters
        // and parsers that the view was given, which are members of this fixture.
        close();
        OleTest::TearDown();
    }

    void make(bool jscript = false)
    {
        // Lets a test call make() repeatedly, as the looping tests do: the previous frame, view
        // and document are gone before new ones are made.
        close();
        m_doc = new TestDoc;
        // By default a CDocument deletes itself when its last view goes. Here close() deletes it
        // after the frame, so automatic deletion would free it twice.
        m_doc->m_bAutoDelete = FALSE;
        m_frame = new HeldFrame;
        CCreateContext context;
        // The create context makes the frame build the view itself during Create, under the first
        // pane's id, which is how it is found below.
        context.m_pNewViewClass = RUNTIME_CLASS(TestScriptView);
        context.m_pCurrentDoc = m_doc;
        ASSERT_TRUE(m_frame->Create(nullptr, L"script view", WS_OVERLAPPEDWINDOW, CRect(40, 40, 700, 460), nullptr,
                                    nullptr, 0, &context));
        m_view = static_cast<TestScriptView*>(m_frame->GetDlgItem(AFX_IDW_PANE_FIRST));
        ASSERT_NE(nullptr, m_view);
        // Sends the initial update to the view and activates it, so the view is already active
        // when a test installs its activation callback.
        m_frame->InitialUpdateFrame(m_doc, TRUE);
        if (jscript) {
            m_view->SetFormatter(&m_jsFormatter);
            m_view->SetTextParser(&m_jsParser);
        } else {
            m_view->SetFormatter(&m_vbFormatter);
            m_view->SetTextParser(&m_vbParser);
        }
        // Starts from an empty object table, then declares App and Grid. The events are added out
        // of alphabetical order on purpose for the tests: App's list later reads Exit, Load,
        // Timer.
        m_view->ClearObjects(nullptr, nullptr);
        CStringArray app, grid;
        for (LPCWSTR e : {L"Load", L"Exit", L"Timer"}) app.Add(e);
        for (LPCWSTR e : {L"Changed", L"Click"}) grid.Add(e);
        m_view->AddObject(L"App", &app);
        m_view->AddObject(L"Grid", &grid);
        SetForegroundWindow(m_frame->m_hWnd);
        pump();
    }
    void close()
    {
        // Can be called with nothing open, or twice in a row: the handle is checked first and all
        // three pointers are cleared at the end.
        if (m_frame && m_frame->GetSafeHwnd()) {
            m_frame->allowClose = true;
            m_frame->DestroyWindow(); // the frame deletes itself, the view with it
        }
        m_frame = nullptr;
        m_view = nullptr;
        // Only after the frame, because a view detaches itself from its document while it is being
        // destroyed.
        delete m_doc;
        m_doc = nullptr;
    }
    // Posted messages take effect only here, so the helpers that post or notify end with this
    // call. Without a frame it passes a null window.
    void pump() { kvtest::pumpThroughFrames(m_frame ? m_frame->m_hWnd : nullptr); }

    CiMoxelSedEditCtrl& edit() { return *m_view->GetEditCtrl(); }
    std::wstring editText()
    {
        CString s;
        edit().GetWindowText(s);
        return std::wstring(s);
    }
    std::wstring scriptText() { return std::wstring(m_view->GetScriptText()); }

    // A click as the user makes it: the mode and close buttons act on mouse-down.
    void click(UINT id)
    {
        // Both messages are queued before pumping, so the button-up is already waiting should the
        // button start tracking the mouse on the button-down. The point (5, 5) is in the button's
        // own client coordinates.
        CButton& b = m_view->button(id);
        b.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        b.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        pump();
    }
    // Choosing an item: the list takes the focus, its selection moves and it reports the choice.
    void choose(CComboBox& list, LPCWSTR name)
    {
        // Focus moves first, as it would for a user, so the editor loses it before the choice is
        // reported.
        list.SetFocus();
        const std::vector<std::wstring> names = listNames(list);
        int index = -1;
        for (int i = 0; i < (int)names.size(); i++)
            if (_wcsicmp(names[i].c_str(), name) == 0) index = i;
        // A failed assertion leaves only this helper, not the test that called it. Names are
        // compared without regard to case.
        ASSERT_GE(index, 0) << "no item " << std::string(CW2A(name));
        list.SetCurSel(index);
        // SetCurSel changes the selection without notifying the parent, so the notification is
        // sent by hand. Without it the view would never learn of the choice.
        m_view->SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), CBN_SELENDOK), (LPARAM)list.m_hWnd);
        pump();
    }
    void type(LPCWSTR text)
    {
        // Characters go straight to the editor's queue as WM_CHAR, with no key-down messages. The
        // text lands at the current caret, so where the caret was left by the last navigation
        // matters.
        for (; *text; text++) edit().PostMessage(WM_CHAR, *text, 1);
        pump();
    }
    int caret()
    {
        int start = 0, end = 0;
        // With nothing selected, start and end are equal and either one is the caret.
        edit().GetSel(start, end);
        return end;
    }
    void capture(const wchar_t* name)
    {
        const kvtest::WindowCapture shot = kvtest::captureWindow(m_frame->m_hWnd, name);
        // A blank picture is reported as a failure, but the test goes on to its remaining checks.
        EXPECT_FALSE(shot.blank) << shot.why;
    }

    TestDoc* m_doc = nullptr;
    HeldFrame* m_frame = nullptr;
    TestScriptView* m_view = nullptr;
    // The view gets pointers to these, so they belong to the fixture and stay alive for as long as
    // any view that make() creates.
    CQSVBScriptFormater m_vbFormatter;
    CQSJScriptFormater m_jsFormatter;
    CQSVBScriptTextParser m_vbParser;
    CQSJScriptTextParser m_jsParser;
};

TEST_F(ScriptViewTest, ViewModesShowOneProcedureOneObjectOrTheModule)
{
    make();
    // The source has no empty lines between procedures and the joined text has one after each, so
    // this also checks the normalising done on the way through the view.
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    EXPECT_EQ(kVBJoined, scriptText());
    // Full-module view after construction: the whole module, the first procedure chosen.
    EXPECT_EQ(2, m_view->GetViewMode());
    EXPECT_EQ(kVBJoined, editText());
    EXPECT_EQ(L"(General)", m_view->GetSelectedObject());
    EXPECT_EQ(L"(Declarations)", m_view->GetSelectedEvent());
    // Robot is known only from its code, and still listed.
    EXPECT_EQ((std::vector<std::wstring>{L"(General)", L"App", L"Grid", L"Robot"}), listNames(m_view->objects()));

    click(IDC_QSVIEW_EVENTVIEW);
    EXPECT_EQ(0, m_view->GetViewMode());
    // The declarations are what was selected, and they carry no empty line after them: only
    // procedures get one.
    EXPECT_EQ(L"Dim count\r\n", editText());
    EXPECT_EQ(BST_CHECKED, m_view->button(IDC_QSVIEW_EVENTVIEW).GetCheck());
    EXPECT_EQ(BST_UNCHECKED, m_view->button(IDC_QSVIEW_MODULEVIEW).GetCheck());
    choose(m_view->objects(), L"App");
    // Exit comes before Load in the event list but has no code. The view picks the event that does
    // have a procedure, so choosing an object does not create one.
    EXPECT_EQ(kLoad, editText());
    EXPECT_EQ(L"Load", m_view->GetSelectedEvent());
    EXPECT_EQ((std::vector<std::wstring>{L"Exit", L"Load", L"Timer"}), listNames(m_view->events()));
    capture(L"scriptview-event");

    click(IDC_QSVIEW_OBJECTVIEW);
    EXPECT_EQ(1, m_view->GetViewMode());
    choose(m_view->objects(), L"Grid");
    // Object view shows the procedures that exist for the object. Grid has code only for Changed,
    // so Click does not appear.
    EXPECT_EQ(kChanged, editText());
    capture(L"scriptview-object");

    // Back to the module: the lists keep the procedure that was shown.
    click(IDC_QSVIEW_MODULEVIEW);
    EXPECT_EQ(kVBJoined, editText());
    EXPECT_EQ(L"Grid", m_view->GetSelectedObject());
    EXPECT_EQ(L"Changed", m_view->GetSelectedEvent());
    capture(L"scriptview-module");
    // Walking through all three modes without typing must leave the module exactly as it was.
    EXPECT_EQ(kVBJoined, scriptText());
}

TEST_F(ScriptViewTest, ChoosingAnEventMakesItsProcedureAndLeavingItUntouchedDropsIt)
{
    make();
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    click(IDC_QSVIEW_EVENTVIEW);
    choose(m_view->objects(), L"App");
    choose(m_view->events(), L"Exit");
    // Header, a body of one tab and the footer, each ended, then an empty line; caret after the tab.
    EXPECT_EQ(L"'Exit\r\n\t\r\n'End of Exit\r\n\r\n", editText());
    // The header 'Exit is 5 characters, its line end 2 and the tab 1, so the caret stands at 5 + 2
    // + 1 = 8, ready for typing the body.
    EXPECT_EQ(8, caret());
    // The new procedure is part of the module text as soon as it is shown, before anything is
    // typed into it.
    EXPECT_NE(std::wstring::npos, scriptText().find(L"'Exit\r\n"));

    choose(m_view->events(), L"Timer");
    EXPECT_EQ(L"'Timer\r\n\t\r\n'End of Timer\r\n\r\n", editText());
    // Moving to Timer drops Exit because its text was never changed. Timer then goes the same way
    // when Load is chosen, which brings the module back to its first form.
    EXPECT_EQ(std::wstring::npos, scriptText().find(L"Exit"));
    choose(m_view->events(), L"Load");
    EXPECT_EQ(kLoad, editText());
    EXPECT_EQ(kVBJoined, scriptText());

    // A read-only view shows only procedures that exist.
    m_view->SetReadOnly(TRUE);
    // The event is declared but has no procedure, and a read-only view may not make one, so the
    // call reports failure and the editor keeps what it showed.
    EXPECT_FALSE(m_view->GotoProcedure(L"App", L"Exit", TRUE));
    choose(m_view->events(), L"Exit");
    EXPECT_EQ(kLoad, editText());
    EXPECT_EQ(kVBJoined, scriptText());
}

TEST_F(ScriptViewTest, TypedEditsAreWrittenBackAndRevertGoesBackToTheLastNavigation)
{
    make();
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    click(IDC_QSVIEW_EVENTVIEW);
    choose(m_view->objects(), L"App");
    edit().SetFocus();
    // Navigation left the caret after the body's first tab, so the letter lands between the tab
    // and the word count.
    type(L"Z");
    CString code;
    // Asked for while the procedure is still in the editor: the typed text is included without
    // navigating away. The code is the body alone, without header, footer or final line end.
    ASSERT_TRUE(m_view->GetProcedureCode(L"App", L"Load", code));
    EXPECT_EQ(L"\tZcount = 1", code);

    choose(m_view->objects(), L"Grid");
    // Navigation to Grid took the snapshot that revert returns to. By then the edit in App had
    // been written back, so it belongs to the snapshot.
    EXPECT_TRUE(m_view->HasSnapshot());
    edit().SetFocus();
    type(L"Y");
    EXPECT_NE(std::wstring::npos, scriptText().find(L"\tYcount = count + 1"));

    m_view->SendMessage(WM_COMMAND, ID_QSVIEW_REVERT, 0);
    pump();
    const std::wstring text = scriptText();
    // The Z typed before the last navigation stays and the Y typed after it goes. A revert to the
    // text first set would have lost both.
    EXPECT_NE(std::wstring::npos, text.find(L"\tZcount = 1")) << std::string(CW2A(text.c_str()));
    EXPECT_EQ(std::wstring::npos, text.find(L"Ycount"));
}

TEST_F(ScriptViewTest, TextAndArchiveFormsRoundTripByteExact)
{
    struct Case {
        bool jscript;
        const wchar_t* text;
    };
    // The third case has an empty body and lists Grid before App, so neither empty procedures nor
    // an order that is not alphabetical may upset the round trip.
    for (const Case& c : {Case{false, kVBModule}, Case{true, kJSModule},
                          Case{false, L"Sub Grid_Click()\r\nEnd Sub\r\nSub App_Exit()\r\n\tx = 1\r\nEnd Sub\r\n"}}) {
        make(c.jscript);
        // The two parser types have no common pointer type the conditional could find by itself,
        // so one side is cast to the base class.
        CQSTextParser* parser = c.jscript ? static_cast<CQSTextParser*>(&m_jsParser) : &m_vbParser;
        CQSScriptText reference;
        // A CQSScriptText parsed apart from the view serves as the reference: the view must give
        // the same text as the plain model.
        ASSERT_TRUE(reference.Parse(c.text, parser));
        ASSERT_TRUE(m_view->SetScriptText(c.text, parser));
        const std::wstring first = scriptText();
        EXPECT_EQ(std::wstring(reference.GetText()), first);
        // Feeding the view its own output must change nothing. If the joining were not stable,
        // empty lines would pile up with each pass.
        ASSERT_TRUE(m_view->SetScriptText(first.c_str(), parser));
        EXPECT_EQ(first, scriptText());

        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            m_view->Serialize(ar);
            // Closing flushes the archive's buffer into the file; the length taken below would be
            // short without it.
            ar.Close();
        }
        const ULONGLONG stored = file.GetLength();
        // Empties the view, so that text found after loading can only have come from the archive.
        // The file is then rewound, because loading reads from the current position.
        m_view->ResetContents();
        file.SeekToBegin();
        {
            CArchive ar(&file, CArchive::load);
            m_view->Serialize(ar);
            ar.Close();
        }
        // Null names select the declarations. In module view this fills the editor with the whole
        // loaded module, which is compared next.
        EXPECT_TRUE(m_view->GotoProcedure(nullptr, nullptr, FALSE));
        EXPECT_EQ(first, scriptText());
        EXPECT_EQ(first, editText());
        CMemFile again;
        {
            CArchive ar(&again, CArchive::store);
            m_view->Serialize(ar);
            ar.Close();
        }
        // Only the lengths of the two archives are compared; the text itself was checked above.
        EXPECT_EQ(stored, again.GetLength());
    }
}

TEST_F(ScriptViewTest, JScriptModuleIsOneProcedureAndNewProceduresUseItsComments)
{
    make(true);
    ASSERT_TRUE(m_view->SetScriptText(kJSModule, &m_jsParser));
    EXPECT_EQ(kJSModule, editText());
    click(IDC_QSVIEW_EVENTVIEW);
    // The module is a single procedure, so event view has nothing smaller to show and the text is
    // the same in both modes.
    EXPECT_EQ(kJSModule, editText());
    choose(m_view->objects(), L"App");
    choose(m_view->events(), L"Timer");
    // The same template as in VBScript, with the comment mark taken from the JScript formatter.
    EXPECT_EQ(L"//Timer\r\n\t\r\n//End of Timer\r\n\r\n", editText());
    capture(L"scriptview-jscript");
}

TEST_F(ScriptViewTest, ProcedureCodeByNameAndBreakpointOffsets)
{
    make();
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    CString code;
    // Null names are the declarations.
    ASSERT_TRUE(m_view->GetProcedureCode(nullptr, nullptr, code));
    EXPECT_EQ(L"Dim count", code);
    ASSERT_TRUE(m_view->SetProcedureCode(nullptr, nullptr, L"Dim count, total"));
    // The new declarations were given without a line end and still start the module on a line of
    // their own, so the view adds it.
    EXPECT_EQ(0u, scriptText().find(L"Dim count, total\r\nSub App_Load()"));
    // The module is shown: the editor holds the new text too.
    EXPECT_EQ(scriptText(), editText());

    // A body of blanks only is no code.
    ASSERT_TRUE(m_view->SetProcedureCode(L"App", L"Exit", L"\t"));
    EXPECT_FALSE(m_view->GetProcedureCode(L"App", L"Exit", code));
    // An event the object never declared gives the same answer as a declared one without code.
    EXPECT_FALSE(m_view->GetProcedureCode(L"App", L"Nothing", code));

    // A breakpoint on the body's first line, given relative to the body.
    CQSLINEFLAGSArray flags;
    flags.Add(QSLINEFLAGS{0, 0, QSLF_BREAKPOINT});
    ASSERT_TRUE(m_view->SetProcedureCode(L"App", L"Load", L"\tcount = 1", &flags, 0, TRUE));
    CDWordArray offsets;
    m_view->GetBreakpointOffsets(offsets);
    const std::wstring text = scriptText();
    ASSERT_EQ(1, offsets.GetSize());
    // Offsets count from the start of the module. The header Sub App_Load() is 14 characters and
    // its line end 2, so the body begins 16 after the header does.
    EXPECT_EQ(text.find(L"Sub App_Load()\r\n") + 16, offsets[0]);
    CQSLINEFLAGSArray back;
    ASSERT_TRUE(m_view->GetProcedureCode(L"App", L"Load", code, &back, TRUE));
    ASSERT_EQ(1, back.GetSize());
    EXPECT_EQ(0, back[0].nLine);
    EXPECT_EQ(0, back[0].nPos);
    ASSERT_TRUE(m_view->GetProcedureCode(L"App", L"Load", code, &back, FALSE));
    EXPECT_EQ(1, back[0].nLine);
    EXPECT_EQ(16, back[0].nPos);
}

TEST_F(ScriptViewTest, ObjectListKeepsEventSourcesAndCodeObjectsOnceEach)
{
    make();
    CRecorder recorder;
    CStringArray noEvents;
    noEvents.Add(L"Fired");
    // Not an event source: member lists only.
    m_view->AddObjectEx(L"Quiet", QSOK_EVENTS, &noEvents, 0, QSOF_NOEVENTS);
    // Gets a record but no item in the object list, as the list compared below shows.
    m_view->AddObjectFromCmdTarget(L"Recorder", &recorder, 0);
    // The same object under another case: one record, one item.
    CStringArray app;
    app.Add(L"Load");
    m_view->AddObject(L"APP", &app);
    // The item keeps its first spelling, App, while the record looked up next carries the newer
    // one, APP. Lookup ignores case.
    EXPECT_EQ((std::vector<std::wstring>{L"(General)", L"App", L"Grid"}), listNames(m_view->objects()));
    QSOBJECTINFO record;
    ASSERT_TRUE(m_view->LookupObject(L"app", record));
    EXPECT_EQ(L"APP", record.sName);
    ASSERT_TRUE(m_view->LookupObject(L"Recorder", record));
    EXPECT_EQ(QSOK_OBJECT, record.nKind);

    CQSINLINEITEMINFOArray items;
    m_view->FillMemberList(L"", items, 0);
    // Only Recorder is offered: App, Grid and Quiet have records too, but they are not members to
    // be typed in code.
    ASSERT_EQ(1, items.GetSize());
    EXPECT_EQ(L"Recorder", items[0].sText);
    EXPECT_EQ(1, items[0].nData);

    // Procedures of an unknown object list it (in italics), with its procedures as undeclared events.
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    ASSERT_TRUE(m_view->LookupObject(L"Robot", record));
    EXPECT_EQ(QSOF_CODEONLY, record.dwFlags);
    EXPECT_TRUE(record.bInCode);
    choose(m_view->objects(), L"Robot");
    // Walk was never declared; it is listed because the module holds a procedure for it.
    EXPECT_EQ((std::vector<std::wstring>{L"Walk"}), listNames(m_view->events()));
    QSOBJECTCODEINFO robot;
    ASSERT_TRUE(m_view->GetObjectCode(L"Robot", robot));
    EXPECT_TRUE(robot.bCodeOnly);
    EXPECT_TRUE(robot.aProcedures[0].bUndeclared);
    m_view->objects().SendMessage(CB_SHOWDROPDOWN, TRUE);
    pump();
    capture(L"scriptview-objectlist");
    m_view->objects().SendMessage(CB_SHOWDROPDOWN, FALSE);
    m_view->ResetContents(); // the records go before the recorder does
}

TEST_F(ScriptViewTest, CaretMovesSelectTheProcedureUnderIt)
{
    make();
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    // Gives App a second procedure, so that object view has two to tell apart by the caret.
    ASSERT_TRUE(m_view->SetProcedureCode(L"App", L"Exit", L"\tcount = 2"));
    click(IDC_QSVIEW_OBJECTVIEW);
    choose(m_view->objects(), L"App");
    const std::wstring text = editText();
    ASSERT_EQ(0u, text.find(L"'Exit")); // Exit sorts before Load
    // An offset inside the body of Load. Exit's body reads count = 2, so the search cannot stop
    // there.
    const int load = (int)text.find(L"\tcount = 1");
    edit().SetSel(load, load);
    // Delivers the caret notice directly, so the result does not depend on when the editor would
    // send it.
    m_view->SendMessage(WM_QS_CARETMOVED, 0, 0);
    EXPECT_EQ(L"Load", m_view->GetSelectedEvent());

    click(IDC_QSVIEW_MODULEVIEW);
    // This text occurs only in Grid_Changed, so in module view the caret's move must change both
    // lists, object and event.
    const int grid = (int)editText().find(L"\tcount = count");
    edit().SetSel(grid, grid);
    m_view->SendMessage(WM_QS_CARETMOVED, 0, 0);
    EXPECT_EQ(L"Grid", m_view->GetSelectedObject());
    EXPECT_EQ(L"Changed", m_view->GetSelectedEvent());
}

TEST_F(ScriptViewTest, ControlRowLaysOutAsIfAtLeastItsMinimumSize)
{
    // Expected places in view coordinates. With the close button, 257 - 22 - 101 = 134 gives lists
    // 67 wide and the event list at 101 + 67 + 11 = 179. Without it, 257 - 22 - 79 = 156 gives 78
    // and 168.
    struct Case {
        bool close, controls;
        int objectLeft, eventLeft, width, editTop;
    };
    // Width w = 257 - 2 * 11 - object left, halved for each list; the event list w / 2 + 11 further on.
    for (const Case& c : {Case{true, true, 101, 179, 67, 39}, Case{false, true, 79, 168, 78, 39},
                          Case{true, false, 101, 179, 67, 11}}) {
        // Must come before make(), because the view's constructor reads both settings.
        TestScriptView::s_showClose = c.close;
        TestScriptView::s_showControls = c.controls;
        make();
        m_frame->SetWindowPos(nullptr, 0, 0, 180, 90, SWP_NOMOVE | SWP_NOZORDER);
        pump();
        CRect client;
        m_view->GetClientRect(&client);
        // Makes sure the client area really is below the minimum width; otherwise the numbers
        // below would say nothing about the lower limit.
        ASSERT_LT(client.Width(), 257);
        auto rectOf = [this](CWnd& w) {
            CRect r;
            w.GetWindowRect(&r);
            m_view->ScreenToClient(&r);
            return r;
        };
        const CRect object = rectOf(m_view->objects()), event = rectOf(m_view->events()), editor = rectOf(edit());
        EXPECT_EQ(c.objectLeft, object.left);
        EXPECT_EQ(11, object.top);
        EXPECT_EQ(c.width, object.Width());
        EXPECT_EQ(c.eventLeft, event.left);
        EXPECT_EQ(c.width, event.Width());
        // The editor's indicator margin takes the first pixels of its place at x 11.
        EXPECT_EQ((std::vector<LONG>{c.editTop, 246, 78}), (std::vector<LONG>{editor.top, editor.right, editor.bottom}));
        EXPECT_GE(editor.left, 11);
        EXPECT_LE(editor.left, 11 + 22);
        // Hidden lists are still given their places, which is why their rectangles are checked in
        // the third case too; only the editor moves up, from 39 to 11.
        EXPECT_EQ(c.controls, m_view->objects().IsWindowVisible() != FALSE);
        EXPECT_EQ(c.close && c.controls, m_view->button(IDC_QSVIEW_CLOSE).IsWindowVisible() != FALSE);
        EXPECT_EQ(c.controls, m_view->button(IDC_QSVIEW_EVENTVIEW).IsWindowVisible() != FALSE);
        if (c.close && c.controls) {
            // The frame is widened only for the picture, after all the checks at the small size
            // are done.
            m_frame->SetWindowPos(nullptr, 0, 0, 300, 160, SWP_NOMOVE | SWP_NOZORDER);
            pump();
            capture(L"scriptview-minimum");
        }
    }
}

TEST_F(ScriptViewTest, CloseButtonClosesTheFrameOrTogglesWhenTheViewAgrees)
{
    make();
    click(IDC_QSVIEW_CLOSE);
    // The view does not agree to hide itself, so the frame is asked to close. The frame counts the
    // request and stays, and the button keeps its checked state.
    EXPECT_EQ(1, m_frame->closes);
    EXPECT_TRUE(m_view->scriptViewShown());
    EXPECT_EQ(BST_CHECKED, m_view->button(IDC_QSVIEW_CLOSE).GetCheck());

    TestScriptView::s_acceptShow = true;
    click(IDC_QSVIEW_CLOSE);
    // Once the view accepts, the same click only switches its shown state; the count of close
    // requests stays at one.
    EXPECT_EQ(1, m_frame->closes);
    EXPECT_FALSE(m_view->scriptViewShown());
    EXPECT_EQ(BST_UNCHECKED, m_view->button(IDC_QSVIEW_CLOSE).GetCheck());
}

// Prints as the framework's print loop does, on a page-sized memory bitmap: the pages printed.
int printPages(CQSScriptViewBase& view)
{
    HDC screen = GetDC(nullptr);
    CDC dc;
    dc.Attach(CreateCompatibleDC(screen));
    // Made from the screen's context, because a new memory context holds a one-pixel monochrome
    // bitmap and a bitmap compatible with it would be monochrome.
    HBITMAP page = CreateCompatibleBitmap(screen, 850, 1100);
    HGDIOBJ old = SelectObject(dc.m_hDC, page);
    // Marks the context as printing, which CDC::IsPrinting reports to the drawing code.
    dc.m_bPrinting = TRUE;
    CPrintInfo info;
    info.SetMaxPage(0xFFFF);
    view.OnBeginPrinting(&dc, &info);
    int pages = 0;
    // The maximum page is read again on each turn, so a view may set it while printing. The limit
    // of 50 stops the loop after 49 pages if the view never ends the job.
    for (info.m_nCurPage = 1; info.m_nCurPage <= info.GetMaxPage() && info.m_nCurPage < 50; info.m_nCurPage++) {
        // Set anew for each page; the view clears it in OnPrepareDC when nothing is left to print,
        // and that page is not counted.
        info.m_bContinuePrinting = TRUE;
        view.OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting) break;
        view.OnPrint(&dc, &info);
        pages++;
    }
    view.OnEndPrinting(&dc, &info);
    // A bitmap cannot be deleted while it is selected, so the old one goes back first. Detach then
    // takes the handle from the CDC, whose destructor would otherwise delete it again.
    SelectObject(dc.m_hDC, old);
    DeleteDC(dc.Detach());
    DeleteObject(page);
    ReleaseDC(nullptr, screen);
    return pages;
}

TEST_F(ScriptViewTest, PrintingPrintsWhatTheEditorHolds)
{
    make();
    std::wstring module = L"Sub App_Load()\r\n";
    // Three hundred body lines are far more than a page of 1100 pixels holds at a readable size.
    for (int i = 0; i < 300; i++) module += L"\tcount = count + " + std::to_wstring(i) + L"\r\n";
    module += L"End Sub\r\nSub Grid_Click()\r\n\tcount = 0\r\nEnd Sub\r\n";
    ASSERT_TRUE(m_view->SetScriptText(module.c_str(), &m_vbParser));
    ASSERT_TRUE(m_view->GotoProcedure(L"Grid", L"Click", TRUE));
    // The whole module runs over several pages; the one short procedure of event view fits one.
    EXPECT_GT(printPages(*m_view), 1);
    click(IDC_QSVIEW_EVENTVIEW);
    // Confirms that the editor holds just the short procedure, so the page count below measures
    // that and not the module.
    ASSERT_EQ(L"Sub Grid_Click()\r\n\tcount = 0\r\nEnd Sub\r\n\r\n", editText());
    EXPECT_EQ(1, printPages(*m_view));
}

TEST_F(ScriptViewTest, ActivationCallbackSeesActivationThenTheEnd)
{
    make();
    Activation log;
    m_view->SetActivationCallback(&Activation::Callback, reinterpret_cast<INT_PTR>(&log));
    // make() had already activated the view before the callback was set, so the first code seen is
    // a deactivation.
    m_frame->SetActiveView(nullptr);
    m_frame->SetActiveView(m_view);
    // Closed by hand while log is still in scope, because destroying the view writes its last
    // codes there.
    close();
    // Closing may add codes between the activation and the end, so the count is a minimum and the
    // last two are checked from the back.
    ASSERT_GE(log.codes.size(), 4u);
    EXPECT_EQ(QSVA_DEACTIVATE, log.codes[0]);
    EXPECT_EQ(QSVA_ACTIVATE, log.codes[1]);
    EXPECT_EQ(QSVA_DESTROY, log.codes[log.codes.size() - 2]);
    EXPECT_EQ(QSVA_FINALDESTROY, log.codes.back());
}

// The editor's keys for the script's commands, and the commands of those keys reaching the document
// through the view (as the accelerators send them: code 1, no control).
TEST_F(ScriptViewTest, RunKeysInTheEditorReachTheDocument)
{
    make();
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    pump();
    HACCEL table = LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(edit().GetResourceId()));
    // The first call, without a buffer, returns the number of entries; the second fills the
    // vector.
    std::vector<ACCEL> keys(CopyAcceleratorTableW(table, nullptr, 0));
    CopyAcceleratorTableW(table, keys.data(), (int)keys.size());
    // Compares the modifiers exactly, so plain F5 is not mistaken for Ctrl+F5. Other flag bits are
    // masked out, and 0 means that no entry matched.
    const auto commandOf = [&](BYTE modifiers) {
        for (const ACCEL& a : keys)
            if (a.key == VK_F5 && (a.fVirt & (FCONTROL | FSHIFT | FALT)) == modifiers) return (UINT)a.cmd;
        return 0u;
    };
    EXPECT_EQ(60737u, commandOf(FCONTROL));
    EXPECT_EQ(60739u, commandOf(FSHIFT));
    EXPECT_EQ(41055u, commandOf(0));
    // Sent to the editor and not to the view, so the whole route is covered: editor, view,
    // document.
    for (UINT id : {60737u, 60739u, 41055u}) edit().SendMessage(WM_COMMAND, MAKEWPARAM(id, 1), 0);
    EXPECT_EQ((std::vector<UINT>{60737, 60739, 41055}), m_doc->commands);

    // The context menu offers them too, above the editor's own items.
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(edit().GetResourceId()));
    CMenu* popup = menu.GetSubMenu(0);
    edit().PrepareContextMenu(popup);
    std::vector<UINT> ids;
    // The first four places are three commands and a separator, for which GetMenuItemID returns 0.
    for (int i = 0; i < 4; i++) ids.push_back(popup->GetMenuItemID(i));
    EXPECT_EQ((std::vector<UINT>{60737, 41055, 60739, 0}), ids);
    CString text;
    popup->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(L"&Run\tCtrl+F5", std::wstring(text));
}

// The Object and Event lists show their entries in an eight-point font (a cell of eight pixels is
// unreadable in their boxes), in a field that holds a line of it, and drop down on a click and stay
// open while their items are drawn.
TEST_F(ScriptViewTest, ObjectAndEventListsDropDown)
{
    make();
    ASSERT_TRUE(m_view->SetScriptText(kVBModule, &m_vbParser));
    pump();
    m_view->UpdateWindow();
    pump();
    // The object list comes first, then the event list, as the capture names below show.
    for (int id : {28273, 28274}) {
        CWnd* list = m_view->GetDlgItem(id);
        ASSERT_NE(nullptr, list);
        TEXTMETRICW metrics = {};
        {
            CClientDC dc(list);
            CFont* old = dc.SelectObject(list->GetFont());
            dc.GetTextMetrics(&metrics);
            // Eight points in pixels at the screen's resolution: at 96 dots per inch, 8 * 96 / 72
            // rounds to 11.
            EXPECT_GE(metrics.tmHeight, MulDiv(8, dc.GetDeviceCaps(LOGPIXELSY), 72)) << id;
            dc.SelectObject(old);
        }
        // Index -1 asks for the height of the selection field, not of an item in the dropped list.
        EXPECT_GE(list->SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1), metrics.tmHeight) << id;
        CRect r;
        list->GetClientRect(&r);
        list->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
        list->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
        pump();
        // Checked after pumping, so a list that opened and closed again while its items were drawn
        // would fail here.
        EXPECT_TRUE(list->SendMessage(CB_GETDROPPEDSTATE)) << id;
        kvtest::captureWindow(m_frame->m_hWnd, id == 28273 ? L"scriptview-objectlist" : L"scriptview-eventlist");
        // Closes this list before the next one is clicked, so that the click reaches the other
        // list and does not merely dismiss this one.
        list->SendMessage(CB_SHOWDROPDOWN, FALSE);
        pump();
    }
}

} // namespace scriptviewtest
