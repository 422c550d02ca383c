// The user's macros: the 16 slots (dropped seventeenth, letter case rewritten in place), entries and
// their parts, the profile form with slot numbers kept, the Macro menu built on a real menu, macros
// run in the active script and in a script file, the New Macro command adding its procedure to the
// script's view, and the Macros and New Macro dialogs shown for real and driven with typed names
// and clicks. Saves build/captures/macro-<test>.bmp.
#include "DocMgrTestSupport.h"
#include "CiMoxelMacroList.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorView.h"
#include "CiMoxelScriptEngine.h"
#include "CiScriptMacrosDlg.h"
#include "CiScriptMacrosDlgIds.h"
#include "DlgInput.h"
#include "Driver.h"
#include "FramePump.h"
#include "VariantText.h"

#include <algorithm>

using namespace docmgrtest;
using kvtest::Driver;
using kvtest::postClick;

namespace {

// A menu update for one item of a real menu, as the frame's walk makes it.
struct MenuUpdate : CCmdUI {
    BOOL enabled = TRUE;
    // Records the state and leaves the menu alone, where the CCmdUI version would gray or enable
    // the item at m_nIndex. Graying that a test finds in the menu must therefore have been put
    // there by UpdateMenu itself.
    void Enable(BOOL on) override
    {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
};

// The variable t belongs to the whole script, so a test can read it after a macro has returned.
// Tally adds 1 and Double adds 2, so the value tells which one ran: Tally and then Double gives 3.
const wchar_t kCounter[] = L"Dim t\r\n"
                           L"t = 0\r\n"
                           L"\r\n"
                           L"Sub Main\r\n"
                           L"End Sub\r\n"
                           L"\r\n"
                           L"Sub Tally\r\n"
                           L"\tt = t + 1\r\n"
                           L"End Sub\r\n"
                           L"\r\n"
                           L"Sub Double\r\n"
                           L"\tt = t + 2\r\n"
                           L"End Sub\r\n";

class MacroTest : public DocMgrFixture {
protected:
    // The capture comes before the base class's TearDown so that it shows the windows as the test
    // left them.
    void TearDown() override
    {
        capture(L"macro");
        DocMgrFixture::TearDown();
    }

    // Writes the module to a file and opens it through the document manager, as a script document.
    // The result is null if the open fails or yields a document of another class, so callers
    // assert on it before use.
    CiMoxelScriptEditorDoc* openScript(const std::wstring& name, const wchar_t* module, bool js = false)
    {
        const std::wstring path = moduleFile(name, module, js);
        CDocument* opened = m_mgr->OpenDocumentFile(path.c_str());
        auto* doc = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, opened);
        // Clears the request held by the manager, so that nothing from this open carries over into
        // the next command.
        m_mgr->ResetNewRequest();
        pump();
        return doc;
    }

    // Evaluates an expression in the document's own engine and returns the value as text. A
    // missing engine or a failed evaluation gives "<failed>", so the caller's comparison fails
    // with a readable value. The document must not be null.
    static std::wstring eval(CiMoxelScriptEditorDoc* doc, const wchar_t* expression)
    {
        auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, doc->GetEngine());
        VARIANT v;
        VariantInit(&v);
        if (!engine || FAILED(engine->Evaluate(expression, &v))) return L"<failed>";
        // The text is copied out first, because VariantClear frees any string the variant holds.
        std::wstring text = kvtest::variantText(v);
        VariantClear(&v);
        return text;
    }

    // Makes the document's window the active MDI child, which decides where local macros run. The
    // document must have at least one view. The pump lets the activation messages be handled
    // before the test goes on.
    void activate(CDocument* doc)
    {
        POSITION pos = doc->GetFirstViewPosition();
        m_main->MDIActivate(doc->GetNextView(pos)->GetParentFrame());
        pump();
    }

    CiMoxelMacroList m_list;
};

