// A grid's column formula edited through the Co&lumn... command in real windows: a saved grid and its
// saved Basic peer script open in an MDI frame, the command opens the formula editor on the column's
// new procedure (captured as build/captures/formulaview-column.png), OK with Set as Column Default
// writes the procedure into the peer, the cell's formula and the column's definition, and the cells
// show what the peer computes.
#include <gtest/gtest.h>

#include "CiMoxelCug.h"
#include "CiMoxelGridDocIds.h"
#include "CiMoxelGridView.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorView.h"
#include "CiMoxelFormulaTypeDlgIds.h"
#include "DialogRun.h"
#include "FramePump.h"
#include "GridDocFixture.h"
#include "MoxelGridRes.h"
#include "QSScriptApp.h"
#include "QSScriptViewBase.h"
#include "WindowCapture.h"

namespace {

constexpr UINT kMainFrame = 128;
constexpr UINT kBasicScript = 202;

class TestApp : public CQSScriptApp {
public:
    TestApp() { SetRegistryKey(L"tarnwick-formulaview"); }
};

// A visible window of the thread with that caption, or null.
HWND dialogCaptioned(const wchar_t* caption)
{
    struct Search {
        const wchar_t* caption;
        HWND found;
    } search{caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t text[64] = {};
            GetWindowTextW(hWnd, text, 64);
            if (IsWindowVisible(hWnd) && std::wstring(text) == s->caption) {
                s->found = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The formula editor's dialog among the thread's windows, or null.
HWND formulaDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM out) {
            wchar_t caption[64] = {};
            GetWindowTextW(hWnd, caption, 64);
            if (IsWindowVisible(hWnd) && std::wstring(caption) == L"Formula Edit") {
                *reinterpret_cast<HWND*>(out) = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class FormulaViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(m_app.InitInstance());
        m_grids = new CMultiDocTemplate(IDR_KV_DXGRID_TEMPLATE, RUNTIME_CLASS(CiMoxelGridDoc),
                                        RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CiMoxelGridView));
        m_scripts = new CMultiDocTemplate(kBasicScript, RUNTIME_CLASS(CiMoxelScriptEditorDoc),
                                          RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CiMoxelScriptEditorView));
        m_app.AddDocTemplate(m_grids);
        m_app.AddDocTemplate(m_scripts);
        m_main = new CMDIFrameWnd;
        ASSERT_TRUE(m_main->LoadFrame(kMainFrame));
        m_app.m_pMainWnd = m_main;
        m_main->MoveWindow(10, 10, 1000, 700);
        m_main->ShowWindow(SW_SHOW);
        pump();
    }

    void TearDown() override
    {
        for (CMultiDocTemplate* tpl : {m_grids, m_scripts})
            for (POSITION pos = tpl->GetFirstDocPosition(); pos;)
                tpl->GetNextDoc(pos)->SetModifiedFlag(FALSE);
        if (m_main->GetSafeHwnd())
            m_main->SendMessage(WM_CLOSE);
        kvtest::pumpThroughFrames(nullptr);
        m_app.m_pMainWnd = nullptr;
        if (HKEY key = m_app.GetAppRegistryKey()) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
        }
        AfxOleTerm();
        OleUninitialize();
    }

    void pump() { kvtest::pumpThroughFrames(m_main->m_hWnd); }

    TestApp m_app;
    CMultiDocTemplate* m_grids = nullptr;
    CMultiDocTemplate* m_scripts = nullptr;
    CMDIFrameWnd* m_main = nullptr;
    kvtest::TempFolder m_folder;
};

} // namespace

