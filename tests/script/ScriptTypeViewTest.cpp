// The script views with type information and syntax checking in a real frame: the events of the
// test type library's objects (ShapeTypes.idl) in the lists and in a new procedure's header, member
// lists and quick info after an object's name, context help on the library's help file, and a
// procedure whose syntax is wrong refused on leaving it (the real engines' syntax error dialog
// answered with End), with the caret put on the error. Saves build/captures/typeview-*.bmp.
#include "QSScriptSyntaxView.h"
#include "CiMoxelSedEditCtrl.h"

#include "Driver.h"
#include "FramePump.h"
#include "ProfileTestApp.h"
#include "QSEngine.h"
#include "QSJScriptEngine.h"
#include "QSScriptViewBaseIds.h"
#include "QSVBScriptEngine.h"
#include "RchRichEditCtrl.h"
#include "ScriptTestSupport.h"
#include "ShapeTypes_ids.h"
#include "TestObject.h"
#include "WindowCapture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace scripttest;

// The document the view shows: the view keeps the module itself.
class TypeViewDoc : public CDocument {
    DECLARE_DYNCREATE(TypeViewDoc)
};
IMPLEMENT_DYNCREATE(TypeViewDoc, CDocument)

namespace {

kvtest::ProfileTestApp theApp(L"script-view-test");

std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

// The frame that holds the view. It stands in for the program's main window and records what the
// application's help was asked to show.
class ViewFrame : public HeldFrame {
public:
    void WinHelpInternal(DWORD_PTR data, UINT command) override
    {
        CWinApp* app = AfxGetApp();
        m_helpFile = app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : L"";
        m_helpData = data;
        m_helpCommand = command;
        m_helpCalls++;
    }
    CString m_helpFile;
    DWORD_PTR m_helpData = 0;
    UINT m_helpCommand = 0;
    int m_helpCalls = 0;
};

class ScriptViewTest : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        ASSERT_EQ(S_OK, loadOwnTypeLib(&m_lib));
        ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(CLSID_Shape, &m_shapeClass));
        ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(CLSID_Data, &m_dataClass));
        ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(IID_IShape, &m_shapeInfo));
        // A live shape that describes its class (events through its source interface).
        m_shape = std::make_unique<TestObject>(m_shapeInfo, std::vector<ITypeInfo*>{m_shapeClass}, false);
    }
    void TearDown() override
    {
        closeFrame();
        AfxGetApp()->m_pMainWnd = nullptr;
        m_docEngine.reset();
        for (ITypeInfo** p : {&m_shapeClass, &m_dataClass, &m_shapeInfo})
            if (*p) (*p)->Release();
        if (m_lib) m_lib->Release();
        OleTest::TearDown();
    }

    // A syntax view in its frame, with the syntax engine of the language and the objects: "Pen" a
    // live shape (raises events), "Util" a live shape with global members that raises none,
    // "Shapes" the Shape coclass, "Record" the Data coclass (no events).
    CQSScriptSyntaxView& open(bool jscript)
    {
        m_docEngine.reset(jscript ? static_cast<CQSEngine*>(new CQSJScriptEngine)
                                  : static_cast<CQSEngine*>(new CQSVBScriptEngine));
        closeFrame();
        m_doc = new TypeViewDoc;
        m_doc->m_bAutoDelete = FALSE;
        m_frame = new ViewFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CQSScriptSyntaxView);
        context.m_pCurrentDoc = m_doc;
        EXPECT_TRUE(m_frame->Create(nullptr, jscript ? L"script view (JScript)" : L"script view (VBScript)",
                                    WS_OVERLAPPEDWINDOW, CRect(30, 30, 730, 470), nullptr, nullptr, 0, &context));
        AfxGetApp()->m_pMainWnd = m_frame;
        auto* view = static_cast<CQSScriptSyntaxView*>(m_frame->GetDlgItem(AFX_IDW_PANE_FIRST));
        EXPECT_TRUE(view && view->IsKindOf(RUNTIME_CLASS(CQSScriptSyntaxView)));
        m_frame->InitialUpdateFrame(m_doc, TRUE);
        m_frame->ShowWindow(SW_SHOW);
        EXPECT_TRUE(view->AttachEngine(m_docEngine.get()));
        view->ClearObjects(nullptr, nullptr);
        IDispatch* shape = static_cast<IDispatch*>(m_shape->unknown());
        view->AddObjectDispatch(L"Pen", shape, 0);
        view->AddObjectDispatch(L"Util", shape, QSOF_GLOBAL | QSOF_NOEVENTS);
        view->AddObjectTypeInfo(L"Shapes", m_shapeClass, 0, FALSE);
        view->AddObjectTypeInfo(L"Record", m_dataClass, 0, FALSE);
        view->GotoProcedure(nullptr, nullptr, FALSE);
        pump();
        return *view;
    }

    void closeFrame()
    {
        if (m_frame && m_frame->GetSafeHwnd()) {
            m_frame->allowClose = true;
            m_frame->DestroyWindow(); // the frame deletes itself, the view with it
        }
        m_frame = nullptr;
        delete m_doc;
        m_doc = nullptr;
    }

    void pump() { kvtest::pumpThroughFrames(m_frame ? m_frame->m_hWnd : nullptr); }

    // The names of a list's items (owner-drawn: each item's data is its record).
    static std::vector<std::string> listItems(CWnd* list)
    {
        std::vector<std::string> out;
        const int count = (int)list->SendMessage(CB_GETCOUNT);
        for (int i = 0; i < count; i++)
            out.push_back(utf8(reinterpret_cast<QSLISTITEMINFO*>(list->SendMessage(CB_GETITEMDATA, i))->sName));
        return out;
    }

    static std::string editorText(CQSScriptViewBase& view)
    {
        CString text;
        view.GetEditCtrl()->GetWindowText(text);
        return utf8(text);
    }

    // Chooses an item as the user does: the list takes the focus, its selection moves, and it
    // reports the choice to the view.
    void choose(CQSScriptViewBase& view, int listId, const wchar_t* item)
    {
        CWnd* list = view.GetDlgItem(listId);
        ASSERT_TRUE(list);
        list->SetFocus();
        pump();
        const auto names = listItems(list);
        const int index = (int)(std::find(names.begin(), names.end(), utf8(item)) - names.begin());
        ASSERT_LT(index, (int)names.size()) << utf8(item);
        list->SendMessage(CB_SETCURSEL, index);
        view.PostMessage(WM_COMMAND, MAKEWPARAM(listId, CBN_SELENDOK), (LPARAM)list->m_hWnd);
        pump();
    }

    // Runs a step that raises the syntax error dialog, ends it, and answers what the dialog said.
    std::wstring endSyntaxError(const std::function<void()>& step, const wchar_t* capture)
    {
        KvModal::Push(KvModal::answerShow);
        std::wstring message;
        kvtest::Driver driver({
            [&] {
                HWND dlg = kvtest::findDialog(L"Syntax Error");
                if (!dlg) return false;
                message = kvtest::windowText(GetDlgItem(dlg, IDC_QS_ERRORMESSAGE));
                if (capture) kvtest::captureWindow(dlg, capture);
                kvtest::postClick(GetDlgItem(dlg, IDC_QS_END));
                return true;
            },
        });
        step();
        EXPECT_FALSE(driver.timedOut()) << "no syntax error dialog";
        return message;
    }

    ITypeLib* m_lib = nullptr;
    ITypeInfo* m_shapeClass = nullptr;
    ITypeInfo* m_dataClass = nullptr;
    ITypeInfo* m_shapeInfo = nullptr;
    std::unique_ptr<TestObject> m_shape;
    std::unique_ptr<CQSEngine> m_docEngine;
    TypeViewDoc* m_doc = nullptr;
    ViewFrame* m_frame = nullptr;
};