TEST_F(MacroTest, SlotsEntriesAndMenuTexts)
{
    for (int i = 1; i <= 16; i++) EXPECT_TRUE(m_list.Add(CString(L"M") + CString(std::to_wstring(i).c_str())));
    EXPECT_FALSE(m_list.Add(L"M17")) << "a seventeenth macro is dropped";
    // This succeeds although all 16 slots are taken: the name matches M5 without regard to case,
    // so its slot at index 4 is reused and no free one is needed.
    EXPECT_TRUE(m_list.Add(L"m5"));
    EXPECT_EQ(CString(L"m5"), m_list.m_aEntries[4]) << "rewritten in place";
    // The argument is a zero-based index, so this frees the slot of M3. Later entries do not move
    // up: if they did, M4 would sit at index 2 and the next Add would land at the end.
    m_list.Remove(2);
    EXPECT_TRUE(m_list.Add(L"New"));
    EXPECT_EQ(CString(L"New"), m_list.m_aEntries[2]) << "the first free slot";

    const struct {
        const wchar_t* entry;
        const wchar_t* name;
        const wchar_t* file;
    } parts[] = {
        {L"Tally", L"Tally", L""},
        {L"Tally (C:\\s\\a (1).qvb)", L"Tally", L"C:\\s\\a (1).qvb"},
        {L"", L"", L""},
    };
    // The path in the second row has parentheses of its own. The name must end at the first " ("
    // and the file at the final ")"; splitting at the last "(" would give "1).qvb" as the file.
    for (const auto& p : parts) {
        EXPECT_EQ(CString(p.name), CiMoxelMacroList::MacroEntryName(p.entry));
        EXPECT_EQ(CString(p.file), CiMoxelMacroList::MacroEntryFile(p.entry));
    }
    EXPECT_EQ(CString(L"Tally (C:\\s\\a.qvb)"), CiMoxelMacroList::MakeGlobalMacroEntry(L"Tally", L"C:\\s\\a.qvb"));

    const struct {
        int n;
        const wchar_t* entry;
        const wchar_t* text;
    } items[] = {{1, L"Tally", L"&1 Tally"}, {9, L"A", L"&9 A"}, {10, L"B", L"1&0 B"}, {11, L"C", L"11 C"},
                 {3, L"Save&Quit", L"&3 Save&&Quit"}};
    // Items 1 to 9 take their digit as the access key and item 10 takes its 0, while 11 and later
    // have none. An ampersand in the macro's name is doubled so that the menu draws it and does
    // not read it as an access key mark.
    for (const auto& i : items) EXPECT_EQ(CString(i.text), CiMoxelMacroList::MenuItemText(i.n, i.entry));

    const struct {
        const wchar_t* name;
        bool valid;
    } names[] = {{L"Macro", true}, {L"", false}, {L"formula", false}, {L"MAIN", false}, {L"two words", false},
                 {L"Tab\tbed", false}, {L"Mainly", true}};
    // White space anywhere refuses a name. "MAIN" is refused whatever its case, but "Mainly"
    // passes, so the reserved name is compared whole and not as a prefix.
    for (const auto& n : names)
        EXPECT_EQ(n.valid, !!CiMoxelMacroList::IsValidNewMacroName(n.name)) << CStringA(n.name).GetString();

    EXPECT_EQ(CString(L"\t// When run as a macro, nCol and nRow are both -1.\r\n\r\n"
                      L"\tApp.History.Results.Prompt(\"Running Sum\");"),
              CiMoxelMacroList::NewMacroBody(L"Sum", TRUE));
    // The flag chooses the script language. The two texts differ in more than syntax: this one has
    // no leading comment, and its message ends with a full stop.
    EXPECT_EQ(CString(L"\tApp.History.Results.Prompt \"Running Sum.\""), CiMoxelMacroList::NewMacroBody(L"Sum", FALSE));
}

