// The script functions dialog shown for real through the modal seam and driven with typed names,
// clicks on its buttons and list lines: adding and deleting entries, the button states, the names
// that can never be added, "&Edit" and the double-click naming the procedure, OK and Cancel.
#include "kvafx.h"
#include "CiScriptFunctionDlg.h"
#include "CiScriptFunctionDlgIds.h"
#include "DlgInput.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace griddlgtest;
using kvtest::Driver;
using kvtest::postClick;

namespace {

std::vector<std::wstring> entriesOf(const CStringArray& a)
{
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < a.GetSize(); i++)
        out.push_back(a[i].GetString());
    return out;
}

CiScriptFunctionDlg* makeDlg(std::initializer_list<const wchar_t*> names)
{
    auto* dlg = new CiScriptFunctionDlg;
    for (const wchar_t* n : names)
        dlg->m_aFunctions.Add(n);
    return dlg;
}

// The dialog's list as shown.
std::vector<std::wstring> listed(HWND dlg)
{
    return griddlgtest::listLines(item(dlg, IDC_SCRIPTFN_LIST));
}

int selected(HWND dlg)
{
    return (int)SendMessageW(item(dlg, IDC_SCRIPTFN_LIST), LB_GETCURSEL, 0, 0);
}

// OK, "&Add", "&Edit", "&Delete" enabled, as a string such as "OA--".
std::string states(HWND dlg)
{
    std::string s;
    s += enabled(dlg, IDOK) ? 'O' : '-';
    s += enabled(dlg, IDC_SCRIPTFN_ADD) ? 'A' : '-';
    s += enabled(dlg, IDC_SCRIPTFN_EDIT) ? 'E' : '-';
    s += enabled(dlg, IDC_SCRIPTFN_DELETE) ? 'D' : '-';
    return s;
}

void type(HWND dlg, int id, const std::wstring& text)
{
    kvtest::postTyping(item(dlg, id), text);
}

// The text has arrived in the field (posted characters are handled in order).
bool fieldIs(HWND dlg, int id, const std::wstring& text)
{
    return griddlgtest::text(dlg, id) == text;
}

// A double-click as the user gives it: the cursor is over the point, then the clicks arrive.
void postDoubleClick(HWND list, POINT at)
{
    POINT screen = at;
    ClientToScreen(list, &screen);
    SetCursorPos(screen.x, screen.y);
    LPARAM lp = MAKELPARAM(at.x, at.y);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(list, WM_LBUTTONUP, 0, lp);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
    PostMessageW(list, WM_LBUTTONUP, 0, lp);
}

