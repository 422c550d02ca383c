// The application's script edit control in real windows: member lists and quick info from the
// named items' type information (ShapeTypes.idl objects) and the language's words, the shortcut
// expansion in both languages (the JScript "Docs" loop run by the real JScript engine over a
// collection), the hosting dialog's commands, the insert commands, the context menu, typing a dot
// with the list open, and the formula dialog of the core library over the real control.
#include "CiMoxelScriptEditCtrlEx.h"
#include "CiMoxelScriptEditCtrlIds.h"
#include "CiMoxelScriptEditShell.h"
#include "CiMoxelScriptEditDlg.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelState.h"
#include "MoxelGridRes.h"
#include "ScriptTestSupport.h"
#include "ShapeTypes_ids.h"
#include "TestObject.h"
#include "WindowCapture.h"
#include "Driver.h"

#include <activscp.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace scripttest;

namespace {

std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

// The application engine the shell would make: VBScript with "App" (events), "Shape" (global
// members, no events) and "WScript" named items, all the same shape object.
struct AppEngine {
    static inline CQSEngine* engine = nullptr;
    static CQSEngine* get() { return engine; }
};

// The active grid's current cell as the shell would answer it.
struct CurrentCell {
    static inline bool active = false;
    static bool get(CString& label, int& row)
    {
        if (!active) return false;
        label = L"Qty \"net\"";
        row = 2;
        return true;
    }
};

class ScriptEditCtrlTest : public OleTest {
protected:
    void SetUp() override
    {
        OleTest::SetUp();
        ASSERT_EQ(S_OK, loadOwnTypeLib(&m_lib));
        ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(CLSID_Shape, &m_coclass));
        ASSERT_EQ(S_OK, m_lib->GetTypeInfoOfGuid(IID_IShape, &m_dispatchInfo));
        m_object = std::make_unique<TestObject>(m_dispatchInfo, std::vector<ITypeInfo*>{m_coclass}, false);
        m_engine = std::make_unique<CiMoxelScriptEngine>(TRUE, nullptr, FALSE);
        IUnknown* unknown = static_cast<IDispatch*>(m_object.get());
        m_engine->AddNamedItem(L"App", unknown, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE, FALSE, TRUE);
        m_engine->AddNamedItem(L"Shape", unknown, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS, FALSE, TRUE);
        m_engine->AddNamedItem(L"WScript", unknown, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        AppEngine::engine = m_engine.get();
        CiMoxelScriptEditShell::m_pfnGetAppEngine = &AppEngine::get;
        CiMoxelScriptEditShell::m_pfnGetCurrentCell = &CurrentCell::get;
        CurrentCell::active = false;
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, L"script edit control", WS_OVERLAPPEDWINDOW, 40, 40, 560, 300,
                                      nullptr, nullptr));
        m_parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_ctrl.reset();
        if (m_parent.GetSafeHwnd()) m_parent.DestroyWindow();
        CiMoxelScriptEditShell::m_pfnGetAppEngine = nullptr;
        CiMoxelScriptEditShell::m_pfnGetCurrentCell = nullptr;
        CiMoxelScriptEditShell::m_bJavaScript = false;
        AppEngine::engine = nullptr;
        m_engine.reset();
        for (ITypeInfo** p : {&m_coclass, &m_dispatchInfo})
            if (*p) (*p)->Release();
        if (m_lib) m_lib->Release();
        OleTest::TearDown();
    }

    // A control of the language, made as the formula dialog makes it: by run-time class name, then
    // a window and command 41029.
    CiMoxelScriptEditCtrlEx& make(bool jscript)
    {
        m_ctrl.reset();
        CiMoxelScriptEditShell::m_bJavaScript = jscript;
        CObject* made = CRuntimeClass::CreateObject(L"CiMoxelScriptEditCtrlEx");
        CiMoxelScriptEditShell::m_bJavaScript = false;
        EXPECT_TRUE(made && made->IsKindOf(RUNTIME_CLASS(CiMoxelScriptEditCtrlEx)));
        m_ctrl.reset(static_cast<CiMoxelScriptEditCtrlEx*>(made));
        RECT rc;
        m_parent.GetClientRect(&rc);
        EXPECT_TRUE(m_ctrl->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, rc, &m_parent, 77));
        m_ctrl->SendMessage(WM_COMMAND, ID_SCRIPTEDIT_INIT, 0);
        SetForegroundWindow(m_parent.m_hWnd);
        m_ctrl->SetFocus();
        kvtest::pumpMessages(30);
        return *m_ctrl;
    }

    std::wstring text() const
    {
        CString s;
        m_ctrl->GetWindowText(s);
        return std::wstring(s);
    }

    // "name:kind" of every entry, in the order given.
    static std::vector<std::string> entries(const CQSINLINEITEMINFOArray& items)
    {
        std::vector<std::string> out;
        for (int i = 0; i < (int)items.GetSize(); i++) out.push_back(utf8(items[i].sText) + ":" + std::to_string(items[i].nData));
        return out;
    }
    static bool has(const std::vector<std::string>& all, const std::string& one)
    {
        return std::find(all.begin(), all.end(), one) != all.end();
    }

    ITypeLib* m_lib = nullptr;
    ITypeInfo* m_coclass = nullptr;
    ITypeInfo* m_dispatchInfo = nullptr;
    std::unique_ptr<TestObject> m_object;
    std::unique_ptr<CiMoxelScriptEngine> m_engine;
    CWnd m_parent;
    std::unique_ptr<CiMoxelScriptEditCtrlEx> m_ctrl;
};

