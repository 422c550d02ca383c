// The drawing agent's dialogs shown for real and driven by posted input: the Object ID Offset dialog
// (its refusals, Dry Run through the id operation), the Drawing Link dialog (values in and out, the
// DWP entry found by its value, boxes that keep what the user set, a path typed key by key, refused
// numbers, defaults mode
// writing the profile, the document that open drawing asks for) and the Settings dialog (its rules).
#include "kvafx.h"
#include "CiDwgHandleDlg.h"
#include "CiDwgLinkDlg.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgFoldersDlg.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "DlgInput.h"
#include "Driver.h"
#include "MoxelAgentDwgDialogsRes.h"
#include "MoxelAgentDwgModule.h"
#include "ProfileTestApp.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "rbutil.h"

#include <algorithm>
#include <set>

using namespace griddlgtest;

namespace {

// Tests that reach the profile or the agent's command handlers make one before the agent. The
// values a dialog saved are then read back through the same object with GetProfileString and
// GetProfileInt.
class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"agentdwgdlgtest") {}
};

// Runs fn (which opens a modal dialog) with the dialog shown and the steps driving it; further
// answers go to the message boxes it opens, earlier ones to those before the dialog. The seam stays
// installed for the caller's checks. The agent's templates are switched in for a dialog the test opens
// itself (the agent's own callers switch).
template <class Fn>
void runShown(Fn fn, std::vector<kvtest::Driver::Step> steps, std::vector<int> answers = {},
              std::vector<int> before = {})
{
    // Lives until the function returns, so the templates stay switched in for as long as fn runs
    // its dialog.
    AgentDwgResources resources;
    KvModal::Install();
    // The answers are used up in the order they are pushed. With before {IDOK} and answers {IDNO,
    // IDNO} the queue is IDOK, show, IDNO, IDNO: the first box gets IDOK, the dialog is really
    // shown, and its two boxes get IDNO.
    for (int answer : before)
        KvModal::Push(answer);
    KvModal::Push(KvModal::answerShow);
    for (int answer : answers)
        KvModal::Push(answer);
    // Must exist before fn is called, because fn does not return until the dialog is closed. A
    // step that returns false is not ready yet and is tried again; true moves on to the next one.
    kvtest::Driver driver(std::move(steps));
    fn();
    // Not fatal, so the caller's own checks still run and show how far the dialog got.
    EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
}

// The shown dialog has a record of its own beside those of the boxes, so records are chosen by
// kind. That is also why steps waiting for the first box test for fewer than two records.
std::vector<std::wstring> boxTexts()
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < KvModal::GetCount(); ++i)
        if (KvModal::GetRecord(i).kind == KvModal::kindMessageBox)
            texts.push_back(KvModal::GetRecord(i).text.GetString());
    return texts;
}

bool checked(HWND dlg, int id)
{
    return SendMessageW(item(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is made by hand. It is posted, not
// sent: the dialog handles it after the step has returned, and a later step has to wait for the
// effect.
void pickEntry(HWND dlg, int combo, int index)
{
    SendMessageW(item(dlg, combo), CB_SETCURSEL, index, 0);
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), (LPARAM)item(dlg, combo));
}

// Sets an edit's text as typing would (the parent hears EN_CHANGE).
void type(HWND dlg, int id, const wchar_t* text)
{
    // The edit notifies its parent before this call returns, so a step may read what the dialog
    // made of the text on its very next line. The Settings test depends on that.
    SetWindowTextW(item(dlg, id), text);
}

// Reads the first link of the list. An absent group gives a text of its own, so it cannot be
// mistaken for a group stored empty.
CString group(IRbl& links, int code)
{
    links.top();
    IRb link = links.get();
    return link.bfind(code) ? rbstring(link.find(code).getrb()) : CString(L"<absent>");
}

// Gives -1 for an absent group, which keeps it apart from a stored 0; the checks of groups 161 and
// 299 need that difference.
int number(IRbl& links, int code)
{
    links.top();
    IRb link = links.get();
    return link.bfind(code) ? (int)link.find(code) : -1;
}

// The agent makes this dialog inside its own call, so a test holds no dialog object and finds the
// window by its title. The result is null until the window is up, and the steps then return false
// to be tried again.
HWND linkDlg()
{
    return kvtest::findDialog(L"Drawing Link");
}

} // namespace

// ---- Object ID Offset ----------------------------------------------------------------------------