POINT lineMiddle(HWND list, int line)
{
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, line, (LPARAM)&r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Runs the dialog through the modal seam, which lets it show, with the driver's steps; checks that
// the seam saw the dialog by its class, caption and template.
INT_PTR runShown(CiScriptFunctionDlg& dlg, std::vector<Driver::Step> steps)
{
    KvModal::Install();
    KvModal::Push(KvModal::answerShow);
    INT_PTR result;
    bool timedOut;
    size_t reached;
    {
        Driver driver(std::move(steps));
        result = dlg.DoModal();
        timedOut = driver.timedOut();
        reached = driver.stepReached();
    }
    EXPECT_FALSE(timedOut) << "step " << reached;
    EXPECT_EQ(1, KvModal::GetCount());
    if (KvModal::GetCount() == 1) {
        KvModalRecord r = KvModal::GetRecord(0);
        EXPECT_EQ(CString(L"CiScriptFunctionDlg"), r.text);
        EXPECT_EQ(CString(L"Functions"), r.caption);
        EXPECT_EQ((UINT)IDD_SCRIPT_FUNCTIONS, r.flags);
    }
    KvModal::Remove();
    return result;
}

TEST(ScriptFunctionDlg, AddSelectRetypeDeleteAndOk)
{
    std::unique_ptr<CiScriptFunctionDlg> dlg(makeDlg({L"Total", L"Sum"}));
    HWND h = nullptr;
    std::string atStart, typedCheck, afterAdd, afterSelect, retyped, afterDelete, typedArea;
    std::wstring params, nameAfterSelect;
    std::vector<std::wstring> listAfterAdd, listAfterDelete;
    int selAtStart = 0, selAfterAdd = -1;
    INT_PTR result = runShown(*dlg, {
        [&] {
            if (!shown(*dlg)) return false;
            h = dlg->m_hWnd;
            atStart = states(h);
            selAtStart = selected(h);
            params = text(h, IDC_SCRIPTFN_PARAMS);
            type(h, IDC_SCRIPTFN_NAME, L"Check");
            return true;
        },
        [&] {
            if (!fieldIs(h, IDC_SCRIPTFN_NAME, L"Check")) return false;
            typedCheck = states(h);
            postClick(item(h, IDC_SCRIPTFN_ADD));
            return true;
        },
        [&] {
            if (listed(h).size() != 3) return false;
            listAfterAdd = listed(h);
            afterAdd = states(h);
            selAfterAdd = selected(h);
            expectCaptured(h, L"shell-scriptfunctions-added");
            postClickLine(item(h, IDC_SCRIPTFN_LIST), 2);
            return true;
        },
        [&] {
            if (fieldIs(h, IDC_SCRIPTFN_NAME, L"Check")) return false;
            nameAfterSelect = text(h, IDC_SCRIPTFN_NAME);
            afterSelect = states(h);
            type(h, IDC_SCRIPTFN_NAME, L"check");
            return true;
        },
        [&] {
            if (!fieldIs(h, IDC_SCRIPTFN_NAME, L"check")) return false;
            retyped = states(h);
            postClick(item(h, IDC_SCRIPTFN_DELETE));
            return true;
        },
        [&] {
            if (listed(h).size() != 2) return false;
            listAfterDelete = listed(h);
            afterDelete = states(h);
            type(h, IDC_SCRIPTFN_NAME, L"Area");
            type(h, IDC_SCRIPTFN_PARAMS, L"a, b");
            return true;
        },
        [&] {
            if (!fieldIs(h, IDC_SCRIPTFN_PARAMS, L"a, b")) return false;
            typedArea = states(h);
            postClick(item(h, IDC_SCRIPTFN_ADD));
            return true;
        },
        [&] {
            if (listed(h).size() != 3) return false;
            postClick(item(h, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"nCol, nRow", params);
    EXPECT_EQ("----", atStart) << "an empty name allows nothing";
    EXPECT_EQ(LB_ERR, selAtStart);
    EXPECT_EQ("OA--", typedCheck);
    EXPECT_EQ((std::vector<std::wstring>{L"Total", L"Sum", L"Check(nCol, nRow)"}), listAfterAdd);
    EXPECT_EQ("O-ED", afterAdd) << "Check is now taken";
    EXPECT_EQ(2, selAfterAdd) << "the new entry is selected by its name";
    // The item's whole text has a blank and names no entry.
    EXPECT_EQ(L"Check(nCol, nRow)", nameAfterSelect);
    EXPECT_EQ("----", afterSelect);
    EXPECT_EQ("O-ED", retyped) << "names match ignoring case";
    EXPECT_EQ((std::vector<std::wstring>{L"Total", L"Sum"}), listAfterDelete);
    EXPECT_EQ("OA--", afterDelete);
    EXPECT_EQ("OA--", typedArea);
    EXPECT_EQ((std::vector<std::wstring>{L"Total", L"Sum", L"Area(a, b)"}), entriesOf(dlg->m_aFunctions));
    EXPECT_EQ(CString(L""), dlg->m_strChosen);
    EXPECT_EQ(CString(L"Area"), dlg->m_strName);
    EXPECT_EQ(CString(L"a, b"), dlg->m_strParams);
}

// Deleting takes every entry of the name, whatever its parameters.
TEST(ScriptFunctionDlg, DeleteRemovesEveryEntryOfTheName)
{
    std::unique_ptr<CiScriptFunctionDlg> dlg(makeDlg({L"Area(a, b)", L"Total", L"area", L"Areas"}));
    HWND h = nullptr;
    INT_PTR result = runShown(*dlg, {
        [&] {
            if (!shown(*dlg)) return false;
            h = dlg->m_hWnd;
            type(h, IDC_SCRIPTFN_NAME, L"AREA");
            return true;
        },
        [&] {
            if (!fieldIs(h, IDC_SCRIPTFN_NAME, L"AREA")) return false;
            postClick(item(h, IDC_SCRIPTFN_DELETE));
            return true;
        },
        [&] {
            if (listed(h).size() != 2) return false;
            postClick(item(h, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ((std::vector<std::wstring>{L"Total", L"Areas"}), entriesOf(dlg->m_aFunctions));
}

// Names and parameters that must not be added, typed one after the other into one dialog; a
// command that reaches the disabled "&Add" or OK (posted, or Enter) changes nothing.
TEST(ScriptFunctionDlg, ReservedBlankAndParenthesisedInputIsRefused)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* params;
        const char* states; // OK, Add, Edit, Delete
    };
    const Case cases[] = {
        {L"Formula", L"nCol, nRow", "----"},
        {L"MAIN", L"nCol, nRow", "----"},
        {L"Two words", L"nCol, nRow", "----"},
        {L"Check", L"a(b", "----"},
        {L"Check", L"a)", "----"},
        {L"Total", L"x)", "--ED"}, // an existing entry can still be edited or deleted
        {L"Check", L"", "OA--"},    // no parameters is a valid list
    };
    std::unique_ptr<CiScriptFunctionDlg> dlg(makeDlg({L"Total"}));
    HWND h = nullptr;
    std::vector<std::string> seen;
    bool openAfterCommands = false;
    std::vector<Driver::Step> steps{[&] {
        if (!shown(*dlg)) return false;
        h = dlg->m_hWnd;
        return true;
    }};
    for (const Case& c : cases) {
        steps.push_back([&h, c] {
            type(h, IDC_SCRIPTFN_NAME, c.name);
            type(h, IDC_SCRIPTFN_PARAMS, c.params);
            return true;
        });
        steps.push_back([&h, &seen, c] {
            if (!fieldIs(h, IDC_SCRIPTFN_NAME, c.name) || !fieldIs(h, IDC_SCRIPTFN_PARAMS, c.params)) return false;
            seen.push_back(states(h));
            if (strcmp(c.states, "----") == 0) {
                PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_SCRIPTFN_ADD, BN_CLICKED), (LPARAM)item(h, IDC_SCRIPTFN_ADD));
                PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)item(h, IDOK));
                postKey(item(h, IDC_SCRIPTFN_NAME), VK_RETURN);
            }
            return true;
        });
    }
    steps.push_back([&] {
        openAfterCommands = shown(*dlg);
        expectCaptured(h, L"shell-scriptfunctions-refused");
        postClick(item(h, IDCANCEL));
        return true;
    });
    INT_PTR result = runShown(*dlg, std::move(steps));
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(openAfterCommands);
    ASSERT_EQ(std::size(cases), seen.size());
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(cases[i].states, seen[i]) << CW2A(cases[i].name).operator LPSTR() << " / "
                                            << CW2A(cases[i].params).operator LPSTR();
    EXPECT_EQ((std::vector<std::wstring>{L"Total"}), entriesOf(dlg->m_aFunctions));
}

// "&Edit" ends with OK and the name as typed; a name given before the dialog selects the first
// entry it begins (ignoring case).
TEST(ScriptFunctionDlg, EditEndsWithOkNamingTheProcedure)
{
    std::unique_ptr<CiScriptFunctionDlg> dlg(makeDlg({L"Sum", L"Total", L"Totals"}));
    dlg->m_strName = L"tot";
    HWND h = nullptr;
    int selAtStart = -1;
    std::string typedTotal;
    INT_PTR result = runShown(*dlg, {
        [&] {
            if (!shown(*dlg)) return false;
            h = dlg->m_hWnd;
            selAtStart = selected(h);
            type(h, IDC_SCRIPTFN_NAME, L"total");
            return true;
        },
        [&] {
            if (!fieldIs(h, IDC_SCRIPTFN_NAME, L"total")) return false;
            typedTotal = states(h);
            postClick(item(h, IDC_SCRIPTFN_EDIT));
            return true;
        },
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, selAtStart);
    EXPECT_EQ("O-ED", typedTotal);
    EXPECT_EQ(CString(L"total"), dlg->m_strChosen);
    EXPECT_EQ((std::vector<std::wstring>{L"Sum", L"Total", L"Totals"}), entriesOf(dlg->m_aFunctions));
}

// A double-click on an item ends with OK naming it; one below the last item does nothing.
TEST(ScriptFunctionDlg, DoubleClickOnAnItemChoosesIt)
{
    std::unique_ptr<CiScriptFunctionDlg> dlg(makeDlg({L"Sum", L"Total"}));
    HWND h = nullptr, list = nullptr;
    bool openAfterBlankClick = false;
    INT_PTR result = runShown(*dlg, {
        [&] {
            if (!shown(*dlg)) return false;
            h = dlg->m_hWnd;
            list = item(h, IDC_SCRIPTFN_LIST);
            RECT client{};
            GetClientRect(list, &client);
            postDoubleClick(list, POINT{20, client.bottom - 4});
            return true;
        },
        [&] {
            kvtest::pumpMessages(100);
            openAfterBlankClick = shown(*dlg);
            postDoubleClick(list, lineMiddle(list, 1));
            return true;
        },
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(openAfterBlankClick);
    EXPECT_EQ(CString(L"Total"), dlg->m_strChosen);
}

// Cancel after changes answers IDCANCEL with nothing chosen; a scripted answer of the seam runs no
// window and leaves the members as the caller set them.
TEST(ScriptFunctionDlg, CancelAndScriptedAnswer)
{
    std::unique_ptr<CiScriptFunctionDlg> dlg(makeDlg({L"Sum"}));
    HWND h = nullptr;
    INT_PTR result = runShown(*dlg, {
        [&] {
            if (!shown(*dlg)) return false;
            h = dlg->m_hWnd;
            type(h, IDC_SCRIPTFN_NAME, L"Sum");
            return true;
        },
        [&] {
            if (!fieldIs(h, IDC_SCRIPTFN_NAME, L"Sum")) return false;
            postKey(item(h, IDC_SCRIPTFN_NAME), VK_ESCAPE);
            return true;
        },
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(CString(L""), dlg->m_strChosen);

    CiScriptFunctionDlg scripted;
    scripted.m_aFunctions.Add(L"Sum");
    KvModal::Install();
    KvModal::Push(IDOK);
    EXPECT_EQ(IDOK, scripted.DoModal());
    EXPECT_EQ(nullptr, scripted.m_hWnd);
    KvModal::Remove();
    EXPECT_EQ((std::vector<std::wstring>{L"Sum"}), entriesOf(scripted.m_aFunctions));
    EXPECT_EQ(CString(L"nCol, nRow"), scripted.m_strParams);
}

} // namespace