TEST_F(ScriptEditCtrlTest, ShortcutLinesExpandInBothLanguages)
{
    const struct {
        bool jscript;
        bool appJScript; // the application's language setting
        const wchar_t* line;
        const wchar_t* expanded; // null: not a shortcut, the line stays
    } cases[] = {
        {false, false, L"open plan", L"App.Documents.Open \"plan.kvg\""},
        {false, false, L"OPEN plan", L"App.Documents.Open \"plan.kvg\""},
        {false, false, L"open \"plan\"", L"App.Documents.Open \"plan\""},
        {false, false, L"open plan.kvg", L"App.Documents.Open \"plan.kvg.kvg\""},
        {false, false, L"rows Grid.Cell(nRow, 1) = 0", L"For nRow=1 to Grid.NumRows: Grid.Cell(nRow, 1) = 0: Next"},
        {true, false, L"rows x += 1", L"for (nRow=1; nRow<=Grid.NumRows; nRow++) x += 1;"},
        {false, false, L"quit", L"App.Quit"},
        {true, false, L"quit", L"App.Quit()"},
        {false, false, L"use plan next", L"App.Documents.Use \"plan\" next"},
        {true, false, L"run test", L"App.Documents.Open \"test.qvb\", \" JavaScript \", True, True"},
        {false, true, L"run test", L"App.Documents.Open \"test.qvj\", \" Basic \", True, True"},
        {false, false, L"select plan", L"App.Documents(\"plan\").Activate"},
        {false, false, L"cd C:\\work", L"App.DefaultFilePath = \"C:\\work\""},
        // A JScript literal escapes the backslashes of a path; VBScript doubles quotes.
        {true, false, L"cd C:\\work", L"App.DefaultFilePath = \"C:\\\\work\""},
        {false, false, L"cd a\"b", L"App.DefaultFilePath = \"a\"\"b\""},
        {false, false, L"? 100%s", L"App.StatusBar = 100%s"},
        {false, false, L"copy Grid.Cell(1, 1)", L"App.Utility.Clipboard = Grid.Cell(1, 1)"},
        {false, false, L"paste x", L"x = App.Utility.Clipboard"},
        {false, false, L"save", L"App.ActiveDocument.Save"},
        {false, false, L"docs x = 1",  L"For Each doc In App.Documents: x = 1: Next"},
        {true, false, L"docs x = 1",
         L"for (var docs = new Enumerator(App.Documents); !docs.atEnd(); docs.moveNext()) { doc = docs.item(); x = 1; }"},
        {false, false, L"openplan", nullptr},
        {false, false, L"Grid.Cell(1, 1) = 2", nullptr},
        {false, false, L" open plan", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.line) + (c.jscript ? " (JScript)" : " (VBScript)"));
        CiMoxelScriptEditCtrlEx& ctrl = make(c.jscript);
        CiMoxelScriptEditShell::m_bJavaScript = c.appJScript;
        CString line = c.line;
        bool cancelled = true;
        EXPECT_EQ(c.expanded != nullptr, ctrl.ExpandConsoleShortcut(line, &cancelled));
        CiMoxelScriptEditShell::m_bJavaScript = false;
        EXPECT_EQ(utf8(c.expanded ? c.expanded : c.line), utf8(line));
        EXPECT_FALSE(cancelled);
    }
}

