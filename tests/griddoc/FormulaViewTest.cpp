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
#include "Driver.h"
#include "GridDocFixture.h"
#include "MdiGridFixture.h"
#include "MoxelGridRes.h"
#include "QSScriptViewBase.h"
#include "WindowCapture.h"
#include "kvmodal.h"

namespace {

constexpr UINT kBasicScript = 202;

class FormulaViewTest : public griddoc::MdiGridTest {
protected:
    FormulaViewTest() : MdiGridTest(L"tarnwick-formulaview") {}

    void addTemplates() override
    {
        m_grids = new CMultiDocTemplate(IDR_KV_DXGRID_TEMPLATE, RUNTIME_CLASS(CiMoxelGridDoc),
                                        RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CiMoxelGridView));
        m_scripts = new CMultiDocTemplate(kBasicScript, RUNTIME_CLASS(CiMoxelScriptEditorDoc),
                                          RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CiMoxelScriptEditorView));
        m_app.AddDocTemplate(m_grids);
        m_app.AddDocTemplate(m_scripts);
    }

    // A grid of the rows saved under the name and opened in its window, its current cell (1, 0).
    CiMoxelGridDoc* openSaved(const wchar_t* name, const std::vector<std::vector<const wchar_t*>>& rows)
    {
        const std::wstring path = m_folder / name;
        {
            griddoc::Grid g(L".dxg");
            g.fill({L"Item", L"Unit Price"}, rows);
            if (!g.doc.OnSaveDocument(path.c_str()))
                return nullptr;
        }
        auto* doc = dynamic_cast<CiMoxelGridDoc*>(m_grids->OpenDocumentFile(path.c_str(), TRUE));
        pump();
        if (!doc || !doc->GetGridCtrl())
            return nullptr;
        doc->GetGridCtrl()->GotoCell(1, 0);
        pump();
        return doc;
    }

    // The grid view's command with the steps driving the modal dialog it opens.
    void runCommand(CiMoxelGridDoc* doc, UINT id, std::vector<kvtest::Driver::Step> steps)
    {
        {
            kvtest::Driver driver(std::move(steps));
            doc->GetGridView()->SendMessage(WM_COMMAND, id);
            EXPECT_FALSE(driver.timedOut());
        }
        pump();
    }

    // The command with OK in the formula editor it opens (the peer made first when missing).
    void okInEditor(CiMoxelGridDoc* doc, UINT id)
    {
        runCommand(doc, id, {[&] {
                       HWND dialog = kvtest::findDialog(L"Formula Edit");
                       if (!dialog)
                           return false;
                       PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                       return true;
                   }});
    }

    CMultiDocTemplate* m_grids = nullptr;
    CMultiDocTemplate* m_scripts = nullptr;
    kvtest::TempFolder m_folder;
};

} // namespace