TEST_F(FormulaViewTest, ColumnCommandEditsTheColumnProcedureAndTheCellsComputeIt)
{
    // The grid and an empty Basic script of its name, both saved beside each other.
    const std::wstring gridPath = m_folder / L"prices.dxg";
    {
        griddoc::Grid g(L".dxg");
        g.fill({L"Item", L"Unit Price"}, {{L"nut", L"1"}, {L"bolt", L"2"}});
        ASSERT_TRUE(g.doc.OnSaveDocument(gridPath.c_str()));
    }
    auto* script = dynamic_cast<CiMoxelScriptEditorDoc*>(m_scripts->OpenDocumentFile(nullptr, TRUE));
    ASSERT_NE(script, nullptr);
    const std::wstring scriptPath = m_folder / L"prices.qvb";
    ASSERT_TRUE(script->OnSaveDocument(scriptPath.c_str()));
    script->SetPathName(scriptPath.c_str(), FALSE);
    auto* doc = dynamic_cast<CiMoxelGridDoc*>(m_grids->OpenDocumentFile(gridPath.c_str(), TRUE));
    ASSERT_NE(doc, nullptr);
    pump();
    ASSERT_EQ(doc->GetFormulaDocument(false), script);
    CiMoxelCug* grid = doc->GetGridCtrl();
    ASSERT_NE(grid, nullptr);
    grid->GotoCell(1, 0);
    pump();

    bool shown = false;
    std::wstring prefix;
    std::vector<kvtest::Driver::Step> steps{[&] {
        HWND dialog = formulaDialog();
        if (!dialog)
            return false;
        shown = true;
        griddlgtest::expectCaptured(dialog, L"formulaview-column");
        // Set as Column Default: the column's definition takes the procedure.
        SendMessageW(GetDlgItem(dialog, IDC_MOXEL_SET_DEFAULT), BM_CLICK, 0, 0);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }};
    {
        kvtest::Driver driver(steps);
        doc->GetGridView()->SendMessage(WM_COMMAND, CiMoxelGridDoc::idFormulaColumn);
        EXPECT_FALSE(driver.timedOut());
    }
    pump();
    ASSERT_TRUE(shown);

    // The procedure went into the peer with its default body, the cell became a column formula and
    // the peer computes it.
    CString body;
    ASSERT_TRUE(script->GetScriptView()->GetProcedureCode(L"(General)", L"fcUnitPrice", body));
    EXPECT_EQ(body.Trim(), L"fcUnitPrice = \"Value\"");
    EXPECT_EQ(doc->GetFormulaAt(1, 0), 2);
    EXPECT_TRUE(doc->IsFormulaRunning());
    VARIANT column;
    V_VT(&column) = VT_I4;
    V_I4(&column) = 2;
    EXPECT_EQ(doc->GetCellText(column, 1), L"Value");
    EXPECT_EQ(doc->GetCellText(column, 2), L"2");
    const IRb definition = doc->m_columns.getat(1);
    EXPECT_EQ(rbstring(rbfind(definition.m_rb, CiMoxelGridDoc::colFormula)), L"fcUnitPrice");
    EXPECT_EQ(rbint(rbfind(definition.m_rb, CiMoxelGridDoc::colFormulaType), 0), 2);
    EXPECT_TRUE(doc->CanUndo());
}

TEST_F(FormulaViewTest, TypeCommandMakesTheSelectedCellAnExpression)
{
    const std::wstring gridPath = m_folder / L"types.dxg";
    {
        griddoc::Grid g(L".dxg");
        g.fill({L"Item", L"Unit Price"}, {{L"nut", L"1 + 1"}, {L"bolt", L"2"}});
        ASSERT_TRUE(g.doc.OnSaveDocument(gridPath.c_str()));
    }
    auto* doc = dynamic_cast<CiMoxelGridDoc*>(m_grids->OpenDocumentFile(gridPath.c_str(), TRUE));
    ASSERT_NE(doc, nullptr);
    pump();
    doc->GetGridCtrl()->GotoCell(1, 0);
    pump();

    bool noneHasNoEditor = false, expressionHasOne = false;
    std::wstring columnDefault;
    std::vector<kvtest::Driver::Step> steps{
        [&] {
            HWND dialog = dialogCaptioned(L"Formula");
            if (!dialog)
                return false;
            // A plain cell: None is chosen, which has no editor.
            noneHasNoEditor = IsDlgButtonChecked(dialog, IDC_FORMULA_NONE) && !IsWindowEnabled(GetDlgItem(dialog, IDC_FORMULA_EDIT));
            wchar_t text[64] = {};
            GetDlgItemTextW(dialog, IDC_FORMULA_COLUMN_DEFAULT, text, 64);
            columnDefault = text;
            SendMessageW(GetDlgItem(dialog, IDC_FORMULA_EXPRESSION), BM_CLICK, 0, 0);
            return true;
        },
        [&] {
            HWND dialog = dialogCaptioned(L"Formula");
            expressionHasOne = IsWindowEnabled(GetDlgItem(dialog, IDC_FORMULA_EDIT)) != FALSE;
            griddlgtest::expectCaptured(dialog, L"formulaview-type");
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return true;
        }};
    {
        kvtest::Driver driver(steps);
        doc->GetGridView()->SendMessage(WM_COMMAND, CiMoxelGridDoc::idFormulaType);
        EXPECT_FALSE(driver.timedOut());
    }
    pump();
    EXPECT_TRUE(noneHasNoEditor);
    EXPECT_TRUE(expressionHasOne);
    EXPECT_EQ(columnDefault, L"&Column Default (<none>)");
    // The cell's text became its expression.
    ASSERT_TRUE(doc->GetCellAt(1, 0, nullptr));
    CString expression;
    EXPECT_EQ(doc->GetCellFormula(&expression, false), 4);
    EXPECT_EQ(expression, L"1 + 1");
}