TEST_F(ScriptEditCtrlTest, AskedFileNameCancelledKeepsTheQuestionMark)
{
    CiMoxelScriptEditCtrlEx& ctrl = make(false);
    KvModal::Push(IDCANCEL);
    CString line = L"open ?";
    bool cancelled = false;
    EXPECT_TRUE(ctrl.ExpandConsoleShortcut(line, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ("App.Documents.Open \"?.kvg\"", utf8(line));
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(CString(L"CFileDialog"), KvModal::GetRecord(0).text);
}

// An object on the test's stack that scripts reach by late binding only: no type information, no
// names unless a subclass knows some, references counted but never the reason to delete it.
class UntypedDispatch : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = (riid == IID_IUnknown || riid == IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

    ULONG m_refs = 1;
};

// A collection as automation gives it: no members of its own, only _NewEnum over its items.
class Collection : public UntypedDispatch {
public:
    explicit Collection(std::vector<std::wstring> items) : m_items(std::move(items)) {}
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id != DISPID_NEWENUM || !result) return DISP_E_MEMBERNOTFOUND;
        auto* e = new Enum(m_items);
        V_VT(result) = VT_UNKNOWN;
        V_UNKNOWN(result) = e;
        return S_OK;
    }

private:
    class Enum final : public IEnumVARIANT {
    public:
        explicit Enum(const std::vector<std::wstring>& items) : m_items(items) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            *ppv = (riid == IID_IUnknown || riid == IID_IEnumVARIANT) ? static_cast<IEnumVARIANT*>(this) : nullptr;
            if (!*ppv) return E_NOINTERFACE;
            AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
        STDMETHODIMP_(ULONG) Release() override
        {
            const ULONG left = --m_refs;
            if (!left) delete this;
            return left;
        }
        STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override
        {
            ULONG n = 0;
            for (; n < count && m_at < m_items.size(); n++, m_at++) {
                V_VT(&out[n]) = VT_BSTR;
                V_BSTR(&out[n]) = SysAllocString(m_items[m_at].c_str());
            }
            if (fetched) *fetched = n;
            return n == count ? S_OK : S_FALSE;
        }
        STDMETHODIMP Skip(ULONG count) override
        {
            m_at += count;
            return m_at <= m_items.size() ? S_OK : S_FALSE;
        }
        STDMETHODIMP Reset() override
        {
            m_at = 0;
            return S_OK;
        }
        STDMETHODIMP Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

    private:
        ULONG m_refs = 1;
        std::vector<std::wstring> m_items;
        size_t m_at = 0;
    };
    std::vector<std::wstring> m_items;
};

// "App" whose only member is its Documents collection.
class DocsApp : public UntypedDispatch {
public:
    explicit DocsApp(IDispatch* documents) : m_documents(documents) {}
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1 || _wcsicmp(names[0], L"Documents") != 0) return DISP_E_UNKNOWNNAME;
        ids[0] = 1;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id != 1 || !result) return DISP_E_MEMBERNOTFOUND;
        m_documents->AddRef();
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = m_documents;
        return S_OK;
    }

private:
    IDispatch* m_documents;
};