TEST_F(FormulaViewTest, ColumnCommandEditsTheColumnProcedureAndTheCellsComputeIt)
{
    // An empty Basic script and the grid of its name, both saved beside each other.
    auto* script = dynamic_cast<CiMoxelScriptEditorDoc*>(m_scripts->OpenDocumentFile(nullptr, TRUE));
    ASSERT_NE(script, nullptr);
    const std::wstring scriptPath = m_folder / L"prices.qvb";
    ASSERT_TRUE(script->OnSaveDocument(scriptPath.c_str()));
    script->SetPathName(scriptPath.c_str(), FALSE);
    CiMoxelGridDoc* doc = openSaved(L"prices.dxg", {{L"nut", L"1"}, {L"bolt", L"2"}});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetFormulaDocument(false), script);

    bool shown = false;
    std::wstring prefix;
    std::vector<kvtest::Driver::Step> steps{[&] {
        HWND dialog = kvtest::findDialog(L"Formula Edit");
        if (!dialog)
            return false;
        shown = true;
        griddlgtest::expectCaptured(dialog, L"formulaview-column");
        // Set as Column Default: the column's definition takes the procedure.
        SendMessageW(GetDlgItem(dialog, IDC_MOXEL_SET_DEFAULT), BM_CLICK, 0, 0);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }};
    runCommand(doc, CiMoxelGridDoc::idFormulaColumn, steps);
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
    CiMoxelGridDoc* doc = openSaved(L"types.dxg", {{L"nut", L"1 + 1"}, {L"bolt", L"2"}});
    ASSERT_NE(doc, nullptr);

    bool noneHasNoEditor = false, expressionHasOne = false;
    std::wstring columnDefault;
    std::vector<kvtest::Driver::Step> steps{
        [&] {
            HWND dialog = kvtest::findDialog(L"Formula");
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
            HWND dialog = kvtest::findDialog(L"Formula");
            expressionHasOne = IsWindowEnabled(GetDlgItem(dialog, IDC_FORMULA_EDIT)) != FALSE;
            griddlgtest::expectCaptured(dialog, L"formulaview-type");
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return true;
        }};
    runCommand(doc, CiMoxelGridDoc::idFormulaType, steps);
    EXPECT_TRUE(noneHasNoEditor);
    EXPECT_TRUE(expressionHasOne);
    EXPECT_EQ(columnDefault, L"&Column Default (<none>)");
    // The cell's text became its expression.
    ASSERT_TRUE(doc->GetCellAt(1, 0, nullptr));
    CString expression;
    EXPECT_EQ(doc->GetCellFormula(&expression, false), 4);
    EXPECT_EQ(expression, L"1 + 1");
}

