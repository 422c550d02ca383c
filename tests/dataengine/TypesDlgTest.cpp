// The column type and column flag dialogs shown for real, alone and from the columns dialog's pick
// buttons, and the data-link notices with their "do not show again" box, driven by posted input.
#include "korvane.h"
#include "CiAutomationTracker.h"
#include "CiMoxelColumnPropertiesDlg.h"
#include "CiOledbColFlagsDlg.h"
#include "CiOledbColTypeDlg.h"
#include "MoxelDataRes.h"
#include "MoxelGridRes.h"
#include "ProfileTestApp.h"
#include "iOleDbProvider.h"
#include "DlgInput.h"
#include <gtest/gtest.h>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

// Each dialog test follows one pattern: it sets up the dialog's values, builds a Driver from a
// list of steps, then enters the modal call, which blocks while the steps run. A step returns
// false to be tried again until its window is ready, and true to hand over to the next. Steps only
// act and record into locals, and most expectations follow once the dialog has closed. The tests
// share process-wide state that each must set for itself: the KvModal seam, the Shift key state,
// the product name and the automation count.
kvtest::ProfileTestApp theApp(L"dataengine-typesdlg");

// Reads the whole key table first, so that only Shift changes when it is written back. The high
// bit, 0x80, marks a key as down. The table belongs to the calling thread, so this must run on the
// thread that shows the dialog.
void setShift(bool down)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

HWND list(const CWnd& dlg, int id)
{
    return item(dlg.m_hWnd, id);
}

// The caret is the line with the focus, which in a multiple-selection list is separate from the
// selected lines. It therefore still names a line when nothing is selected.
int caret(HWND listBox)
{
    return (int)SendMessageW(listBox, LB_GETCARETINDEX, 0, 0);
}