// The "docs" statement runs over every document of the collection in both languages, through the
// real engines (a for...in loop would not visit an automation collection's items in JScript).
TEST_F(ScriptEditCtrlTest, DocsShortcutVisitsEveryDocumentInBothLanguages)
{
    Collection documents({L"plan", L"site", L"roof"});
    DocsApp app(&documents);
    for (bool jscript : {false, true}) {
        SCOPED_TRACE(jscript ? "JScript" : "VBScript");
        CiMoxelScriptEditCtrlEx& ctrl = make(jscript);
        CString line = jscript ? L"docs names = names + doc + \";\"" : L"docs names = names & doc & \";\"";
        ASSERT_TRUE(ctrl.ExpandConsoleShortcut(line));
        CiMoxelScriptEngine engine(TRUE, nullptr, jscript);
        engine.AddNamedItem(L"App", static_cast<IUnknown*>(&app), SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
        const CString code = CString(jscript ? L"var names = \"\";\r\n" : L"Dim names\r\nnames = \"\"\r\n") + line;
        ASSERT_EQ(S_OK, engine.AddScriptText(code, nullptr, nullptr, TRUE)) << utf8(code);
        ASSERT_EQ(S_OK, engine.Run(FALSE)) << utf8(engine.m_sLastErrorDescription);
        VARIANT result;
        ASSERT_EQ(S_OK, engine.Evaluate(L"names", &result)) << utf8(engine.m_sLastErrorDescription);
        ASSERT_EQ(VT_BSTR, V_VT(&result));
        EXPECT_EQ(L"plan;site;roof;", std::wstring(V_BSTR(&result)));
        VariantClear(&result);
    }
}

TEST_F(ScriptEditCtrlTest, MemberListsComeFromNamedItemsAndWordTables)
{
    for (bool jscript : {false, true}) {
        SCOPED_TRACE(jscript ? "JScript" : "VBScript");
        CiMoxelScriptEditCtrlEx& ctrl = make(jscript);
        CQSINLINEITEMINFOArray items;
        // Objects: every named item with an object; the script host's item by the language's name.
        ctrl.FillMemberList(L"", items, 0);
        std::vector<std::string> objects = entries(items);
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ((std::vector<std::string>{"App:1", "Shape:1", jscript ? "WSH:1" : "WScript:1"}), objects);

        // An object's properties before its methods; the hidden-name and restricted ones are left out.
        items.RemoveAll();
        ctrl.FillMemberList(L"app", items, 0);
        const std::vector<std::string> members = entries(items);
        ASSERT_FALSE(members.empty());
        const auto firstMethod = std::find_if(members.begin(), members.end(),
                                              [](const std::string& s) { return s.back() == '3'; });
        EXPECT_TRUE(std::all_of(members.begin(), firstMethod, [](const std::string& s) { return s.back() == '2'; }));
        EXPECT_TRUE(std::all_of(firstMethod, members.end(), [](const std::string& s) { return s.back() == '3'; }));
        EXPECT_TRUE(has(members, "Name:2") && has(members, "Parent:2") && has(members, "Move:3"));
        EXPECT_FALSE(has(members, "_Private:3") || has(members, "Handle:2"));

        // A member path leads to the type its last member returns; the list type does not matter.
        items.RemoveAll();
        ctrl.FillMemberList(L"App.Parent.Clone", items, 5);
        const std::vector<std::string> walked = entries(items);
        EXPECT_TRUE(has(walked, "Area:2") && has(walked, "Scale:3"));
        for (const wchar_t* nothing : {L"Nobody", L"App.NoSuchMember", L"App.Area", L".App"}) {
            items.RemoveAll();
            ctrl.FillMemberList(nothing, items, 0);
            EXPECT_EQ(0, (int)items.GetSize()) << utf8(nothing);
        }

        // The shortcut words in table order.
        items.RemoveAll();
        ctrl.FillMemberList(L"", items, 7);
        ASSERT_EQ(16, (int)items.GetSize());
        EXPECT_EQ("?:0", entries(items).front());
        EXPECT_EQ("Quit:0", entries(items).back());

        // Functions: the language's and the global object's methods.
        items.RemoveAll();
        ctrl.FillMemberList(L"", items, 3);
        const std::vector<std::string> functions = entries(items);
        EXPECT_TRUE(has(functions, "Move:3") && has(functions, "Clear:3"));
        EXPECT_TRUE(has(functions, jscript ? "Array:3" : "MsgBox:3"));
        EXPECT_FALSE(has(functions, "Name:2")) << "no properties among functions";

        // Keywords, constants and operators in the formatter's letter case.
        const struct {
            int type;
            const char* word;
        } words[] = {{5, jscript ? "while:0" : "While:0"}, {4, jscript ? "undefined:0" : "Nothing:0"},
                     {6, jscript ? "typeof:0" : "Mod:0"}};
        for (const auto& w : words) {
            items.RemoveAll();
            ctrl.FillMemberList(L"", items, w.type);
            EXPECT_TRUE(has(entries(items), w.word)) << w.type << " " << w.word;
        }
    }
}

TEST_F(ScriptEditCtrlTest, QuickInfoFromTypeInformationFormatterAndShortcuts)
{
    for (bool jscript : {false, true}) {
        SCOPED_TRACE(jscript ? "JScript" : "VBScript");
        CiMoxelScriptEditCtrlEx& ctrl = make(jscript);
        CString tip;
        // Before the first list the cache is empty: no object answers.
        ctrl.GetQuickInfo(tip, L"App", L"Move");
        EXPECT_TRUE(tip.IsEmpty());
        CQSINLINEITEMINFOArray items;
        ctrl.FillMemberList(L"", items, 0);

        ctrl.GetQuickInfo(tip, L"App", L"move");
        EXPECT_EQ(0, tip.Find(L"Moves the shape\n\n")) << utf8(tip);
        EXPECT_GE(tip.Find(L"Move("), 0) << utf8(tip);
        EXPECT_GE(tip.Find(L"Animate"), 0) << utf8(tip);
        ctrl.GetQuickInfo(tip, L"App.Parent", L"Name");
        EXPECT_EQ(0, tip.Find(L"Name of the shape\n\n")) << utf8(tip);
        // The global object's members answer without a qualifier.
        ctrl.GetQuickInfo(tip, L"", L"Clear");
        EXPECT_GE(tip.Find(L"Clear"), 0) << utf8(tip);
        ctrl.GetQuickInfo(tip, L"", L"app");
        EXPECT_GE(tip.Find(L"App"), 0) << utf8(tip);
        EXPECT_LT(tip.Find(L"Global Members"), 0) << utf8(tip);
        // A shortcut word no object or formatter knows: its row's text in the control's language.
        ctrl.GetQuickInfo(tip, L"", L"Docs");
        EXPECT_EQ(utf8(jscript ? ctrl.GetShortcutTable()[5].pszJScript : ctrl.GetShortcutTable()[5].pszVBScript), utf8(tip));
        ctrl.GetQuickInfo(tip, L"Nobody", L"Move");
        EXPECT_TRUE(tip.IsEmpty()) << utf8(tip);
    }
}

// The cache holds the engine's objects until it is emptied, whatever the margin did before.
TEST_F(ScriptEditCtrlTest, NamedItemCacheLetsGoOfTheObjectsWhenReset)
{
    CiMoxelScriptEditCtrlEx& ctrl = make(false);
    const ULONG before = m_object->m_refs;
    CQSINLINEITEMINFOArray items;
    ctrl.FillMemberList(L"", items, 0);
    EXPECT_EQ(3, ctrl.GetCachedObjectCount());
    EXPECT_EQ(before + 3, m_object->m_refs);
    EXPECT_FALSE(ctrl.IsMarginShown()) << "a console's margin is hidden";
    ctrl.ResetNamedItemCache();
    EXPECT_EQ(0, ctrl.GetCachedObjectCount());
    EXPECT_EQ(before, m_object->m_refs);
    // The next list fills it again.
    ctrl.FillMemberList(L"", items, 0);
    EXPECT_EQ(before + 3, m_object->m_refs);
    m_ctrl.reset();
    EXPECT_EQ(before, m_object->m_refs) << "the destructor lets go of them too";
}

TEST_F(ScriptEditCtrlTest, DialogCallsSetMarginsAndExchangeLineMarks)
{
    CiMoxelScriptEditCtrlEx& ctrl = make(false);
    EXPECT_NE(nullptr, ctrl.GetFormatter()) << "41029 made the formatter";
    EXPECT_TRUE(ctrl.AreBreakpointsEnabled());
    ctrl.SetWindowText(L"Function F()\r\nF = 1\r\nEnd Function");
    // The formula dialog reaches the editor it makes by name through this interface alone.
    std::unique_ptr<CObject> byName(CRuntimeClass::CreateObject(L"CiMoxelScriptEditCtrlEx"));
    EXPECT_NE(nullptr, dynamic_cast<CiMoxelScriptEditTarget*>(byName.get()));
    CiMoxelScriptEditTarget& dialogSide = ctrl;
    dialogSide.SetDialogReadOnlyMargins(14, 12);
    int head = -1, tail = -1;
    ctrl.GetReadOnlyMargins(head, tail);
    EXPECT_EQ(14, head);
    EXPECT_EQ(12, tail);

    CQSLINEFLAGSArray in;
    in.Add(QSLINEFLAGS{1, 14, QSLF_BREAKPOINT | QSLF_BOOKMARK});
    dialogSide.SetDialogLineFlags(in);
    EXPECT_TRUE(ctrl.IsBreakpoint(1));
    EXPECT_TRUE(ctrl.IsBookmark(1));
    CQSLINEFLAGSArray out;
    dialogSide.GetDialogLineFlags(&out);
    ASSERT_EQ(1, (int)out.GetSize());
    EXPECT_EQ(1, out[0].nLine);
    EXPECT_EQ(QSLF_BREAKPOINT | QSLF_BOOKMARK, (int)out[0].nFlags);

    // Typing into the read-only first line is refused; in the body it is taken.
    ctrl.SetSel(2, 2);
    ctrl.PostMessage(WM_CHAR, L'x', 1);
    kvtest::pumpMessages(30);
    ctrl.SetSel(19, 19);
    ctrl.PostMessage(WM_CHAR, L'2', 1);
    kvtest::pumpMessages(30);
    EXPECT_EQ(L"Function F()\r\nF = 12\r\nEnd Function", text());
    kvtest::captureWindow(m_parent.m_hWnd, L"scripteditctrl-margins");
}

TEST_F(ScriptEditCtrlTest, InsertCommandsAndReplaceLine)
{
    CiMoxelScriptEditCtrlEx& ctrl = make(true);
    ctrl.SetWindowText(L"x = ;");
    ctrl.SetSel(4, 4);
    ctrl.SendMessage(WM_COMMAND, ID_SCRIPTEDIT_INSERT_CELL, 0);
    EXPECT_EQ(L"x = Grid.Cell(-1, -1);", text()) << "no active grid";
    CurrentCell::active = true;
    ctrl.SetSel(4, 21);
    ctrl.SendMessage(WM_COMMAND, ID_SCRIPTEDIT_INSERT_CELL, 0);
    EXPECT_EQ(L"x = Grid.Cell(\"Qty \\\"net\\\"\", 3);", text());
    CHARRANGE sel;
    ctrl.GetSelRange(sel);
    EXPECT_EQ(sel.cpMin, sel.cpMax);
    EXPECT_EQ((LONG)text().size() - 1, sel.cpMin) << "the caret after the inserted text";

    // A cancelled file dialog inserts nothing.
    KvModal::Push(IDCANCEL);
    ctrl.SendMessage(WM_COMMAND, ID_SCRIPTEDIT_INSERT_FILENAME, 0);
    EXPECT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(L"x = Grid.Cell(\"Qty \\\"net\\\"\", 3);", text());

    // A read-only control refuses every insertion.
    ctrl.SetReadOnly(TRUE);
    ctrl.SendMessage(WM_COMMAND, ID_SCRIPTEDIT_INSERT_CELL, 0);
    EXPECT_EQ(L"x = Grid.Cell(\"Qty \\\"net\\\"\", 3);", text());
    ctrl.SetReadOnly(FALSE);

    ctrl.SetWindowText(L"a = 1\r\nb = 2\r\nc = 3");
    const DWORD mask = ctrl.GetEventMask();
    ctrl.ReplaceLine(L"bb = 22", 1);
    EXPECT_EQ(L"a = 1\r\nbb = 22\r\nc = 3", text());
    EXPECT_EQ(mask, ctrl.GetEventMask());
    ctrl.ReplaceLine(L"", 2);
    ctrl.GetSelRange(sel);
    EXPECT_EQ(16, sel.cpMin);
    EXPECT_EQ(21, sel.cpMax) << "an empty text only selects the line";
}

// Picks the popup menu once it shows: notes its items, saves its picture, closes it.
struct MenuProbe {
    static inline std::vector<UINT> items;
    static inline std::vector<std::wstring> submenus;
    static inline UINT_PTR timer = 0;
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        HWND menuWnd = nullptr;
        while ((menuWnd = FindWindowExW(nullptr, menuWnd, L"#32768", nullptr)) && !IsWindowVisible(menuWnd)) {
        }
        if (!menuWnd) return;
        KillTimer(nullptr, timer);
        HMENU menu = (HMENU)SendMessageW(menuWnd, MN_GETHMENU, 0, 0);
        for (int i = 0; menu && i < GetMenuItemCount(menu); i++) {
            items.push_back(GetMenuItemID(menu, i));
            if (HMENU sub = GetSubMenu(menu, i)) {
                wchar_t name[64] = {};
                GetMenuStringW(menu, (UINT)i, name, 64, MF_BYPOSITION);
                submenus.push_back(name);
                for (int j = 0; j < GetMenuItemCount(sub); j++) items.push_back(GetMenuItemID(sub, j));
            }
        }
        kvtest::captureWindow(menuWnd, L"scripteditctrl-context-menu");
        EndMenu();
    }
};