TEST(AgentDwgDialogs, OffsetDialogRefusesTextsThatAreNoNumbersAndKeepsItsValues)
{
    // The values are static and outlive each dialog, so a test run earlier would leave its own
    // here. Fresh ones give the threshold 1 and the offset 0 expected below.
    CiDwgHandleDlg::s_values = CiDwgHandleDlg::Values();
    CiDwgHandleDlg::s_values.handseed = L"2A0";
    CiDwgHandleDlg dlg;
    std::wstring threshold, offset, handseed;
    bool handlesOn = false;
    INT_PTR result = 0;
    runShown([&] { result = dlg.DoModal(); },
             {
                 [&] {
                     if (!shown(dlg))
                         return false;
                     threshold = text(dlg.m_hWnd, IDC_HANDLES_THRESHOLD);
                     offset = text(dlg.m_hWnd, IDC_HANDLES_OFFSET);
                     handseed = text(dlg.m_hWnd, IDC_HANDLES_HANDSEED);
                     handlesOn = checked(dlg.m_hWnd, IDC_HANDLES_HANDLES);
                     expectCaptured(dlg.m_hWnd, L"agentdwg-handles");
                     // G is no hexadecimal digit, so OK must answer with a box and leave the
                     // dialog open. The single IDOK passed to runShown closes that box.
                     type(dlg.m_hWnd, IDC_HANDLES_OFFSET, L"12G");
                     kvtest::postClick(item(dlg.m_hWnd, IDOK));
                     return true;
                 },
                 [&] {
                     // Refused: the dialog is still up after the box.
                     if (KvModal::GetCount() < 2)
                         return false;
                     // The second record is the refusal box; the first is the dialog.
                     EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
                     // A difference of two hexadecimal numbers is accepted: F01-20D stands for
                     // CF4. The text itself is kept, not its result, as the check of
                     // s_values.offset shows.
                     type(dlg.m_hWnd, IDC_HANDLES_OFFSET, L"F01-20D");
                     kvtest::postClick(item(dlg.m_hWnd, IDC_HANDLES_CLEAR));
                     // Both clicks are posted and handled in order, so Clear is ticked before Dry
                     // Run closes the dialog.
                     kvtest::postClick(item(dlg.m_hWnd, IDC_HANDLES_DRYRUN));
                     return true;
                 },
             },
             {IDOK});
    EXPECT_EQ(threshold, L"1");
    EXPECT_EQ(offset, L"0");
    EXPECT_EQ(handseed, L"2A0");
    EXPECT_TRUE(handlesOn);
    // Dry Run ends the dialog with IDOK as well; only m_bDryRun tells the two buttons apart.
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(dlg.m_bDryRun);
    const auto boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].find(L"Offset is not a hexadecimal number"), 0u);
    EXPECT_EQ(CiDwgHandleDlg::s_values.offset, L"F01-20D") << "the values survive for the next showing";
    EXPECT_TRUE(CiDwgHandleDlg::s_values.clear);
    KvModal::Remove();
}

// Here the dialog is opened by DataHandles, so the refusal comes from the operation working on the
// loaded grid and not from the dialog's reading of the text: -FFFF is a well-formed offset.
TEST(AgentDwgDialogs, DryRunOfAnOffsetBelowZeroIsRefusedToo)
{
    CiMoxelAgentDwg agent;
    // Settings and current file are static, so they are set anew before the load reads them.
    CiMoxelAgentDwg::resetSettings();
    CiMoxelAgentDwg::m_sCurrentFile =
        (kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\small_r14.dxf").c_str();
    IRbl links, rows, columns;
    IRb link;
    ASSERT_TRUE(CiMoxelAgentDwg::DataLoadDxf(&rows, &columns, &link));
    links.append(link);
    CiDwgHandleDlg::s_values = CiDwgHandleDlg::Values();
    CStringArray messages;
    // Both flags start as the opposite of what is expected, so a call that never wrote them fails
    // the test.
    bool dryRun = false, result = true;
    runShown([&] { result = agent.DataHandles(nullptr, &links, &rows, &columns, 41423, &messages, &dryRun, {}); },
             {
                 [&] {
                     HWND dlg = kvtest::findDialog(L"Object ID Offset");
                     if (!dlg)
                         return false;
                     type(dlg, IDC_HANDLES_OFFSET, L"-FFFF");
                     kvtest::postClick(item(dlg, IDC_HANDLES_DRYRUN));
                     return true;
                 },
             },
             {IDOK});
    // A dry run reports the refusal just as a real run would: result false and one box, here
    // answered by the IDOK given to runShown.
    EXPECT_FALSE(result);
    EXPECT_TRUE(dryRun);
    const auto boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].find(L"Offset refused: ID "), 0u);
    KvModal::Remove();
}

// ---- Drawing Link ----------------------------------------------------------------------------------