TEST_F(ScriptViewTest, EventsFromTypeInformationGiveListsAndHeadersInBothLanguages)
{
    const struct {
        bool jscript;
        const char* penMoved;    // header of a new Pen.Moved procedure
        const char* shapesMoved; // the same event of the coclass object
    } cases[] = {
        {false, "Sub Pen_Moved(ByVal X, ByVal Y)\r\n\t\r\nEnd Sub\r\n\r\n", "Sub Shapes_Changed(Value, ByVal Kind)"},
        {true, "function Pen::Moved(X, Y) {\r\n\t\r\n}\r\n\r\n", "function Shapes::Changed(Value, Kind) {"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jscript ? "JScript" : "VBScript");
        CQSScriptSyntaxView& view = open(c.jscript);
        // Objects that raise events are listed (live object and coclass); "Util" (flag 32) and
        // "Record" (no source interface) are not.
        auto objects = listItems(view.GetDlgItem(IDC_QSVIEW_OBJECTLIST));
        EXPECT_EQ(objects, (std::vector<std::string>{"(General)", "Pen", "Shapes"}));

        CStringArray events;
        view.GetEventList(L"Pen", events);
        std::vector<std::string> names;
        for (int i = 0; i < (int)events.GetSize(); i++) names.push_back(utf8(events[i]));
        EXPECT_EQ(names, (std::vector<std::string>{"Moved", "Internal", "Changed"}));

        view.SetViewMode(0);
        choose(view, IDC_QSVIEW_OBJECTLIST, L"Pen");
        choose(view, IDC_QSVIEW_EVENTLIST, L"Moved");
        EXPECT_EQ(c.penMoved, editorText(view));
        EXPECT_EQ("Moved", utf8(view.GetSelectedEvent()));
        kvtest::captureWindow(m_frame->m_hWnd, c.jscript ? L"typeview-events-jscript" : L"typeview-events-vbscript");

        // The coclass's event: an argument passed by reference keeps no ByVal.
        CString header;
        view.GetProcedureHeader(header, L"Shapes", L"Changed");
        EXPECT_EQ(c.shapesMoved, utf8(header));
        // An event the object does not describe: no parameters; an unknown object: the base's "???".
        view.GetProcedureHeader(header, L"Pen", L"Resized");
        EXPECT_EQ(c.jscript ? "function Pen::Resized() {" : "Sub Pen_Resized()", utf8(header));
        view.GetProcedureHeader(header, L"Nobody", L"Moved");
        EXPECT_EQ("???", utf8(header));

        closeFrame();
    }
}