TEST_F(ScriptEditCtrlTest, ContextMenuAtTheRightClick)
{
    CiMoxelScriptEditCtrlEx& ctrl = make(false);
    ctrl.SetWindowText(L"App.Move 1, 2");
    MenuProbe::items.clear();
    MenuProbe::submenus.clear();
    MenuProbe::timer = SetTimer(nullptr, 0, 150, &MenuProbe::onTimer);
    // Without the focus and a selection, the right click first places the caret.
    m_parent.SetFocus();
    const POINT pt = ctrl.PosFromChar(4);
    ctrl.PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x + 1, pt.y + 3));
    ctrl.PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x + 1, pt.y + 3));
    kvtest::pumpMessages(800);
    KillTimer(nullptr, MenuProbe::timer);
    EXPECT_EQ((std::vector<std::wstring>{L"Language", L"&Shorthand"}), MenuProbe::submenus);
    for (UINT id : {57634u, 41049u, 60717u, 60719u, 60727u, 41009u, 41057u, 60708u, 60705u})
        EXPECT_NE(MenuProbe::items.end(), std::find(MenuProbe::items.begin(), MenuProbe::items.end(), id)) << id;
    CHARRANGE sel;
    ctrl.GetSelRange(sel);
    EXPECT_EQ(4, sel.cpMin) << "the right click placed the caret";

    // During start-up the context-menu message shows nothing.
    MenuProbe::items.clear();
    CiMoxelState::m_fState |= CiMoxelState::eStateStartup;
    MenuProbe::timer = SetTimer(nullptr, 0, 150, &MenuProbe::onTimer);
    ctrl.PostMessage(WM_CONTEXTMENU, (WPARAM)ctrl.m_hWnd, MAKELPARAM(-1, -1));
    kvtest::pumpMessages(500);
    KillTimer(nullptr, MenuProbe::timer);
    CiMoxelState::m_fState &= ~CiMoxelState::eStateStartup;
    EXPECT_TRUE(MenuProbe::items.empty());
}