TEST(AgentDwgDialogs, LinkDialogShowsTheRecordAndStoresWhatTheUserLeft)
{
    // The link is filled with values that differ from the preset picked later. After OK, each
    // group therefore shows whether it came from the record, from the preset or from the user's
    // click.
    TestApp app;
    CiMoxelAgentDwg agent;
    IRbl links;
    IRb link;
    link.set(IRb(L"C:\\plans\\a.dwg"), 2);
    link.set(IRb(L"ENTITIES"), 300);
    link.set(IRb(long(0x1)), 160);
    link.set(IRb(long(0x700)), 161);
    link.set(IRb(short(1)), 292);
    links.append(link);
    std::wstring selector, dwp, cleanup;
    bool hintShown = false, fileEnabled = false, proxyKept = false;
    bool result = false;
    runShown([&] { result = agent.DataLinkPropertiesDlg(&links, false); },
             {
                 [&] {
                     HWND dlg = linkDlg();
                     if (!dlg)
                         return false;
                     selector = text(dlg, IDC_LINK_SECTIONS);
                     dwp = text(dlg, IDC_LINK_DWP);
                     cleanup = text(dlg, IDC_LINK_CLEANUP);
                     hintShown = IsWindowVisible(item(dlg, IDC_LINK_RELOAD_HINT)) != FALSE;
                     fileEnabled = enabled(dlg, IDC_LINK_FILE);
                     expectCaptured(dlg, L"agentdwg-link");
                     // Untick proxy graphics, then pick a preset that shows the values again.
                     kvtest::postClick(item(dlg, IDC_LINK_PROXY));
                     // The index is a position in the dialog's list, so a change to the order of
                     // the presets must be followed here. The posted click on the proxy box is
                     // ahead of this notification in the queue, so the box is already unticked
                     // when the preset is applied.
                     pickEntry(dlg, IDC_LINK_SECTIONS, 15); // "BLOCKS - blocks"
                     return true;
                 },
                 [&] {
                     HWND dlg = linkDlg();
                     // Waits until the picked entry is shown, since reading the boxes earlier
                     // would find the record's values.
                     if (text(dlg, IDC_LINK_SECTIONS) != L"BLOCKS - blocks")
                         return false;
                     proxyKept = !checked(dlg, IDC_LINK_PROXY);
                     kvtest::postClick(item(dlg, IDOK));
                     return true;
                 },
             });
    EXPECT_EQ(selector, L"ENTITIES - entities");
    EXPECT_EQ(dwp, L"0x1 - compare") << "found by its value, not as the first entry that begins like it";
    EXPECT_EQ(cleanup, L"0x700");
    EXPECT_TRUE(hintShown);
    EXPECT_TRUE(fileEnabled);
    EXPECT_TRUE(proxyKept) << "a box the user set is not shown with a stale value";
    ASSERT_TRUE(result);
    EXPECT_EQ(group(links, 2), L"C:\\plans\\a.dwg");
    // Only the part before the dash is stored: "BLOCKS - blocks" becomes BLOCKS.
    EXPECT_EQ(group(links, 300), L"BLOCKS");
    EXPECT_EQ(number(links, 160), 1);
    // The record held 0x700, so a 0 here proves that the preset replaced the cleanup value and did
    // not just leave it.
    EXPECT_EQ(number(links, 161), 0) << "the preset's cleanup: default";
    EXPECT_EQ(number(links, 299), 0);
    EXPECT_EQ(number(links, 295), 1) << "a section selection combines all";
    EXPECT_EQ(number(links, 292), 1) << "groups the dialog does not edit keep their values";
    EXPECT_TRUE(boxTexts().empty());
    KvModal::Remove();
}