TEST_F(ScriptViewTest, MemberListsFollowTheObjectAndItsMemberPath)
{
    CQSScriptSyntaxView& view = open(false);
    auto members = [&](const wchar_t* word, int mode) {
        CQSINLINEITEMINFOArray items;
        view.FillMemberList(word, items, mode);
        std::vector<std::string> out;
        for (int i = 0; i < (int)items.GetSize(); i++) out.push_back(utf8(items[i].sText) + ":" + std::to_string(items[i].nData));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> shapeMembers = {
        "Area:2", "Clear:3", "Clone:3", "Fill:2", "Kind:2", "Move:3", "Name:2", "Parent:2",
        "Picture:2", "Point:2", "Scale:3", "SetKind:3", "Tag:2", "Width:2"};
    // The live object, the same object through a member path (Parent returns IShape), the
    // coclass; Util has no events but is in member lists.
    for (const wchar_t* word : {L"Pen", L"pen.Parent", L"Pen.Parent.Parent", L"Shapes", L"Util"}) {
        SCOPED_TRACE(utf8(word));
        EXPECT_EQ(shapeMembers, members(word, 0));
    }
    EXPECT_EQ((std::vector<std::string>{"Count:2", "Kind:2", "Reset:3", "Shape:2"}), members(L"Record", 0));
    // Unknown objects and members, and a member that returns no object, add nothing.
    for (const wchar_t* word : {L"Nobody", L"Pen.Nothing", L"Pen.Width", L"Pen.Parent.Nothing"}) {
        SCOPED_TRACE(utf8(word));
        EXPECT_TRUE(members(word, 0).empty());
    }
    // Without a word: the objects (mode 0), and for mode 3 the global object's methods after the
    // language's keywords.
    auto objects = members(L"", 0);
    for (const char* name : {"Pen:1", "Util:1", "Shapes:1", "Record:1"})
        EXPECT_NE(objects.end(), std::find(objects.begin(), objects.end(), name)) << name;
    auto globals = members(L"", 3);
    for (const char* name : {"Move:3", "Scale:3", "Dim:3"})
        EXPECT_NE(globals.end(), std::find(globals.begin(), globals.end(), name)) << name;
    EXPECT_EQ(globals.end(), std::find(globals.begin(), globals.end(), "Name:2"));
}

TEST_F(ScriptViewTest, QuickInfoAndContextHelpOfAWord)
{
    CQSScriptSyntaxView& view = open(false);
    auto tip = [&](const wchar_t* qualifier, const wchar_t* word) {
        CString out;
        view.GetQuickInfo(out, qualifier, word);
        return utf8(out);
    };
    // Description, a blank line, then the signature with typed arguments.
    const std::string move = tip(L"Pen", L"Move");
    EXPECT_EQ(0u, move.find("Moves the shape\n\nFunction Move(ByVal X As Long, ByVal Y As Long, ")) << move;
    EXPECT_NE(std::string::npos, move.find("Animate As Variant")) << move;
    EXPECT_EQ("Name of the shape\n\nName As String", tip(L"Pen.Parent", L"Name"));
    // A member of the global object needs no prefix; the global object's own name shows its
    // declaration.
    EXPECT_EQ(tip(L"Pen", L"Move"), tip(L"", L"Move"));
    EXPECT_EQ("Util As Object (Global Members)", tip(L"", L"Util"));
    EXPECT_EQ("Pen As Object", tip(L"", L"Pen"));
    EXPECT_EQ("", tip(L"Pen", L"Nothing"));
    EXPECT_EQ("", tip(L"", L"Nothing"));

    // F1: the application's help opens the type library's help file on the member's topic, and
    // the application keeps its own help file afterwards.
    const LPCWSTR ownHelp = L"korvane.chm";
    AfxGetApp()->m_pszHelpFilePath = ownHelp;
    EXPECT_TRUE(view.ShowContextHelp(L"Pen.Move"));
    EXPECT_EQ(1, m_frame->m_helpCalls);
    EXPECT_NE(-1, m_frame->m_helpFile.Find(L"shapes.chm")) << utf8(m_frame->m_helpFile);
    EXPECT_EQ(120u, m_frame->m_helpData);
    EXPECT_EQ((UINT)HELP_CONTEXT, m_frame->m_helpCommand);
    EXPECT_EQ(ownHelp, AfxGetApp()->m_pszHelpFilePath);
    // The object itself: the type's topic.
    EXPECT_TRUE(view.ShowContextHelp(L"Shapes"));
    EXPECT_EQ(7u, m_frame->m_helpData);
    // A property's topic through a member path, and a word nobody knows.
    EXPECT_TRUE(view.ShowContextHelp(L"Pen.Parent.Name"));
    EXPECT_EQ(101u, m_frame->m_helpData);
    EXPECT_FALSE(view.ShowContextHelp(L"Nothing"));
    EXPECT_FALSE(view.ShowContextHelp(L"Pen.Nothing"));
    EXPECT_EQ(3, m_frame->m_helpCalls);
    AfxGetApp()->m_pszHelpFilePath = nullptr;
}

TEST_F(ScriptViewTest, WrongSyntaxKeepsTheProcedureAndPutsTheCaretOnTheError)
{
    const struct {
        bool jscript;
        const wchar_t* good; // body of Pen.Moved that compiles
        const wchar_t* bad;  // body with an error on its second line
        int errorColumn;
    } cases[] = {
        {false, L"\tX = Y + 1", L"\tX = 1\r\n\tY = = 2", 5},
        // The JScript engine here places an error inside a function body at the parameter list's
        // closing parenthesis, except a missing parenthesis itself.
        {true, L"\tvar z = X + Y;", L"\tvar z = 1;\r\n\tif (z {}", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jscript ? "JScript" : "VBScript");
        CQSScriptSyntaxView& view = open(c.jscript);
        // Full-module view with code before the checked procedure, so that the error line counts
        // from its header line.
        ASSERT_TRUE(view.SetProcedureCode(nullptr, nullptr, c.jscript ? L"// first\r\n// second" : L"' first\r\n' second",
                                          nullptr, 0, FALSE));
        ASSERT_TRUE(view.SetProcedureCode(L"Pen", L"Moved", c.good, nullptr, 0, FALSE));
        choose(view, IDC_QSVIEW_OBJECTLIST, L"Pen");
        choose(view, IDC_QSVIEW_EVENTLIST, L"Moved");
        EXPECT_TRUE(view.CheckCurrentSyntax()) << "a good procedure passes";

        // Choosing another event with the procedure wrong: the dialog, then back on the error.
        ASSERT_TRUE(view.SetProcedureCode(L"Pen", L"Moved", c.bad, nullptr, 0, FALSE));
        view.GotoProcedure(L"Pen", L"Moved", TRUE);
        pump();
        const std::wstring message =
            endSyntaxError([&] { choose(view, IDC_QSVIEW_EVENTLIST, L"Changed"); },
                           c.jscript ? L"typeview-syntax-error-jscript" : L"typeview-syntax-error-vbscript");
        EXPECT_EQ(2, view.GetErrorLine()) << "the second body line, counted from the header";
        EXPECT_EQ("Moved", utf8(view.GetSelectedEvent()));
        CiMoxelSedEditCtrl* edit = view.GetEditCtrl();
        const CString module = view.GetScriptText();
        const int header = module.Find(c.jscript ? L"function Pen::Moved" : L"Sub Pen_Moved");
        ASSERT_GE(header, 0);
        int start = -1, end = -1;
        edit->GetSel(start, end);
        EXPECT_EQ(start, end);
        EXPECT_EQ(edit->LineFromChar(header) + 2, edit->LineFromChar(end)) << CW2A(message.c_str()).operator LPSTR();
        EXPECT_EQ(view.GetErrorColumn(), end - edit->LineIndex(edit->LineFromChar(end)));
        EXPECT_EQ(c.errorColumn, view.GetErrorColumn());
        kvtest::captureWindow(m_frame->m_hWnd, c.jscript ? L"typeview-error-caret-jscript" : L"typeview-error-caret-vbscript");

        // "Close Script View" is refused too: the frame is not asked to close.
        endSyntaxError([&] { view.SendMessage(WM_COMMAND, IDC_QSVIEW_CLOSE); pump(); }, nullptr);
        EXPECT_EQ(0, m_frame->closes);

        // Mended, the choice goes through.
        ASSERT_TRUE(view.SetProcedureCode(L"Pen", L"Moved", c.good, nullptr, 0, FALSE));
        choose(view, IDC_QSVIEW_EVENTLIST, L"Changed");
        EXPECT_EQ("Changed", utf8(view.GetSelectedEvent()));
        view.SendMessage(WM_COMMAND, IDC_QSVIEW_CLOSE);
        pump();
        EXPECT_EQ(1, m_frame->closes);
        closeFrame();
    }
}

// What the user typed is checked from the editor, before it is written back into the module.
TEST_F(ScriptViewTest, TypedErrorIsCheckedFromTheEditorInEventView)
{
    CQSScriptSyntaxView& view = open(false);
    view.SetViewMode(0);
    choose(view, IDC_QSVIEW_OBJECTLIST, L"Pen");
    choose(view, IDC_QSVIEW_EVENTLIST, L"Moved");
    CiMoxelSedEditCtrl* edit = view.GetEditCtrl();
    edit->SetFocus();
    for (wchar_t ch : std::wstring(L"X = = 1")) edit->PostMessage(WM_CHAR, ch, 1);
    pump();
    ASSERT_EQ("Sub Pen_Moved(ByVal X, ByVal Y)\r\n\tX = = 1\r\nEnd Sub\r\n\r\n", editorText(view));

    endSyntaxError([&] { choose(view, IDC_QSVIEW_EVENTLIST, L"Changed"); }, nullptr);
    EXPECT_EQ("Moved", utf8(view.GetSelectedEvent()));
    EXPECT_EQ("Sub Pen_Moved(ByVal X, ByVal Y)\r\n\tX = = 1\r\nEnd Sub\r\n\r\n", editorText(view));
    int start = -1, end = -1;
    edit->GetSel(start, end);
    EXPECT_EQ(1, edit->LineFromChar(end));
    EXPECT_EQ(5, end - edit->LineIndex(1));
    EXPECT_EQ(1, view.GetErrorLine());
    kvtest::captureWindow(m_frame->m_hWnd, L"typeview-typed-error");
}

TEST_F(ScriptViewTest, EngineClassesThatCannotCheckLeaveNoSyntaxEngine)
{
    CQSScriptSyntaxView& view = open(false);
    ASSERT_NE(nullptr, view.GetSyntaxEngine());
    EXPECT_NE(nullptr, view.GetFormatter()) << "the engine's formatter";
    EXPECT_FALSE(view.SetEngineClass(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_EQ(nullptr, view.GetSyntaxEngine());
    EXPECT_EQ(nullptr, view.GetFormatter()) << "nothing borrowed from the engine that went";
    // The base engine has no language: it cannot be created.
    EXPECT_FALSE(view.SetEngineClass(RUNTIME_CLASS(CQSEngine)));
    EXPECT_EQ(nullptr, view.GetSyntaxEngine());
    // Without an engine every check passes and the editor colours by itself.
    ASSERT_TRUE(view.SetProcedureCode(L"Pen", L"Moved", L"\tX = = 1", nullptr, 0, FALSE));
    EXPECT_TRUE(view.CheckSyntax(L"Pen", L"Moved"));
    SOURCE_TEXT_ATTR attributes[8] = {};
    EXPECT_FALSE(view.GetTextAttributes(L"X = 1", 5, attributes));
    EXPECT_TRUE(view.AttachEngine(nullptr));
    EXPECT_TRUE(view.AttachEngine(m_docEngine.get()));
    EXPECT_TRUE(view.GetSyntaxEngine() && view.GetSyntaxEngine()->IsKindOf(RUNTIME_CLASS(CQSVBScriptEngine)));
}

} // namespace