TEST_F(MacroTest, ProfileKeepsSlotNumbers)
{
    // Planted in a slot that the list below leaves empty. Writing just the filled entries over the
    // old section would leave this value behind, and the next ReadList would bring it back.
    m_app.WriteProfileString(L"Macro List", L"Macro2", L"stale");
    m_list.m_aEntries[0] = L"First";
    m_list.m_aEntries[5] = L"Sixth (C:\\s\\six.qvb)";
    m_list.m_aEntries[15] = L"Last";
    m_list.WriteList();
    EXPECT_EQ(CString(L"First"), m_app.GetProfileString(L"Macro List", L"Macro1", L"-"));
    // The default "-" comes back only if the value is absent, so an empty slot is not stored as an
    // empty string either. Value names count from 1: index 0 is Macro1 and index 15 is Macro16.
    EXPECT_EQ(CString(L"-"), m_app.GetProfileString(L"Macro List", L"Macro2", L"-")) << "the section is written afresh";
    EXPECT_EQ(CString(L"Last"), m_app.GetProfileString(L"Macro List", L"Macro16", L"-"));
    // A second list, so that the entries can come only from the profile. The comparison covers the
    // empty slots too, which shows that the gaps are kept.
    CiMoxelMacroList read;
    read.ReadList();
    for (int i = 0; i < CiMoxelMacroList::nMacros; i++) EXPECT_EQ(m_list.m_aEntries[i], read.m_aEntries[i]) << i;
}

TEST_F(MacroTest, MenuItemsBuiltOnTheMacroMenu)
{
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_DM_MACROMENU));
    // GetSubMenu may return a temporary object that MFC deletes in its idle processing, so the
    // test must not run idle work while it still uses this pointer.
    CMenu* popup = bar.GetSubMenu(0);
    // Stands in for one step of the frame's walk over the menu. Position 3 is where the macro
    // items begin, after three fixed items, and the item count is read afresh on each call because
    // UpdateMenu changes it.
    auto update = [&] {
        MenuUpdate ui;
        ui.m_pMenu = popup;
        ui.m_nIndex = 3;
        ui.m_nIndexMax = popup->GetMenuItemCount();
        ui.m_nID = ID_MACRO_FIRST;
        m_list.UpdateMenu(&ui);
        return ui;
    };
    MenuUpdate none = update();
    ASSERT_EQ(4, popup->GetMenuItemCount());
    CString text;
    popup->GetMenuString(3, text, MF_BYPOSITION);
    EXPECT_EQ(CString(L"<no macros>"), text);
    EXPECT_TRUE(popup->GetMenuState(3, MF_BYPOSITION) & MF_GRAYED);
    (void)none;

    // Slots 0 and 1 stay empty, so an item's number and its slot differ: Mac1 sits in slot 2 but
    // is shown as number 1.
    for (int i = 0; i < 12; i++) m_list.m_aEntries[i + 2] = CString(L"Mac") + CString(std::to_wstring(i + 1).c_str());
    // Replaces Mac3, the third filled slot, so it appears as number 3 at position 5.
    m_list.m_aEntries[4] = L"Save&Quit (C:\\s\\g.qvb)";
    MenuUpdate ui = update();
    ASSERT_EQ(3 + 12, popup->GetMenuItemCount()) << "the placeholder went, twelve items came";
    // The index is left on the last macro item, 14 here. The frame's loop adds one itself, so it
    // continues at 15 without updating the new items a second time.
    EXPECT_EQ(3u + 11, ui.m_nIndex) << "the walk goes on after the items";
    const struct {
        int position;
        UINT id;
        const wchar_t* text;
        bool grayed;
    } expected[] = {
        {3, ID_MACRO_FIRST + 2, L"&1 Mac1", true},  // local, and no document is active
        {5, ID_MACRO_FIRST + 4, L"&3 Save&&Quit (C:\\s\\g.qvb)", false}, // global
        {12, ID_MACRO_FIRST + 11, L"1&0 Mac10", true},
        {13, ID_MACRO_FIRST + 12, L"11 Mac11", true},
    };
    // The number in the text counts filled slots, but the command id follows the slot, as OnMacro
    // needs. Mac10 is the tenth item at position 12, and its id is ID_MACRO_FIRST + 11 because it
    // is in slot 11.
    for (const auto& e : expected) {
        popup->GetMenuString(e.position, text, MF_BYPOSITION);
        EXPECT_EQ(CString(e.text), text);
        EXPECT_EQ(e.id, popup->GetMenuItemID(e.position));
        EXPECT_EQ(e.grayed, (popup->GetMenuState(e.position, MF_BYPOSITION) & MF_GRAYED) != 0) << e.position;
    }
    // Rebuilt, not added to.
    update();
    // The earlier items must be removed before new ones go in; adding alone would give 3 + 24.
    EXPECT_EQ(3 + 12, popup->GetMenuItemCount());
}