// A path typed into the Drawing box key by key stays as typed (the box keeps its caret), nothing is
// printed about the half-typed names, and the template follows the finished name.
TEST(AgentDwgDialogs, APathTypedIntoTheDrawingBoxStaysAsTypedAndItsTemplateFollows)
{
    TestApp app;
    CiMoxelAgentDwg agent;
    // Static because the results hook is a plain function pointer: a lambda converted to one can
    // capture nothing, but it may use a static local. Being static, the list keeps its lines when
    // the test is repeated, hence the clear.
    static std::vector<std::wstring> printed;
    printed.clear();
    // The hook sits on the shared manager and has to be taken off again before the test ends, or
    // later tests would print into this list.
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
        printed.push_back(t);
    };
    IRbl links;
    IRb link;
    link.set(IRb(L"C:\\plans\\a.dwg"), 2);
    links.append(link);
    // A drawing folder under the local repository root: its working folder has a name.
    kvtest::TempFolder folder;
    // Kept so that the static folder can be put back after the expected template name has been
    // worked out.
    const CString cache = CiMoxelDwgEngine::sKvLocalCache;
    CiMoxelDwgEngine::sKvLocalCache = (folder / L"KV\\").c_str();
    // CreateDirectoryW makes one level at a time, so DX has to come before DX\plans.
    ASSERT_TRUE(CreateDirectoryW((folder / L"DX").c_str(), nullptr) && CreateDirectoryW((folder / L"DX\\plans").c_str(), nullptr));
    const std::wstring typed = folder / L"DX\\plans\\merged.dwg";
    std::wstring shownFile, shownTemplate;
    bool result = false;
    runShown([&] { result = agent.DataLinkPropertiesDlg(&links, false); },
             {
                 [&] {
                     HWND dlg = linkDlg();
                     if (!dlg)
                         return false;
                     HWND file = item(dlg, IDC_LINK_FILE);
                     // Selects the old path, so the first character typed replaces all of it.
                     SendMessageW(file, EM_SETSEL, 0, -1);
                     // One message for each character makes the dialog react to every half-typed
                     // name, which setting the whole text with type() would not do.
                     for (wchar_t c : typed)
                         PostMessageW(file, WM_CHAR, c, 1);
                     return true;
                 },
                 [&] {
                     HWND dlg = linkDlg();
                     // Compares lengths, not texts: if the box garbled the path, the step still
                     // goes on and the comparison below shows the difference instead of a timeout.
                     // The old path has 14 characters and the typed one more than 19, so the old
                     // text cannot pass.
                     if (text(dlg, IDC_LINK_FILE).size() < typed.size())
                         return false;
                     shownFile = text(dlg, IDC_LINK_FILE);
                     shownTemplate = text(dlg, IDC_LINK_TEMPLATE);
                     expectCaptured(dlg, L"agentdwg-link-typed");
                     kvtest::postClick(item(dlg, IDOK));
                     return true;
                 },
             });
    CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
    EXPECT_EQ(shownFile, typed);
    // Worked out while the test's repository folder is still set, as it was when the dialog made
    // its name. Putting the old folder back has to wait until after this line.
    const CString made = CiDxRepo::dxfilename(typed.c_str(), CiDxRepo::dxDxf, false);
    CiMoxelDwgEngine::sKvLocalCache = cache;
    EXPECT_FALSE(made.IsEmpty());
    EXPECT_EQ(shownTemplate, std::wstring(made.GetString())) << "the template follows the whole name";
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                            [](const std::wstring& line) { return line.find(L"qualified") != std::wstring::npos; }),
              0)
        << "a half-typed name is no error";
    ASSERT_TRUE(result);
    EXPECT_EQ(group(links, 2), typed.c_str());
    // Group 4 must hold the same template name that the dialog showed.
    EXPECT_EQ(group(links, 4), made);
    KvModal::Remove();
}

