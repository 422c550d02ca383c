// The table operations' dialogs (sort, group, filter, join) under Xvfb with posted input: captions, the
// hidden-column count, the rules between the options and OK, and the remembered settings stored on
// OK only.
#include "CiMoxelCollateDlg.h"
#include "CiMoxelFilterDlg.h"
#include "CiMoxelJoinDlg.h"
#include "CiMoxelSortDlg.h"
#include "GridTableDlgIds.h"
#include "MoxelGridTableSettings.h"
#include "korvane.h"
#include "DlgInput.h"
#include <gtest/gtest.h>

using namespace griddlgtest;
using kvtest::Driver;
using moxelgrid::TableSettings;

namespace {

// The settings as a fresh process has them.
struct FreshSettings {
    // The settings are static and outlive each test. Resetting on the way in gives a known start,
    // and resetting in the destructor also covers a test that leaves early through a failed
    // assertion.
    FreshSettings() { reset(); }
    ~FreshSettings() { reset(); }
    static void reset()
    {
        // Written out by hand, so a changed start value in the settings has to be repeated here.
        // Delete row and entire row both start on, which the group test below relies on.
        TableSettings::caseSensitive = TableSettings::entireRow = TableSettings::entireColumn = true;
        TableSettings::reverse = TableSettings::clear = TableSettings::cutToClipboard = false;
        TableSettings::blankLast = TableSettings::deleteRow = TableSettings::matchEntireCell = true;
        TableSettings::filterText.Empty();
        TableSettings::joinType = CiMoxelJoinDlg::typeRelation;
        TableSettings::joinUpdate = TableSettings::joinIgnoreBlanks = true;
        TableSettings::joinOuter = TableSettings::joinAddColumns = false;
    }
};

bool checked(HWND dlg, int id)
{
    return SendMessageW(item(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

TEST(SortDlg, CaptionTellsTheColumnAndOkStoresTheOptions)
{
    // Takes away any seam an earlier test left installed, which would answer DoModal itself and
    // keep the window from being driven.
    KvModal::Remove();
    FreshSettings fresh;
    CiMoxelSortDlg dlg(nullptr);
    dlg.m_sLabel = L"Count";
    // The hidden count appears in the label of the entire-row box, and the integer column type
    // makes the caption say "(Numeric)".
    dlg.m_nHidden = 2;
    dlg.m_nColumnType = DBTYPE_I4;
    std::wstring caption, entireRow;
    bool blanksLast = false;
    // Set up before DoModal, which does not return until a step closes the dialog. The captured
    // variables are declared first, so they live longer than the driver.
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            caption = kvtest::windowText(dlg.m_hWnd);
            entireRow = text(dlg.m_hWnd, IDC_GRID_ENTIREROW);
            blanksLast = checked(dlg.m_hWnd, IDC_GRID_BLANKSLAST);
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_REVERSE));
            return true;
        },
        [&] {
            // Waits until the posted click has taken effect, so that the picture and OK both see
            // the changed box.
            if (!checked(dlg.m_hWnd, IDC_GRID_REVERSE)) return false;
            expectCaptured(dlg.m_hWnd, L"gridops-sort");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(caption, L"Sort - [Count] (Numeric)");
    EXPECT_EQ(entireRow, L"Entire &Row (2 hidden)");
    EXPECT_TRUE(blanksLast);
    // Reverse was reset to false, so true here can only have been stored by OK.
    EXPECT_TRUE(TableSettings::reverse);
}

TEST(CollateDlg, ClearAndDeleteExcludeEachOtherAndCancelStoresNothing)
{
    KvModal::Remove();
    FreshSettings fresh;
    // Combined with the remembered delete row this is a pair the dialog does not accept, so it
    // opens with OK disabled.
    TableSettings::entireRow = false;
    CiMoxelCollateDlg dlg(nullptr);
    dlg.m_sLabel = L"Layer";
    dlg.m_nSpanned = 1;
    bool clearAtStart = false, okAtStart = true, okAfter = false, deleteAfter = true;
    std::wstring caption;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            caption = kvtest::windowText(dlg.m_hWnd);
            clearAtStart = checked(dlg.m_hWnd, IDC_GRID_CLEAR);
            // Delete row is still on (remembered) without whole rows: OK waits.
            okAtStart = enabled(dlg.m_hWnd, IDOK);
            // Clear starts checked, so the first click turns it off and the second turns it on
            // again. Turning it on is what takes delete row off, and with that conflict gone OK
            // becomes available.
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_CLEAR));
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_CLEAR));
            return true;
        },
        [&] {
            // Clear alone would prove nothing, as it was already checked at the start; delete row
            // going off shows that the clicks have been handled.
            if (!checked(dlg.m_hWnd, IDC_GRID_CLEAR) || checked(dlg.m_hWnd, IDC_GRID_DELETEROW)) return false;
            okAfter = enabled(dlg.m_hWnd, IDOK);
            deleteAfter = checked(dlg.m_hWnd, IDC_GRID_DELETEROW);
            expectCaptured(dlg.m_hWnd, L"gridops-group");
            kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
            return true;
        },
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(caption, L"Group - [Layer]");
    EXPECT_TRUE(clearAtStart);
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(okAfter);
    EXPECT_FALSE(deleteAfter);
    // In the dialog both boxes stood the other way round when it closed, so these values show that
    // Cancel wrote nothing back.
    EXPECT_TRUE(TableSettings::deleteRow);
    EXPECT_FALSE(TableSettings::clear);
}