// Typing "App." opens App's members; a property entry and a dot complete it and list the members
// of what it returns; a method entry and a dot keep the list open in JScript and close it in VBScript.
TEST_F(ScriptEditCtrlTest, TypedDotsOpenAndFollowMemberLists)
{
    for (bool jscript : {false, true}) {
        SCOPED_TRACE(jscript ? "JScript" : "VBScript");
        CiMoxelScriptEditCtrlEx& ctrl = make(jscript);
        auto type = [&](const std::wstring& s) {
            for (wchar_t c : s) ctrl.PostMessage(WM_CHAR, c, 1);
            kvtest::pumpMessages(60);
        };
        type(L"App.");
        ASSERT_TRUE(ctrl.IsListVisible());
        EXPECT_GE(ctrl.FindListItem(L"Parent"), 0);
        type(L"Pare");
        EXPECT_EQ(ctrl.FindListItem(L"Parent"), ctrl.GetMemberList().GetCurSel());
        if (!jscript) {
            // The list is a popup of its own above the control: both pictures.
            kvtest::captureWindow(m_parent.m_hWnd, L"scripteditctrl-member-list");
            kvtest::captureWindow(ctrl.GetMemberPopup().m_hWnd, L"scripteditctrl-member-list-popup");
        }
        type(L".");
        EXPECT_EQ(L"App.Parent.", text());
        ASSERT_TRUE(ctrl.IsListVisible()) << "the members of what Parent returns";
        type(L"Clo");
        EXPECT_EQ(ctrl.FindListItem(L"Clone"), ctrl.GetMemberList().GetCurSel());
        type(L".");
        EXPECT_EQ(L"App.Parent.Clone.", text());
        EXPECT_EQ(jscript, ctrl.IsListVisible() != FALSE);
        ctrl.HideLists();
    }
}