TEST(AgentDwgDialogs, AdvancedLinkDialogRefusesBadFlagTextsAndRestoresPatchDefaults)
{
    // The texts follow C notation: 010 is octal and gives 8, 0x700 is hexadecimal, 42 decimal.
    // Empty and "default" both mean 0, and a label after the number is skipped, as in "0xffff0001
    // - verbatim". 0x1FFFFFFFF needs 33 bits and is refused, as are a sign and letters straight
    // after the digits.
    struct Case {
        const wchar_t* text;
        bool ok;
        unsigned long value;
    } cases[] = {
        {L"default", true, 0},        {L"", true, 0},           {L"0x700", true, 0x700},
        {L"010", true, 8},            {L"42", true, 42},        {L"0xffff0001 - verbatim", true, 0xffff0001},
        {L"0x1FFFFFFFF", false, 0},   {L"abc", false, 0},       {L"12abc", false, 0},
        {L"-1", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that reports success without storing a value is caught.
        // The value left by a refused text is not checked.
        unsigned long value = 99;
        EXPECT_EQ(CiDwgLinkDlg::ParseFlags(c.text, &value), c.ok) << CW2A(c.text).operator LPSTR();
        if (c.ok) {
            EXPECT_EQ(value, c.value) << CW2A(c.text).operator LPSTR();
        }
    }

    // Opened without a link or an agent call: the members stand in for what would be read from a
    // record, and runShown supplies the templates.
    CiDwgLinkDlg dlg;
    dlg.m_sFile = L"C:\\plans\\a.dwg";
    dlg.m_sSelector = L"OBJECTS";
    dlg.m_sDwp = L"0xfffe";
    // Set so that Patch Defaults has something to clear; the second step waits for this box to
    // lose its tick.
    dlg.m_bR12 = TRUE;
    dlg.m_bAdvanced = true;
    INT_PTR result = 0;
    bool cleanupEnabled = false;
    std::wstring dwpBefore, dwpAfter, sectionsAfter;
    runShown([&] { result = dlg.DoModal(); },
             {
                 [&] {
                     if (!shown(dlg))
                         return false;
                     cleanupEnabled = enabled(dlg.m_hWnd, IDC_LINK_CLEANUP);
                     dwpBefore = text(dlg.m_hWnd, IDC_LINK_DWP);
                     kvtest::postClick(item(dlg.m_hWnd, IDC_LINK_PATCH_DEFAULTS));
                     return true;
                 },
                 [&] {
                     if (checked(dlg.m_hWnd, IDC_LINK_R12))
                         return false;
                     dwpAfter = text(dlg.m_hWnd, IDC_LINK_DWP);
                     sectionsAfter = text(dlg.m_hWnd, IDC_LINK_SECTIONS);
                     // One bit too long for the flags. OK must refuse it and keep the dialog open,
                     // which uses the first of the two IDOK answers.
                     type(dlg.m_hWnd, IDC_LINK_CLEANUP, L"0x1FFFFFFFF");
                     kvtest::postClick(item(dlg.m_hWnd, IDOK));
                     return true;
                 },
                 [&] {
                     if (KvModal::GetCount() < 2)
                         return false;
                     // Reached once the refusal box has been recorded. The valid value lets the
                     // next OK through to the warning, which takes the second answer.
                     type(dlg.m_hWnd, IDC_LINK_CLEANUP, L"0x700");
                     // Points no longer combined where they were: the settings are stored, with a warning.
                     kvtest::postClick(item(dlg.m_hWnd, IDC_LINK_POINTS));
                     kvtest::postClick(item(dlg.m_hWnd, IDOK));
                     return true;
                 },
             },
             {IDOK, IDOK});
    EXPECT_TRUE(cleanupEnabled);
    // The member held only 0xfffe; the box shows it with the label of the matching entry.
    EXPECT_EQ(dwpBefore, L"0xfffe - raw");
    EXPECT_EQ(dwpAfter, L"0x0 - default (patch)") << "Patch Defaults";
    EXPECT_EQ(sectionsAfter, L"* - All");
    ASSERT_EQ(result, IDOK);
    // The list shows "* - All", but the stored selector is empty.
    EXPECT_EQ(dlg.m_sSelector, L"") << "all sections";
    EXPECT_EQ(dlg.m_nPatchFlags, 0u);
    EXPECT_EQ(dlg.m_nCleanupFlags, 0x700u);
    EXPECT_FALSE(dlg.m_bCombinePoints);
    const auto boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].find(L"Cleanup settings: not a number of 32 bits"), 0u);
    EXPECT_EQ(boxes[1].find(L"Confined settings"), 0u);
    KvModal::Remove();
}

// The command opens the same dialog with no record behind it: the file box is off, the reload hint
// is hidden, and OK writes to the profile instead of a link.
TEST(AgentDwgDialogs, DataDefaultsWriteTheProfile)
{
    TestApp app;
    CiMoxelAgentDwg agent;
    // Each flag starts as the opposite of the expected value, so a first step that never ran
    // cannot pass.
    bool fileEnabled = true, hintShown = true, okEnabled = false;
    runShown([&] { agent.OnCmdMsg(41392, CN_COMMAND, nullptr, nullptr); },
             {
                 [&] {
                     HWND dlg = linkDlg();
                     if (!dlg)
                         return false;
                     fileEnabled = enabled(dlg, IDC_LINK_FILE);
                     hintShown = IsWindowVisible(item(dlg, IDC_LINK_RELOAD_HINT)) != FALSE;
                     okEnabled = enabled(dlg, IDOK);
                     pickEntry(dlg, IDC_LINK_SECTIONS, 3); // "* - All dxf-csv r12"
                     return true;
                 },
                 [&] {
                     HWND dlg = linkDlg();
                     // The cleanup text changes only when the preset has been applied, so OK is
                     // not pressed on the old values.
                     if (text(dlg, IDC_LINK_CLEANUP) != L"0x700")
                         return false;
                     kvtest::postClick(item(dlg, IDOK));
                     return true;
                 },
             });
    EXPECT_FALSE(fileEnabled);
    EXPECT_FALSE(hintShown);
    EXPECT_TRUE(okEnabled) << "defaults need no file";
    EXPECT_EQ(app.GetProfileString(L"DxSettings", L"DxfSections", L"<none>"), L"");
    // A missing key would return the default -1, which as an unsigned number equals none of the
    // values expected here.
    EXPECT_EQ(app.GetProfileInt(L"DxSettings", L"DxfCleanup", -1), 0x700u);
    EXPECT_EQ(app.GetProfileInt(L"DxSettings", L"DxfCombineR12", -1), 1u);
    EXPECT_EQ(app.GetProfileInt(L"DxSettings", L"DxfPatch", -1), 0u);
    EXPECT_EQ(app.GetProfileInt(L"DxSettings", L"DxfCombinePoints", -1), 1u);
    // Reading back the default 7 shows that the key was not written.
    EXPECT_EQ(app.GetProfileInt(L"DxSettings", L"DxfDxfOrdinals", 7), 7u) << "not the dialog's to write";
    KvModal::Remove();
}