TEST(FilterDlg, OkNeedsTextOrEntireMatchAndStoresTheText)
{
    KvModal::Remove();
    FreshSettings fresh;
    CiMoxelFilterDlg dlg(nullptr);
    dlg.m_sLabel = L"Layer";
    bool okWithEntire = false, okWithout = true, okWithText = false;
    bool entireAtStart = false;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            // The text is still empty here, so matching the entire cell is enough by itself to
            // allow OK, a filter for blank cells included.
            okWithEntire = enabled(dlg.m_hWnd, IDOK);
            entireAtStart = checked(dlg.m_hWnd, IDC_GRID_MATCHENTIRE);
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_MATCHENTIRE));
            return true;
        },
        [&] {
            // Only when the box is off does the empty text matter, so OK is read after the click
            // has been handled.
            if (checked(dlg.m_hWnd, IDC_GRID_MATCHENTIRE)) return false;
            okWithout = enabled(dlg.m_hWnd, IDOK);
            kvtest::postTyping(item(dlg.m_hWnd, IDC_GRID_FILTERTEXT), L"Wall");
            return true;
        },
        [&] {
            if (!enabled(dlg.m_hWnd, IDOK)) return false;
            okWithText = true;
            expectCaptured(dlg.m_hWnd, L"gridops-filter");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached() ;
    // The text's change while the controls are filled leaves the remembered options as they were.
    EXPECT_TRUE(entireAtStart);
    EXPECT_TRUE(okWithEntire);
    EXPECT_FALSE(okWithout);
    EXPECT_TRUE(okWithText);
    EXPECT_EQ(TableSettings::filterText, L"Wall");
    // The box was on after the reset and switched off in the dialog; OK stores that together with
    // the text.
    EXPECT_FALSE(TableSettings::matchEntireCell);
}

TEST(JoinDlg, PreviewFollowsTheTypeAndUnionRunsWithoutUpdate)
{
    KvModal::Remove();
    FreshSettings fresh;
    CiMoxelJoinDlg dlg(nullptr);
    dlg.m_sName = L"A.kvg";
    dlg.m_sKeyLabel = L"ID";
    // The two tables spell their shared columns differently (ID and id, Name and NAME), so the
    // expected texts hold only if labels are matched without regard to case. Note and Extra exist
    // on one side only and appear in neither preview.
    for (const wchar_t* l : {L"ID", L"Name", L"Note"})
        dlg.m_asLabels.Add(l);
    dlg.m_asOthers.Add(L"B.kvg");
    CStringArray theirs;
    for (const wchar_t* l : {L"id", L"NAME", L"Extra"})
        theirs.Add(l);
    // The dialog is given the address of the list, so the list must outlive DoModal. Its position
    // matches that of B.kvg among the other tables.
    dlg.m_apOtherLabels.push_back(&theirs);
    std::wstring caption, relation, unionText, match;
    bool okAtStart = false;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            caption = kvtest::windowText(dlg.m_hWnd);
            relation = text(dlg.m_hWnd, IDC_GRID_JOIN_PREVIEW);
            match = text(dlg.m_hWnd, IDC_GRID_JOIN_MATCH);
            okAtStart = enabled(dlg.m_hWnd, IDOK);
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_JOIN_UNION));
            return true;
        },
        [&] {
            // The update box going disabled is the sign that the union type has taken effect; the
            // preview is read only then.
            if (enabled(dlg.m_hWnd, IDC_GRID_JOIN_UPDATE)) return false;
            unionText = text(dlg.m_hWnd, IDC_GRID_JOIN_PREVIEW);
            expectCaptured(dlg.m_hWnd, L"gridops-join");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut());
    EXPECT_EQ(caption, L"Join - A.kvg");
    // The matching column is shown in the other table's spelling, although the key was given as
    // ID.
    EXPECT_EQ(match, L"id");
    EXPECT_TRUE(okAtStart);
    EXPECT_EQ(relation, L"Data will be copied into A.kvg from B.kvg.  Rows in column ID will be matched.  "
                        L"Columns Name will be updated.  ");
    EXPECT_EQ(unionText, L"Data will be appended to A.kvg from B.kvg.  Rows with data in columns ID, Name will be added.  ");
    EXPECT_EQ(dlg.m_sOther, L"B.kvg");
    EXPECT_EQ(TableSettings::joinType, CiMoxelJoinDlg::typeUnion);
    // A union runs without updating, but the remembered choice stays on, so a later relation join
    // finds it as the user left it.
    EXPECT_FALSE(dlg.m_bUpdate);
    EXPECT_TRUE(TableSettings::joinUpdate);
}

} // namespace