TEST_F(MacroTest, RunLocalGlobalAndMenuItem)
{
    CiMoxelScriptEditorDoc* active = openScript(L"active.qvb", kCounter);
    ASSERT_NE(nullptr, active);
    // The file is written but not opened here, so the global entry further down has to open it by
    // itself.
    const std::wstring other = moduleFile(L"other.qvb", kCounter, false);
    activate(active);
    m_list.RunMacroEntry(L"Tally");
    EXPECT_EQ(L"1", eval(active, L"t"));

    m_list.m_aEntries[7] = L"Double";
    // The slot is the command id less ID_MACRO_FIRST, 7 here. Double adds 2 to the 1 left by
    // Tally.
    m_list.OnMacro(ID_MACRO_FIRST + 7);
    EXPECT_EQ(L"3", eval(active, L"t")) << "the menu item runs its slot";

    // A global macro opens its file and runs there, whatever is active.
    m_list.RunMacroEntry((L"Double (" + other + L")").c_str());
    CiMoxelScriptEditorDoc* opened = nullptr;
    CDocTemplate* basic = tmpl(IDR_DM_BASIC);
    for (POSITION pos = basic->GetFirstDocPosition(); pos;) {
        CDocument* d = basic->GetNextDoc(pos);
        if (d->GetPathName().CompareNoCase(other.c_str()) == 0) opened = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, d);
    }
    ASSERT_NE(nullptr, opened);
    // The newly opened script has its own t, which goes from 0 to 2, while the active script's
    // stays at 3. Equal values would mean that both ran in one engine.
    EXPECT_EQ(L"2", eval(opened, L"t"));
    EXPECT_EQ(L"3", eval(active, L"t"));
    EXPECT_TRUE(m_mgr->m_strNewType.IsEmpty() && !m_mgr->m_pNewDocument) << "the request is reset";

    // Nothing to run a local macro in: it waits as the pending procedure.
    m_mgr->CloseAllDocuments(FALSE);
    pump();
    ASSERT_EQ(nullptr, CQSAppServices::Get()->GetActiveDocument());
    m_list.RunMacroEntry(L"Tally");
    EXPECT_EQ(CString(L"Tally"), m_app.m_strRunProcedure);
}

TEST_F(MacroTest, NewMacroAddsTheProcedureInTheScriptsLanguage)
{
    for (bool js : {false, true}) {
        CiMoxelScriptEditorDoc* doc = js ? openScript(L"n.qvj", L"function Main() {\r\n}\r\n", true)
                                         : openScript(L"n.qvb", kCounter);
        ASSERT_NE(nullptr, doc);
        activate(doc);
        // The first pass leaves "Macro" in this slot. Emptying it makes the check below prove that
        // the second pass stored its entry too.
        m_list.m_aEntries[0].Empty();
        // The answer has to be queued before the command, which does not return until its dialog
        // has been answered.
        KvModal::Push(IDOK); // the name stays "Macro"
        m_list.OnNewMacro();
        CString code;
        ASSERT_TRUE(doc->GetScriptView()->GetProcedureCode(L"(General)", L"Macro", code)) << js;
        // Only containment is tested, because the procedure's code also holds the lines that
        // declare and end it.
        EXPECT_GE(code.Find(CiMoxelMacroList::NewMacroBody(L"Macro", js)), 0) << CStringA(code).GetString();
        EXPECT_EQ(CString(L"Macro"), m_list.m_aEntries[0]);
        EXPECT_EQ(CString(L"Macro"), doc->GetScriptView()->GetSelectedEvent()) << "the new procedure is shown";
    }
}