namespace {
struct Opened {
    CString file, title, linkFile;
    int count = 0;
};
// Global because the hook is a plain function and has no other place to leave what it was given.
Opened g_opened;
// Stands in for the manager's document hook: it notes the path, the title and group 2 of the link,
// then returns null, so no document is made. An absent group 2 is noted as an empty text.
CDocument* recordOpen(CiMoxelAgent*, const IRb& link, const wchar_t* path, const wchar_t* title)
{
    ++g_opened.count;
    g_opened.file = path;
    g_opened.title = title;
    g_opened.linkFile = link.bfind(2) ? (CString)link.find(2) : CString();
    return nullptr;
}
} // namespace

TEST(AgentDwgDialogs, OpenDrawingAsksForADocumentLinkedToTheChosenFile)
{
    TestApp app;
    CiMoxelAgentDwg agent;
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    // The manager is shared by the tests, so its hook is kept and put back as soon as the dialog
    // has closed.
    const auto previous = manager->m_pfnNewDocumentLink;
    manager->m_pfnNewDocumentLink = &recordOpen;
    g_opened = Opened();
    bool okBefore = true;
    runShown([&] { agent.OnCmdMsg(41391, CN_COMMAND, nullptr, nullptr); },
             {
                 [&] {
                     HWND dlg = linkDlg();
                     if (!dlg)
                         return false;
                     okBefore = enabled(dlg, IDOK);
                     // Typed in quotes, the form in which Explorer copies a path. The same edit
                     // has to enable OK, which the next step waits for.
                     type(dlg, IDC_LINK_FILE, L"\"C:\\plans\\b.dwg\"");
                     return true;
                 },
                 [&] {
                     HWND dlg = linkDlg();
                     if (!enabled(dlg, IDOK))
                         return false;
                     kvtest::postClick(item(dlg, IDOK));
                     return true;
                 },
             });
    manager->m_pfnNewDocumentLink = previous;
    EXPECT_FALSE(okBefore) << "a link needs a file";
    // One press of OK asks for exactly one document.
    EXPECT_EQ(g_opened.count, 1);
    EXPECT_EQ(g_opened.file, L"C:\\plans\\b.dwg") << "quotes removed";
    EXPECT_EQ(g_opened.linkFile, L"C:\\plans\\b.dwg");
    EXPECT_EQ(g_opened.title, L"DWG");
    KvModal::Remove();
}

// ---- Settings ----------------------------------------------------------------------------------------

namespace {

// Programs that exist and a local repository whose parent exists.
struct Installation {
    kvtest::TempFolder temp;
    std::wstring acad, console, viewer;

    // Two program folders are made. The first holds AutoCAD and its console; the second holds the
    // viewer and another copy of both names, so a test can move AutoCAD there and see which paths
    // follow.
    Installation()
    {
        CreateDirectoryW((temp / L"acad").c_str(), nullptr);
        CreateDirectoryW((temp / L"other").c_str(), nullptr);
        acad = temp / L"acad\\acad.exe";
        console = temp / L"acad\\accoreconsole.exe";
        viewer = temp / L"other\\view.exe";
        // Two bytes are enough, since the files only have to exist for the settings to be
        // accepted.
        for (const std::wstring& f : {acad, console, viewer, temp / L"other\\acad.exe", temp / L"other\\accoreconsole.exe"})
            kvtest::writeFileBytes(f, "MZ");
    }

    // Gives the dialog a state that passes Validate, which tests then change in one place. The
    // folders KV, History and Work are not created here; of the repository only the parent has to
    // exist.
    void fill(CiMoxelAgentDwgFoldersDlg* dlg) const
    {
        dlg->m_sAcExe = acad.c_str();
        dlg->m_sAcCoreExe = console.c_str();
        dlg->m_sAcViewExe = viewer.c_str();
        dlg->m_sKvLocalCache = (temp / L"KV\\").c_str();
        dlg->m_sKvHistoryDocs = (temp / L"History\\").c_str();
        dlg->m_sKvWorkshareDocs = (temp / L"Work\\").c_str();
        // Two shared roots parted by a semicolon, each beginning and ending with a backslash. The
        // failing cases below break this form.
        dlg->m_sKvCentrals = L"\\DC\\ACCDocs\\;\\OneDrive\\";
    }
};

} // namespace