// The core library's formula dialog over the real control: it finds it by name, makes it ready,
// sets the fixed lines read-only and exchanges the marks.
TEST_F(ScriptEditCtrlTest, FormulaDialogEditsTheBodyInTheRealControl)
{
    KvModal::Remove();
    CiMoxelScriptEditDlg dlg;
    ASSERT_NE(nullptr, dlg.m_pEdit);
    ASSERT_TRUE(dlg.m_pEdit->IsKindOf(RUNTIME_CLASS(CiMoxelScriptEditCtrlEx)));
    dlg.m_sPrefix = L"Function Total(row)";
    dlg.m_sText = L"Total = row * 2";
    dlg.m_sSuffix = L"End Function";
    dlg.m_bProtect = TRUE;
    CQSLINEFLAGSArray flags;
    flags.Add(QSLINEFLAGS{1, 21, QSLF_BREAKPOINT});
    dlg.m_pLineFlags = &flags;
    auto* edit = static_cast<CiMoxelScriptEditCtrlEx*>(dlg.m_pEdit);
    const int bodyEnd = 21 + dlg.m_sText.GetLength();
    bool hadFormatter = false, breakpointShown = false;
    kvtest::Driver driver({
        [&] {
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            hadFormatter = edit->GetFormatter() != nullptr;
            breakpointShown = edit->IsBreakpoint(1) != FALSE;
            edit->PostMessage(EM_SETSEL, 3, 3);
            edit->PostMessage(WM_CHAR, L'x', 1);
            edit->PostMessage(EM_SETSEL, bodyEnd, bodyEnd);
            for (wchar_t c : std::wstring(L" + 1")) edit->PostMessage(WM_CHAR, c, 1);
            edit->PostMessage(WM_COMMAND, ID_QSEDIT_TOGGLE_BOOKMARK, 0);
            return true;
        },
        [&] {
            CString now;
            edit->GetWindowText(now);
            if (now.Find(L" + 1") < 0 || !edit->IsBookmark(1)) return false;
            kvtest::captureWindow(dlg.m_hWnd, L"scripteditctrl-formula");
            PostMessageW(::GetDlgItem(dlg.m_hWnd, IDOK), BM_CLICK, 0, 0);
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_TRUE(hadFormatter);
    EXPECT_TRUE(breakpointShown);
    EXPECT_EQ(CString(L"Total = row * 2 + 1"), dlg.m_sText);
    ASSERT_EQ(1, (int)flags.GetSize());
    EXPECT_EQ(QSLF_BREAKPOINT | QSLF_BOOKMARK, (int)flags[0].nFlags);
    KvModal::Install();
}

} // namespace
