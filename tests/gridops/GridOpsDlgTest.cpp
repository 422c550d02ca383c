// The table operations' dialogs (sort, group, filter) under Xvfb with posted input: captions, the
// hidden-column count, the rules between the options and OK, and the remembered settings stored on
// OK only.
#include "CiMoxelCollateDlg.h"
#include "CiMoxelFilterDlg.h"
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
    FreshSettings() { reset(); }
    ~FreshSettings() { reset(); }
    static void reset()
    {
        TableSettings::caseSensitive = TableSettings::entireRow = TableSettings::entireColumn = true;
        TableSettings::reverse = TableSettings::clear = TableSettings::cutToClipboard = false;
        TableSettings::blankLast = TableSettings::deleteRow = TableSettings::matchEntireCell = true;
        TableSettings::filterText.Empty();
    }
};

bool checked(HWND dlg, int id)
{
    return SendMessageW(item(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

TEST(SortDlg, CaptionTellsTheColumnAndOkStoresTheOptions)
{
    KvModal::Remove();
    FreshSettings fresh;
    CiMoxelSortDlg dlg(nullptr);
    dlg.m_sLabel = L"Count";
    dlg.m_nHidden = 2;
    dlg.m_nColumnType = DBTYPE_I4;
    std::wstring caption, entireRow;
    bool blanksLast = false;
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
    EXPECT_TRUE(TableSettings::reverse);
}

TEST(CollateDlg, ClearAndDeleteExcludeEachOtherAndCancelStoresNothing)
{
    KvModal::Remove();
    FreshSettings fresh;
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
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_CLEAR));
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_CLEAR));
            return true;
        },
        [&] {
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
            okWithEntire = enabled(dlg.m_hWnd, IDOK);
            entireAtStart = checked(dlg.m_hWnd, IDC_GRID_MATCHENTIRE);
            kvtest::postClick(item(dlg.m_hWnd, IDC_GRID_MATCHENTIRE));
            return true;
        },
        [&] {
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
    EXPECT_FALSE(TableSettings::matchEntireCell);
}

} // namespace