// Each case starts from a valid installation and changes one thing, so the result belongs to that
// change. A case with ok false and an empty error is one that keeps OK disabled without showing a
// reason.
TEST(AgentDwgDialogs, SettingsRulesDecideWhetherOkMayBePressed)
{
    Installation install;
    struct Case {
        const char* name;
        void (*change)(CiMoxelAgentDwgFoldersDlg*);
        bool ok;
        const wchar_t* error;
    } cases[] = {
        {"as installed", [](CiMoxelAgentDwgFoldersDlg*) {}, true, L""},
        {"kv typed in lower case", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvLocalCache.Replace(L"\\KV\\", L"\\kv\\"); }, true, L""},
        {"no KV folder", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvLocalCache.Replace(L"\\KV\\", L"\\Repo\\"); }, false,
         L"Sync Repository must end in \\KV\\: "},
        {"parent missing", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvLocalCache += L"none\\KV\\"; }, false,
         L"Sync Repository parent folder does not exist: "},
        {"history inside the repository", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvHistoryDocs = d->m_sKvLocalCache + L"h\\"; },
         false, L""},
        {"program missing", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sAcViewExe += L".gone"; }, false, L""},
        {"shared roots of one separator", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvCentrals = L";"; }, false, L""},
        {"shared root with a blank", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvCentrals = L"\\One Drive\\"; }, false,
         L"Shared Roots unexpected format."},
        {"shared root with a colon", [](CiMoxelAgentDwgFoldersDlg* d) { d->m_sKvCentrals = L"\\C:\\"; }, false,
         L"Shared Roots unexpected format."},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that no change carries over. Validate works on the
        // members alone; no window is opened.
        CiMoxelAgentDwgFoldersDlg dlg;
        install.fill(&dlg);
        c.change(&dlg);
        CString error;
        EXPECT_EQ(dlg.Validate(&error), c.ok) << c.name;
        if (*c.error) {
            // Only the beginning is compared, as the messages ending in a colon go on with the
            // path.
            EXPECT_EQ(error.Find(c.error), 0) << c.name << ": " << CW2A(error).operator LPSTR();
        } else {
            EXPECT_TRUE(error.IsEmpty()) << c.name << ": " << CW2A(error).operator LPSTR();
        }
    }
}

TEST(AgentDwgDialogs, SettingsDialogFollowsTheProgramsAndSavesFoldersWithBackslashes)
{
    Installation install;
    CiMoxelDwgEngine::sKvLocalCache = (install.temp / L"no-such\\KV\\").c_str(); // no restart question
    CiMoxelAgentDwgFoldersDlg dlg;
    install.fill(&dlg);
    // Given without the closing backslash, which saving has to add.
    dlg.m_sKvWorkshareDocs = (install.temp / L"Work").c_str();
    bool okAtOpening = false, okWithSeparator = true;
    std::wstring separatorError = L"x", movedConsole;
    INT_PTR result = 0;
    runShown([&] { result = dlg.DoModal(); },
             {
                 [&] {
                     if (!shown(dlg))
                         return false;
                     okAtOpening = enabled(dlg.m_hWnd, IDOK);
                     expectCaptured(dlg.m_hWnd, L"agentdwg-settings");
                     // The whole exchange fits in one step because type() returns after the dialog
                     // has reacted: a lone separator disables OK at once and leaves the error text
                     // empty.
                     type(dlg.m_hWnd, IDC_FOLDERS_SHARED_ROOTS, L";");
                     okWithSeparator = enabled(dlg.m_hWnd, IDOK);
                     separatorError = text(dlg.m_hWnd, IDC_FOLDERS_ERROR);
                     // A valid root has to be back before the click, or OK would stay disabled and
                     // the dialog open.
                     type(dlg.m_hWnd, IDC_FOLDERS_SHARED_ROOTS, L"\\OneDrive\\");
                     // The console was in the same folder as the old AutoCAD, so it moves along to
                     // other\accoreconsole.exe. The viewer was not beside the old program and
                     // keeps its path.
                     type(dlg.m_hWnd, IDC_FOLDERS_ACAD, (install.temp / L"other\\acad.exe").c_str());
                     movedConsole = text(dlg.m_hWnd, IDC_FOLDERS_SCRIPTING);
                     kvtest::postClick(item(dlg.m_hWnd, IDOK));
                     return true;
                 },
             });
    EXPECT_TRUE(okAtOpening);
    EXPECT_FALSE(okWithSeparator);
    EXPECT_EQ(separatorError, L"");
    EXPECT_EQ(movedConsole, install.temp / L"other\\accoreconsole.exe") << "the console sat beside AutoCAD";
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_sKvWorkshareDocs, (install.temp / L"Work\\").c_str());
    EXPECT_EQ(dlg.m_sAcViewExe, install.viewer.c_str()) << "the viewer sat elsewhere";
    // The folder is static; emptied so that later tests do not find this one's path.
    CiMoxelDwgEngine::sKvLocalCache.Empty();
    KvModal::Remove();
}