// The messages are posted, not sent, so the step returns before the double click closes the
// dialog. The item rectangle and the mouse position are both in client coordinates and need no
// conversion, but the line must be scrolled into view for its centre to lie inside the list.
void postDoubleClickLine(HWND listBox, int line)
{
    RECT r{};
    SendMessageW(listBox, LB_GETITEMRECT, line, (LPARAM)&r);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(listBox, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(listBox, WM_LBUTTONUP, 0, at);
    // The double-click message stands in for the second button-down, as in the sequence Windows
    // itself produces, so the result does not depend on the double-click time.
    PostMessageW(listBox, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(listBox, WM_LBUTTONUP, 0, at);
}

TEST(ColTypeDlg, ListsTheTypeTableAndChoosesByDoubleClick)
{
    // With the seam out of the way DoModal opens a real window, which the steps need.
    KvModal::Remove();
    CiOledbColTypeDlg dlg(nullptr);
    dlg.m_wType = static_cast<DBTYPEENUM>(130);
    std::vector<std::wstring> lines;
    int preselected = -1;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            lines = listLines(list(dlg, IDC_MOXEL_LIST_COLTYPE));
            preselected = caret(list(dlg, IDC_MOXEL_LIST_COLTYPE));
            expectCaptured(dlg.m_hWnd, L"dataengine-typedlg");
            postDoubleClickLine(list(dlg, IDC_MOXEL_LIST_COLTYPE), 3);
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    ASSERT_EQ(39u, lines.size());
    EXPECT_EQ(L"<None> - No Data Link", lines[0]);
    EXPECT_EQ(L"WSTR - Text", lines[1]);
    EXPECT_EQ(L"I4 - Four-byte, signed integer", lines[3]);
    EXPECT_EQ(L"DBTIME2 - dbtime2", lines[36]);
    EXPECT_EQ(L"<Unknown> - Unknown data type", lines[38]);
    EXPECT_EQ(1, preselected);
    EXPECT_EQ(3, static_cast<int>(dlg.m_wType));
}

TEST(ColTypeDlg, PreselectionAndOkWithoutCurrentItem)
{
    KvModal::Remove();
    struct {
        int type;
        int line;
    } cases[] = {{999, 0}, {145, 36}};
    for (const auto& c : cases) {
        CiOledbColTypeDlg dlg(nullptr);
        dlg.m_wType = static_cast<DBTYPEENUM>(c.type);
        int preselected = -1, top = -1;
        bool openAfterOk = false;
        Driver driver({
            [&] {
                if (!shown(dlg)) return false;
                HWND box = list(dlg, IDC_MOXEL_LIST_COLTYPE);
                preselected = caret(box);
                top = (int)SendMessageW(box, LB_GETTOPINDEX, 0, 0);
                // Index -1 applies the deselection to all lines at once, a form that only
                // multiple-selection lists accept.
                SendMessageW(box, LB_SETSEL, FALSE, -1); // nothing chosen
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
            [&] {
                // This step comes after the posted OK, so a dialog still on screen means OK was
                // refused. Cancel then ends it, which is why DoModal is expected to return
                // IDCANCEL.
                openAfterOk = shown(dlg);
                kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
                return true;
            },
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(c.line, preselected) << c.type;
        EXPECT_TRUE(openAfterOk) << c.type;
        EXPECT_EQ(c.type, static_cast<int>(dlg.m_wType));
        if (c.line >= 11) {
            EXPECT_GT(top, 0) << "scrolled so the chosen line is not on the edge";
        }
    }
}

TEST(ColFlagsDlg, MainBitsEditedOthersKept)
{
    KvModal::Remove();
    // Shift held at opening switches the dialog to its full list, so a leftover key state would
    // break the seven-line expectation.
    setShift(false);
    CiOledbColFlagsDlg dlg(nullptr);
    dlg.m_dwFlags = 0x4 | 0x20 | 0x02000000; // WRITE is not listed
    std::vector<std::wstring> lines;
    std::vector<int> checks;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            HWND box = list(dlg, IDC_MOXEL_LIST_COLFLAGS);
            lines = listLines(box);
            for (int i = 0; i < (int)lines.size(); ++i)
                checks.push_back(dlg.m_listFlags.GetCheck(i));
            expectCaptured(dlg.m_hWnd, L"dataengine-flagsdlg");
            postClickLine(box, 2, 6); // the box of ISLONG
            postClickLine(box, 1, 6); // the box of ISNULLABLE
            return true;
        },
        [&] {
            // Waits for the effect of the click posted last. Messages are handled in order, so
            // once ISNULLABLE is clear the ISLONG click has been handled too, and OK cannot
            // overtake either.
            if (dlg.m_listFlags.GetCheck(1) != 0) return false;
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_FALSE(dlg.m_bShowAll);
    const std::vector<std::wstring> expected = {L" ISFIXEDLENGTH", L" ISNULLABLE",      L" ISLONG",  L" KEYCOLUMN",
                                                L" ISAUTOINCREMENT", L" ISNULLABLESET", L" ISUNIQUE"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1, 0, 0, 0}), checks);
    // ISNULLABLE (0x20) went and ISLONG (0x80) came. KEYCOLUMN (0x02000000) was left alone, and
    // WRITE (0x4) survives although the short list has no line for it.
    EXPECT_EQ(0x4u | 0x80u | 0x02000000u, dlg.m_dwFlags);
}

TEST(ColFlagsDlg, ShiftListsEveryBit)
{
    KvModal::Remove();
    CiOledbColFlagsDlg dlg(nullptr);
    dlg.m_dwFlags = 0x800;
    std::vector<std::wstring> lines;
    int reservedCheck = -1;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            setShift(false);
            lines = listLines(list(dlg, IDC_MOXEL_LIST_COLFLAGS));
            // The full list has one line per bit, so the line number is the bit number: 0x800 is 1
            // shifted left by 11.
            reservedCheck = dlg.m_listFlags.GetCheck(11);
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    // Shift must be down before DoModal, because the list is filled as the dialog opens. The step
    // releases it again before it posts OK.
    setShift(true);
    EXPECT_EQ(IDOK, dlg.DoModal());
    setShift(false);
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_TRUE(dlg.m_bShowAll);
    ASSERT_EQ(32u, lines.size());
    EXPECT_EQ(L" ISBOOKMARK", lines[0]);
    EXPECT_EQ(L" (reserved)", lines[11]); // 0x800
    EXPECT_EQ(L" SS_ISCOLUMNSET", lines[31]);
    EXPECT_EQ(1, reservedCheck);
    EXPECT_EQ(0x800u, dlg.m_dwFlags);
}

// The columns dialog's "..." buttons open the two dialogs at the shown column's values and take
// their answers back.
TEST(ColumnsDlgPickers, TypeAndFlagsChosenInTheirDialogs)
{
    KvModal::Remove();
    setShift(false);
    CiMoxelColumnPropertiesDlg dlg;
    dlg.m_columns.append(IRb(6, L"Layer", 1, L"Layer", 70, (short)130, 91, 0x20L, 293, true, 0));
    int typeShown = -1;
    DWORD flagsShown = 0;
    std::wstring typeText, flagsText;
    Driver driver({
        [&] {
            // Waits until the first column is selected as well, since the pick buttons work on the
            // shown column.
            if (!shown(dlg) || dlg.m_nSel != 0) return false;
            kvtest::postClick(item(dlg.m_hWnd, IDC_MOXEL_TYPE_PICK));
            return true;
        },
        [&] {
            // The columns dialog creates the picker itself, so the test has no object for it and
            // finds the window by its title.
            HWND picker = kvtest::findDialog(L"Data Type");
            if (!picker) return false;
            HWND box = item(picker, IDC_MOXEL_LIST_COLTYPE);
            typeShown = caret(box);
            expectCaptured(picker, L"dataengine-columns-typepick");
            postDoubleClickLine(box, 3);
            return true;
        },
        [&] {
            if (kvtest::findDialog(L"Data Type")) return false;
            typeText = text(dlg.m_hWnd, IDC_MOXEL_TYPE);
            kvtest::postClick(item(dlg.m_hWnd, IDC_MOXEL_FLAGS_PICK));
            return true;
        },
        [&] {
            HWND picker = kvtest::findDialog(L"Data Flags");
            if (!picker) return false;
            // Only the permanent handle map yields the dialog's own object, which makes the
            // downcast valid; a temporary wrapper would not be a CiOledbColFlagsDlg. Null leaves
            // flagsShown at 0 and fails the later check.
            CiOledbColFlagsDlg* flags = static_cast<CiOledbColFlagsDlg*>(CWnd::FromHandlePermanent(picker));
            flagsShown = flags ? flags->m_dwFlags : 0;
            expectCaptured(picker, L"dataengine-columns-flagspick");
            postClickLine(item(picker, IDC_MOXEL_LIST_COLFLAGS), 3, 6); // KEYCOLUMN
            kvtest::postClick(item(picker, IDOK));
            return true;
        },
        [&] {
            if (kvtest::findDialog(L"Data Flags")) return false;
            flagsText = text(dlg.m_hWnd, IDC_MOXEL_FLAGS);
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(1, typeShown);
    EXPECT_EQ(L"DBTYPE_I4", typeText);
    // The picker opens with the column's 0x20 plus 0x10000000, a bit that the value stored under
    // 91 did not have. Ticking KEYCOLUMN drops both and leaves 0x02000000 alone.
    EXPECT_EQ(0x10000020u, flagsShown);
    // A key column just made is not nullable.
    EXPECT_EQ(L"0x02000000", flagsText);
    IRb column = dlg.m_columns.getatk(0);
    EXPECT_EQ(3, (int)column.find(70));
    EXPECT_TRUE((bool)column.find(292));
    EXPECT_FALSE((bool)column.find(293));
}

// A notice shown for real: ticks its box when asked, then presses a button.
int answerNotice(int (*notice)(), const std::wstring& title, bool tick, int button, const wchar_t* capture = nullptr)
{
    KvModal::Install();
    // This queued answer makes the seam show the notice for real instead of answering for it.
    KvModal::Push(KvModal::answerShow);
    Driver driver({
        [&] {
            HWND dialog = kvtest::findDialog(title);
            if (!dialog) return false;
            if (capture)
                expectCaptured(dialog, capture);
            // The tick is sent so that it is in place before the button message, which is posted
            // so that the step can return before the notice closes.
            if (tick)
                SendMessageW(dialog, TDM_CLICK_VERIFICATION, TRUE, FALSE);
            PostMessageW(dialog, TDM_CLICK_BUTTON, button, 0);
            return true;
        },
    });
    const int answer = notice();
    EXPECT_FALSE(driver.timedOut()) << CW2A(title.c_str()).operator LPSTR();
    KvModal::Remove();
    return answer;
}

// Whether the notice asks (a scripted seam records a shown notice).
bool asks(int (*notice)())
{
    KvModal::Install();
    // The notice gets a Cancel so that the question itself leaves no saved answer; otherwise a
    // later answerNotice on the same notice would wait for a window that never appears.
    KvModal::Push(IDCANCEL);
    notice();
    const bool shownNotice = KvModal::GetCount() > 0;
    KvModal::Remove();
    return shownNotice;
}

// Gives the notice the plain function shape that answerNotice and asks take. The product it warns
// about comes from m_sDBMS, which must be set beforehand.
int crashTest()
{
    return iOleDbProvider::TaskWarnCrashTest();
}

int preferOdbc()
{
    return iOleDbProvider::TaskInfoDataLinkPreferOdbc();
}

int confirmDrivers()
{
    return iOleDbProvider::TaskInfoDataLinkConfirmDrivers();
}

TEST(DataLinkNotices, CrashTestSilencedOnlyByYesAndPerProduct)
{
    iOleDbProvider::m_sDBMS = L"MySQL";
    const std::wstring title = L"Data Link Properties Warning (MySQL)";
    EXPECT_EQ(IDNO, answerNotice(crashTest, title, true, IDNO, L"dataengine-notice-crashtest"));
    EXPECT_TRUE(asks(crashTest)) << "No does not silence it";
    EXPECT_EQ(IDYES, answerNotice(crashTest, title, true, IDYES));
    EXPECT_FALSE(asks(crashTest));
    // Called without the seam: a silenced notice returns the remembered Yes without opening a
    // window.
    EXPECT_EQ(IDYES, crashTest());
    // The default of 1 means that a 0 can only come from a stored value. The product name is part
    // of the key, so PostgreSQL is still asked about below.
    EXPECT_EQ(0, (int)theApp.GetProfileInt(L"Confirmation", L"WarnCrashTestMySQL", 1));
    iOleDbProvider::m_sDBMS = L"PostgreSQL";
    EXPECT_TRUE(asks(crashTest)) << "another product is still warned";
    iOleDbProvider::m_sDBMS.Empty();
}

TEST(DataLinkNotices, CancelNeverSilencesAndAutomationSkipsConfirmDrivers)
{
    EXPECT_EQ(IDCANCEL, answerNotice(preferOdbc, L"Data Link Options (ODBC)", true, IDCANCEL));
    EXPECT_TRUE(asks(preferOdbc));
    EXPECT_EQ(IDOK, answerNotice(preferOdbc, L"Data Link Options (ODBC)", true, IDOK));
    EXPECT_FALSE(asks(preferOdbc));
    EXPECT_EQ(IDOK, preferOdbc());

    CiAutomationTracker::m_nAutomationCalls = 1;
    EXPECT_FALSE(asks(confirmDrivers));
    EXPECT_EQ(IDYES, confirmDrivers());
    // The count must be back at 0 before the next call, or the notice would be skipped and the
    // Driver would time out. That the notice then appears also shows that the automatic Yes was
    // not remembered.
    CiAutomationTracker::m_nAutomationCalls = 0;
    EXPECT_EQ(IDNO, answerNotice(confirmDrivers, L"Enable All Data Source Menus", true, IDNO));
    EXPECT_FALSE(asks(confirmDrivers)) << "No is remembered too";
    // A lambda without captures converts to the function pointer the helpers take, and it can
    // supply the null argument.
    auto dataLinkPw = [] { return iOleDbProvider::TaskWarnDataLinkPw(nullptr); };
    EXPECT_EQ(IDYES, answerNotice(dataLinkPw, L"Data Link Security", false, IDYES, L"dataengine-notice-datalinkpw"));
    EXPECT_TRUE(asks(dataLinkPw)) << "the box was not ticked";
}

} // namespace
