// The column pick dialog over small column lists, ticked and unticked with real clicks and keys.
#include "korvane.h"
#include "CiMoxelColumnPickDlg.h"
#include "MoxelGridRes.h"
#include "DlgInput.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

// Column records with these labels, each with a width so that a record is more than its label.
IRbl columnsLabelled(std::initializer_list<const wchar_t*> labels)
{
    IRbl columns;
    // Widths count up from 40 in list order, so of three labels the last gets 42, and a surviving
    // record can be told by its width as well as by its label.
    short width = 40;
    for (const wchar_t* label : labels)
        columns.append(IRb(6, label, 76, width++, 0));
    return columns;
}

std::vector<std::wstring> labelsOf(const IRbl& columns)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < columns.count(); i++)
        out.push_back(std::wstring(CString(columns.getatk(i).find(6)).GetString()));
    return out;
}

HWND listOf(const CWnd& dlg)
{
    return item(dlg.m_hWnd, IDC_MOXEL_COLUMN_LIST);
}

TEST(ColumnPickDlg, UntickedColumnIsDroppedAndTheOthersKeepTheirOrder)
{
    KvModal::Remove();
    IRbl columns = columnsLabelled({L"Layer", L"Handle", L"Color"});
    CiMoxelColumnPickDlg dlg(columns);
    dlg.m_sGrid = L"Lines";
    int ticked = 0;
    std::wstring grid;
    // The driver has to exist before DoModal, which does not return until the dialog closes. A
    // step returns false while the dialog is not yet in the state it needs, and posts its input
    // only once it is.
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            for (int i = 0; i < 3; i++) ticked += dlg.m_list.GetCheck(i);
            grid = text(dlg.m_hWnd, IDC_MOXEL_GRID_NAME);
            postClickLine(listOf(dlg), 1, 6); // on the check box of "Handle"
            kvtest::postTyping(item(dlg.m_hWnd, IDC_MOXEL_GRID_NAME), L"Lines 2");
            return true;
        },
        [&] {
            // Waits until the posted click has been handled; pressing OK earlier could close the
            // dialog with "Handle" still ticked.
            if (dlg.m_list.GetCheck(1) != 0) return false;
            expectCaptured(dlg.m_hWnd, L"griddlg-columnpick");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(3, ticked);
    EXPECT_EQ(L"Lines", grid);
    // After OK m_columns holds the ticked records only, so "Color" has moved from index 2 to index
    // 1.
    EXPECT_EQ((std::vector<std::wstring>{L"Layer", L"Color"}), labelsOf(dlg.m_columns));
    // Whole records are kept, not only labels.
    EXPECT_EQ(42, (int)dlg.m_columns.getatk(1).find(76));
    EXPECT_EQ(CString(L"Lines 2"), dlg.m_sGrid);
    EXPECT_EQ(3, columns.count()) << "the caller's list is not touched";
}

TEST(ColumnPickDlg, NothingTickedDisablesOk)
{
    KvModal::Remove();
    CiMoxelColumnPickDlg dlg(columnsLabelled({L"Layer", L"Handle"}));
    // Both start as the opposite of what is expected, so a step that did not run cannot pass for a
    // good result.
    bool okAfterUntick = true, openAfterOk = false;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            // The space bar unticks the line with the caret.
            HWND list = listOf(dlg);
            SetFocus(list);
            PostMessageW(list, LB_SETCURSEL, 0, 0);
            postKey(list, VK_SPACE);
            postClickLine(list, 1, 6);
            return true;
        },
        [&] {
            if (dlg.m_list.GetCheck(0) || dlg.m_list.GetCheck(1)) return false;
            okAfterUntick = enabled(dlg.m_hWnd, IDOK);
            // A disabled button sends nothing when clicked, so the command is posted straight to
            // the dialog and Enter is tried as well: the refusal must not rest on the greyed
            // button alone.
            PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
            postKey(listOf(dlg), VK_RETURN);
            return true;
        },
        [&] {
            openAfterOk = shown(dlg);
            kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
            return true;
        },
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_FALSE(okAfterUntick);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(2, dlg.m_columns.count());
}

TEST(ColumnPickDlg, DoubleClickIsOk)
{
    KvModal::Remove();
    CiMoxelColumnPickDlg dlg(columnsLabelled({L"Layer", L"Handle", L"Color"}));
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            postClickLine(listOf(dlg), 0, 6);
            return true;
        },
        [&] {
            if (dlg.m_list.GetCheck(0) != 0) return false;
            RECT r{};
            SendMessageW(listOf(dlg), LB_GETITEMRECT, 2, (LPARAM)&r);
            LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            PostMessageW(listOf(dlg), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            PostMessageW(listOf(dlg), WM_LBUTTONUP, 0, at);
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ((std::vector<std::wstring>{L"Handle", L"Color"}), labelsOf(dlg.m_columns));
}

TEST(ColumnPickDlg, DuplicateLabelEndsWithMinusOneNamingIt)
{
    KvModal::Install();
    KvModal::ClearRecords();
    KvModal::Push(KvModal::answerShow); // the dialog itself runs; the message box is answered
    CiMoxelColumnPickDlg dlg(columnsLabelled({L"Layer", L"Handle", L"Layer"}));
    // MFC's DoModal also returns -1 when a dialog cannot be created, so the message text has to be
    // checked as well. No driver is needed, since the dialog ends by itself.
    EXPECT_EQ(-1, dlg.DoModal());
    bool named = false;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (KvModal::GetRecord(i).text == L"Cannot select columns. Column Layer is not a unique name.")
            named = true;
    KvModal::Remove();
    EXPECT_TRUE(named);
    EXPECT_EQ(3, dlg.m_columns.count());
}

} // namespace