TEST_F(MacroTest, NewMacroDialogAcceptsOnlyMacroNames)
{
    CiScriptNewMacroDlg dlg(m_main);
    KvModal::Push(KvModal::answerShow);
    std::vector<bool> okStates;
    bool initial = false;
    // The last name must be a valid one: the step after these clicks OK, and a disabled button
    // would leave the dialog open until the driver times out.
    const wchar_t* typed[] = {L"Main", L"two words", L"", L"Tally"};
    size_t next = 0;
    std::vector<Driver::Step> steps;
    steps.push_back([&] {
        if (!griddlgtest::shown(dlg)) return false;
        initial = griddlgtest::enabled(dlg.m_hWnd, IDOK);
        griddlgtest::expectCaptured(dlg.m_hWnd, L"macro-newmacro-dialog");
        return true;
    });
    for (size_t i = 0; i < std::size(typed); i++) {
        // The index is captured by value because the steps run inside DoModal, long after the loop
        // has ended. The locals captured by reference are still alive then.
        steps.push_back([&, i] {
            SetDlgItemTextW(dlg.m_hWnd, IDC_NEWMACRO_NAME, typed[i]);
            okStates.push_back(griddlgtest::enabled(dlg.m_hWnd, IDOK));
            next = i + 1;
            return true;
        });
    }
    steps.push_back([&] {
        postClick(griddlgtest::item(dlg.m_hWnd, IDOK));
        return true;
    });
    INT_PTR result;
    {
        // The driver must exist before DoModal, which blocks; the steps do their work while the
        // dialog runs its own message loop.
        Driver driver(std::move(steps));
        result = dlg.DoModal();
        EXPECT_FALSE(driver.timedOut()) << driver.stepReached();
    }
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(initial) << "\"Macro\" at first";
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), okStates);
    EXPECT_EQ(CString(L"Tally"), dlg.m_strName);
}