TEST_F(FormulaViewTest, GlobalCommandMakesThePeerScriptWhichIsSavedWithTheGridAndRunning)
{
    CiMoxelGridDoc* doc = openSaved(L"made.dxg", {{L"nut", L"1"}, {L"bolt", L"2"}});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetFormulaDocument(false), nullptr);
    okInEditor(doc, CiMoxelGridDoc::idFormulaGlobal);
    // A new Basic script beside the grid, not yet on disk, holding the global procedure.
    auto* peer = dynamic_cast<CiMoxelScriptEditorDoc*>(doc->GetFormulaDocument(false));
    ASSERT_NE(peer, nullptr);
    const std::wstring scriptPath = m_folder / L"made.qvb";
    EXPECT_EQ(std::wstring(peer->GetPathName().GetString()), scriptPath);
    EXPECT_EQ(GetFileAttributesW(scriptPath.c_str()), INVALID_FILE_ATTRIBUTES);
    CString body;
    ASSERT_TRUE(peer->GetScriptView()->GetProcedureCode(L"(General)", L"Formula", body));
    EXPECT_EQ(body.Trim(), L"Formula = \"Value\"");
    VARIANT column;
    V_VT(&column) = VT_I4;
    V_I4(&column) = 2;
    EXPECT_EQ(doc->GetCellText(column, 1), L"Value");
    // Saving the grid saves its peer under the grid's name, and it stays the grid's.
    ASSERT_TRUE(doc->DoSave(doc->GetPathName()));
    EXPECT_NE(GetFileAttributesW(scriptPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(peer->IsModified());
    EXPECT_EQ(peer->m_pPeerGridDoc, doc); // still the grid's peer
    // Running switches formulas off (the cells show their procedure) and on again.
    EXPECT_EQ(doc->GetFormulaMode(), CiMoxelGridDoc::formulasActive);
    EXPECT_EQ(doc->GetCellText(column, 1), L"Value");
    doc->GetGridView()->SendMessage(WM_COMMAND, CiMoxelGridDoc::idFormulaRunning);
    EXPECT_EQ(doc->GetFormulaMode(), CiMoxelGridDoc::formulasOff);
    EXPECT_EQ(doc->GetCellText(column, 1), L"Formula");
    doc->GetGridView()->SendMessage(WM_COMMAND, CiMoxelGridDoc::idFormulaRunning);
    EXPECT_EQ(doc->GetFormulaMode(), CiMoxelGridDoc::formulasActive);
    EXPECT_EQ(doc->GetCellText(column, 1), L"Value");
}

TEST_F(FormulaViewTest, SaveAsOverAnotherScriptAsksAndNoLeavesItAndSwitchesFormulasOff)
{
    CiMoxelGridDoc* doc = openSaved(L"first.dxg", {{L"nut", L"1"}});
    ASSERT_NE(doc, nullptr);
    okInEditor(doc, CiMoxelGridDoc::idFormulaGlobal);
    auto* peer = dynamic_cast<CiMoxelScriptEditorDoc*>(doc->GetFormulaDocument(false));
    ASSERT_NE(peer, nullptr);
    const std::wstring other = m_folder / L"second.qvb";
    {
        CFile file(other.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("' kept", 6);
    }
    KvModal::Install();
    KvModal::Push(IDNO);
    const std::wstring renamed = m_folder / L"second.dxg";
    EXPECT_TRUE(doc->DoSave(renamed.c_str()));
    const int asked = KvModal::GetCount();
    const CString question = asked ? KvModal::GetRecord(0).text : CString();
    KvModal::Remove();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(std::wstring(question.GetString()), L"Overwrite existing formula file (" + other + L")?");
    // The grid is saved, the other script untouched, and the peer is the grid's no more.
    EXPECT_NE(GetFileAttributesW(renamed.c_str()), INVALID_FILE_ATTRIBUTES);
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(other.c_str(), status));
    EXPECT_EQ(status.m_size, 6);
    EXPECT_EQ(doc->GetFormulaDocument(false), nullptr);
    EXPECT_EQ(peer->m_pPeerGridDoc, nullptr);
    EXPECT_EQ(doc->GetFormulaMode(), CiMoxelGridDoc::formulasOff);
}

TEST_F(FormulaViewTest, ActivateEnableExpressionAndThePeerScriptCommands)
{
    CiMoxelGridDoc* doc = openSaved(L"switches.dxg", {{L"nut", L"1"}, {L"bolt", L"2"}});
    ASSERT_NE(doc, nullptr);
    okInEditor(doc, CiMoxelGridDoc::idFormulaGlobal);
    ASSERT_TRUE(doc->IsFormulaRunning());
    auto command = [&](UINT id) { doc->GetGridView()->SendMessage(WM_COMMAND, id); };
    // Activate stops a running peer and runs it again; Enable formulas switches the mode.
    command(CiMoxelGridDoc::idFormulaActivate);
    EXPECT_EQ(doc->GetFormulaMode(), CiMoxelGridDoc::formulasOff);
    EXPECT_FALSE(doc->IsFormulaRunning());
    command(CiMoxelGridDoc::idFormulaActivate);
    EXPECT_TRUE(doc->IsFormulaRunning());
    command(CiMoxelGridDoc::idFormulaEnable);
    EXPECT_EQ(doc->GetFormulaMode(), CiMoxelGridDoc::formulasOff);
    command(CiMoxelGridDoc::idFormulaEnable);
    EXPECT_TRUE(doc->IsFormulaRunning());
    // Expression...: the edited text becomes the second row's expression, computed by the peer.
    doc->GetGridCtrl()->GotoCell(1, 1);
    pump();
    okInEditor(doc, CiMoxelGridDoc::idFormulaExpression);
    VARIANT column;
    V_VT(&column) = VT_I4;
    V_I4(&column) = 2;
    EXPECT_EQ(doc->GetCellText(column, 2), L"Value");
    ASSERT_TRUE(doc->GetCellAt(1, 1, nullptr));
    EXPECT_EQ(doc->GetCellFormula(nullptr, false), 4);
    // Edit Peer Script brings the script's frame to the front.
    command(CiMoxelGridDoc::idFormulaPeerScript);
    pump();
    CMDIChildWnd* active = m_main->MDIGetActive();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetActiveDocument(), doc->GetFormulaDocument(false));
}