TEST(AgentDwgDialogs, ProgramFoldersStoreTheProductCodeAndTheDrawingLibraryChoice)
{
    TestApp app;
    Installation install;
    using E = CiMoxelDwgEngine;
    // Never shown: it only carries the valid paths over to the engine's statics, from which the
    // command's own dialog starts.
    CiMoxelAgentDwgFoldersDlg fields;
    install.fill(&fields);
    E::sAcExe = fields.m_sAcExe;
    E::sAcCoreExe = fields.m_sAcCoreExe;
    E::sAcViewExe = fields.m_sAcViewExe;
    E::sAcDemandload = L"No change";
    E::sKvLocalCache = fields.m_sKvLocalCache;
    E::sKvHistoryDocs = fields.m_sKvHistoryDocs;
    E::sKvWorkshareDocs = fields.m_sKvWorkshareDocs;
    E::sKvCentrals = fields.m_sKvCentrals;
    // Starts at 0, so the true value checked at the end can only come from the choice made in the
    // dialog.
    E::bDbx = 0;
    CiMoxelAgentDwg agent;
    runShown([&] { agent.OnCmdMsg(41390, CN_COMMAND, nullptr, nullptr); },
             {
                 [&] {
                     HWND dlg = kvtest::findDialog(L"Settings");
                     // Waits for OK to be enabled as well, because a click on a disabled button
                     // would be lost and the dialog would stay open.
                     if (!dlg || !enabled(dlg, IDOK))
                         return false;
                     SetWindowTextW(item(dlg, IDC_FOLDERS_PRODUCT), L"C3D - Civil 3D");
                     SetWindowTextW(item(dlg, IDC_FOLDERS_DEMANDLOAD), L"0 - Disabled (ObjectDBX)");
                     kvtest::postClick(item(dlg, IDOK));
                     return true;
                 },
             },
             {IDNO, IDNO}, {IDOK}); // the account refresh's own note comes first
    EXPECT_EQ(E::sAcProd, L"C3D") << "the code without the product's name";
    // Unlike the product, this choice is stored with its whole text.
    EXPECT_EQ(E::sAcDemandload, L"0 - Disabled (ObjectDBX)");
    EXPECT_TRUE(E::bDbx);
    EXPECT_EQ(app.GetProfileString(L"DxSettings", L"KvCentrals", L""), fields.m_sKvCentrals) << "saved";
    KvModal::Remove();
}

TEST(AgentDwgDialogs, ChangedSyncFoldersAskForARestartAndNoKeepsTheDialogOpen)
{
    Installation install;
    using E = CiMoxelDwgEngine;
    // Unlike in the test before last, the current repository really exists here. With that, a
    // changed folder brings up the restart question.
    CreateDirectoryW((install.temp / L"KV").c_str(), nullptr);
    E::sKvLocalCache = (install.temp / L"KV\\").c_str(); // the current repository exists
    CiMoxelAgentDwgFoldersDlg dlg;
    install.fill(&dlg);
    // Programs and demand loading are made equal to the dialog's, so that the folders are what
    // differs.
    E::sAcExe = dlg.m_sAcExe;
    E::sAcCoreExe = dlg.m_sAcCoreExe;
    E::sAcDemandload = dlg.m_sAcDemandload;
    dlg.m_sKvHistoryDocs = (install.temp / L"Other history\\").c_str();
    // Static, so it is cleared first; otherwise a value left over could satisfy the check at the
    // end.
    CiDxRepo::m_bRebootPending = false;
    INT_PTR result = 0;
    bool openAfterNo = false;
    runShown([&] { result = dlg.DoModal(); },
             {
                 [&] {
                     if (!shown(dlg) || !enabled(dlg.m_hWnd, IDOK))
                         return false;
                     kvtest::postClick(item(dlg.m_hWnd, IDOK));
                     return true;
                 },
                 [&] {
                     if (KvModal::GetCount() < 2)
                         return false;
                     // The second record is the question, answered with No. The dialog must still
                     // be open, and the next OK asks again and gets Yes.
                     openAfterNo = IsWindowVisible(dlg.m_hWnd) != FALSE;
                     kvtest::postClick(item(dlg.m_hWnd, IDOK));
                     return true;
                 },
             },
             {IDNO, IDYES});
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(result, IDOK);
    const auto boxes = boxTexts();
    // At least two: the question is asked once for each press of OK, and the test does not forbid
    // further boxes.
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].find(L"Sync Folders modified\n\nA restart is required"), 0u);
    EXPECT_TRUE(CiDxRepo::m_bRebootPending);
    // Cleared again along with the folder, so that tests run later do not see a restart pending.
    CiDxRepo::m_bRebootPending = false;
    E::sKvLocalCache.Empty();
    KvModal::Remove();
}