// The Macros command with its dialog shown: the script's procedures offered, a macro added locally
// and globally, one deleted, and Run naming the selected entry; the list follows the dialog.
TEST_F(MacroTest, MacrosDialogManagesAndRunsTheList)
{
    // The long name makes the global entry, which includes the path, wider than the list box, as
    // the scrolling check needs.
    CiMoxelScriptEditorDoc* doc = openScript(L"macros-named-long-enough-to-pass-the-list-edge.qvb", kCounter);
    ASSERT_NE(nullptr, doc);
    activate(doc);
    m_list.m_aEntries[0] = L"Gone";
    m_list.m_aEntries[1] = L"Tally";
    KvModal::Push(KvModal::answerShow);
    HWND h = nullptr;
    std::wstring title;
    std::vector<std::wstring> combo;
    std::string startStates, afterType, afterAdd;
    int widest = 0, listWidth = 0, extent = 0;
    // One letter for each button in a fixed order, with '-' for a disabled one, so a whole state
    // can be compared at once. "AG---" means that only the two Add buttons are enabled.
    auto states = [&] {
        std::string s;
        s += griddlgtest::enabled(h, IDC_MACROS_ADD) ? 'A' : '-';
        s += griddlgtest::enabled(h, IDC_MACROS_ADDGLOBAL) ? 'G' : '-';
        s += griddlgtest::enabled(h, IDC_MACROS_DELETE) ? 'D' : '-';
        s += griddlgtest::enabled(h, IDC_MACROS_RUN) ? 'R' : '-';
        s += griddlgtest::enabled(h, IDC_MACROS_EDIT) ? 'E' : '-';
        return s;
    };
    auto listCount = [&] { return (int)SendMessageW(griddlgtest::item(h, IDC_MACROS_LIST), LB_GETCOUNT, 0, 0); };
    Driver driver({
        [&] {
            h = FindWindowW(L"#32770", nullptr);
            // The class name is common to all standard dialogs, so the window is accepted only
            // once it is visible and has the macro list in it.
            if (!h || !IsWindowVisible(h) || !GetDlgItem(h, IDC_MACROS_LIST)) return false;
            wchar_t caption[512] = {};
            GetWindowTextW(h, caption, 512);
            title = caption;
            HWND c = griddlgtest::item(h, IDC_MACROS_FUNCTION);
            for (int i = 0; i < (int)SendMessageW(c, CB_GETCOUNT, 0, 0); i++) {
                wchar_t b[64] = {};
                SendMessageW(c, CB_GETLBTEXT, i, (LPARAM)b);
                combo.push_back(b);
            }
            startStates = states();
            SetDlgItemTextW(h, IDC_MACROS_FUNCTION, L"Double");
            // Setting a combo box's text from code raises no CBN_EDITCHANGE, so the notification
            // that typing would cause is sent here.
            SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_MACROS_FUNCTION, CBN_EDITCHANGE),
                         (LPARAM)griddlgtest::item(h, IDC_MACROS_FUNCTION));
            afterType = states();
            postClick(griddlgtest::item(h, IDC_MACROS_ADD));
            return true;
        },
        [&] {
            // Each step waits for the effect of the click before it. The list starts with two
            // entries, the local add makes three and the global add four.
            if (listCount() != 3) return false;
            afterAdd = states();
            postClick(griddlgtest::item(h, IDC_MACROS_ADDGLOBAL));
            return true;
        },
        [&] {
            if (listCount() != 4) return false;
            // The global entry carries the script's path: the list scrolls sideways to show it whole.
            HWND list = griddlgtest::item(h, IDC_MACROS_LIST);
            HDC dc = GetDC(list);
            // The list's own font has to be selected for measuring, or the widths would not match
            // what the list draws.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
            for (int i = 0; i < listCount(); i++) {
                wchar_t line[MAX_PATH * 2] = {};
                SIZE size{};
                const int n = (int)SendMessageW(list, LB_GETTEXT, i, (LPARAM)line);
                GetTextExtentPoint32W(dc, line, n > 0 ? n : 0, &size);
                widest = std::max(widest, (int)size.cx);
            }
            SelectObject(dc, old);
            ReleaseDC(list, dc);
            RECT client{};
            GetClientRect(list, &client);
            listWidth = client.right;
            extent = (int)SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
            griddlgtest::postClickLine(list, 0); // "Gone"
            return true;
        },
        [&] {
            if (SendMessageW(griddlgtest::item(h, IDC_MACROS_LIST), LB_GETCURSEL, 0, 0) != 0) return false;
            postClick(griddlgtest::item(h, IDC_MACROS_DELETE));
            return true;
        },
        [&] {
            if (listCount() != 3) return false;
            // With Gone deleted, Tally has moved up to the first line.
            griddlgtest::postClickLine(griddlgtest::item(h, IDC_MACROS_LIST), 0); // "Tally"
            return true;
        },
        [&] {
            // Run is disabled while nothing is selected, so the step waits until it can be
            // clicked. The click closes the dialog and lets OnMacros return.
            if (!griddlgtest::enabled(h, IDC_MACROS_RUN)) return false;
            griddlgtest::expectCaptured(h, L"macro-macros-dialog");
            postClick(griddlgtest::item(h, IDC_MACROS_RUN));
            return true;
        },
    });
    m_list.OnMacros();
    EXPECT_FALSE(driver.timedOut()) << driver.stepReached();
    EXPECT_EQ((std::vector<std::wstring>{L"Double", L"Tally", L"Main"}), combo) << "the script's order, Main last";
    EXPECT_EQ("AG---", startStates) << "the first procedure is offered; nothing selected";
    EXPECT_EQ("AG---", afterType);
    EXPECT_EQ("-GDRE", afterAdd) << "Double added and selected; its global form is still free";
    EXPECT_EQ(0, title.find(L"Macros (")) << "the title names the script";
    // Guards the next check: if every entry fitted the list, the scroll extent would prove
    // nothing.
    EXPECT_GT(widest, listWidth) << "the global entry is wider than the list";
    EXPECT_GE(extent, widest) << "the list does not scroll to the end of its widest entry";
    // Gone's slot is free again and takes the first new entry; Tally keeps its slot.
    EXPECT_EQ(CString(L"Double"), m_list.m_aEntries[0]);
    // Entries keep their slots whatever lines they have in the dialog. Tally ends on the first
    // line there but stays in slot 1, and the two added entries fill the free slots 0 and 2.
    EXPECT_EQ(CString(L"Tally"), m_list.m_aEntries[1]);
    EXPECT_EQ(CiMoxelMacroList::MakeGlobalMacroEntry(L"Double", doc->GetPathName()), m_list.m_aEntries[2]);
    // Tally alone takes t from 0 to 1; Double would have left 2.
    EXPECT_EQ(L"1", eval(doc, L"t")) << "Run ran Tally";
}

} // namespace
