// Formulas of a grid document without a window: the kinds a cell holds and their procedure names,
// cells computed by a peer script running in the system's VBScript and JScript engines, the display
// in every formula mode, a failing formula, recalculation and freezing, the column formula set as
// one undoable command, and that edit recorded and replayed onto a second grid in both languages.
#include <gtest/gtest.h>

#include "CiMoxelDataSource.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelState.h"
#include "CiXApp.h"
#include "CiXGrid.h"
#include "CiXShellSite.h"
#include "CiMoxelShellSite.h"
#include "GridDocFixture.h"
#include "QSAppServices.h"
#include "ScriptRun.h"

using griddoc::Grid;
using griddoc::Recorder;

namespace {

constexpr long kComputed = 0x1000000;

IRb formula(const wchar_t* text)
{
    return IRb(CiMoxelGridDoc::colFormula, text, 0);
}

// Columns Name, Unit Price, A-B$ (the last of Formula type 2) with two rows: plain texts, the three
// reserved kinds, an expression and voids.
void fillFormulas(Grid& g)
{
    g.fill({L"Name", L"Unit Price", L"A-B$"}, {{L"n1", L"", L""}, {L"n2", L"", L""}, {L"n3", L"", L""}});
    g.doc.PutCellValue(formula(L"'$Global"), 1, 0, false, false);
    g.doc.PutCellValue(formula(L"'$Column"), 1, 1, false, false);
    g.doc.PutCellValue(formula(L"'$Cell"), 1, 2, false, false);
    g.doc.PutCellValue(formula(L"1 + 2"), 0, 2, false, false);
    g.doc.m_columns.setat(2, IRb(CiMoxelGridDoc::colIndex, 2, CiMoxelGridDoc::colLabel, L"A-B$",
                                 CiMoxelGridDoc::colFormulaType, 2, 0));
    g.doc.RefreshGrid(false, true, false, false);
}

// A peer formula script of the grid, loaded and running in its engine (no view, no frame).
struct Peer {
    Peer(Grid& grid, bool js, const wchar_t* code) : g(grid)
    {
        doc = new CiMoxelScriptEditorDoc;
        doc->m_nLanguage = js ? CiMoxelScriptEditorDoc::eJScript : CiMoxelScriptEditorDoc::eVBScript;
        ok = doc->InitEngine() != FALSE;
        auto* engine = DYNAMIC_DOWNCAST(CiMoxelScriptEngine, doc->GetEngine());
        ok = ok && engine;
        if (!ok)
            return;
        engine->m_bQuiet = true; // an error in a test is read from the grid, not from a dialog
        // The grid as the script sees it; the engine keeps the object's one reference.
        CiXGrid* object = new CiXGrid(&g.doc);
        engine->AddNamedItem(L"Grid", object, SCRIPTITEM_ISVISIBLE, FALSE, TRUE);
        object->ExternalRelease();
        DWORDLONG context = 0;
        ok = SUCCEEDED(engine->AddScriptText(code, nullptr, &context, TRUE)) && SUCCEEDED(engine->Run(FALSE));
        g.doc.m_pFormulaDoc = doc;
        doc->SetPeerGridDoc(&g.doc);
    }
    ~Peer()
    {
        g.doc.m_pFormulaDoc = nullptr;
        delete doc;
    }
    Grid& g;
    CiMoxelScriptEditorDoc* doc = nullptr;
    bool ok = false;
};

const wchar_t* const kVbPeer = L"Function Formula(c, r)\n Formula = \"g\" & c & r\nEnd Function\n"
                               L"Function fcUnitPrice(c, r)\n fcUnitPrice = \"col\" & r\nEnd Function\n"
                               L"Function FormulaCellUnitPrice3(c, r)\n FormulaCellUnitPrice3 = Null\nEnd Function\n"
                               L"Function fcAB(c, r)\n fcAB = Empty\nEnd Function\n";
const wchar_t* const kJsPeer = L"function Formula(c, r) { return 'g' + c + r; }\n"
                               L"function fcUnitPrice(c, r) { return 'col' + r; }\n"
                               L"function FormulaCellUnitPrice3(c, r) { return null; }\n"
                               L"function fcAB(c, r) { return undefined; }\n";

std::wstring text(Grid& g, int column, int row)
{
    CiMoxelGridCell* cell = g.doc.GetCellAt(column, row, nullptr);
    return cell && cell->GetText() ? cell->GetText() : L"<none>";
}

// The grid's cells as shown, row by row.
std::wstring shown(Grid& g)
{
    std::wstring s;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            s += (row || column ? L"|" : L"") + text(g, column, row);
    return s;
}

} // namespace

TEST(GridFormulas, KindsAndProcedureNames)
{
    Grid g;
    fillFormulas(g);
    struct Case {
        int column, row;
        int kind;
        const wchar_t* name;
    } cases[] = {
        {0, 0, 0, L""},
        {1, 0, 1, L"Formula"},
        {1, 1, 2, L"fcUnitPrice"},
        {1, 2, 3, L"FormulaCellUnitPrice3"},
        {0, 2, 4, L"1 + 2"},
        {2, 0, 2, L"fcAB"}, // a void takes its column's Formula type
        {1, 3, 0, L""},     // past the rows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.doc.GetFormulaAt(c.column, c.row), c.kind) << c.column << "," << c.row;
        CString name;
        if (g.doc.GetCellAt(c.column, c.row, nullptr))
            g.doc.GetCellFormula(&name, false);
        EXPECT_EQ(std::wstring(name.GetString()), c.name) << c.column << "," << c.row;
    }
    ASSERT_TRUE(g.doc.GetCellAt(1, 0, nullptr));
    EXPECT_EQ(g.doc.GetCellFormula(nullptr, true), -1);
    EXPECT_EQ(g.doc.CellProcedureName(2, 3), L"FormulaCellAB4");
    // A column's Formula names its procedure; without it the label gives the name.
    g.doc.m_columns.setat(2, IRb(CiMoxelGridDoc::colIndex, 2, CiMoxelGridDoc::colLabel, L"A-B$",
                                 CiMoxelGridDoc::colFormulaType, 2, CiMoxelGridDoc::colFormula, L"price", 0));
    g.doc.RefreshGrid(false, true, false, false);
    CString name;
    ASSERT_TRUE(g.doc.GetCellAt(2, 1, nullptr));
    EXPECT_EQ(g.doc.GetCellFormula(&name, false), 2);
    EXPECT_EQ(name, L"price");
}

TEST(GridFormulas, CellsShowWhatThePeerComputesInEitherLanguage)
{
    for (bool js : {false, true}) {
        Grid g;
        fillFormulas(g);
        // Without a running peer a formula cell shows its procedure or expression.
        EXPECT_EQ(shown(g), L"n1|Formula|fcAB|n2|fcUnitPrice|fcAB|1 + 2|FormulaCellUnitPrice3|fcAB");
        Peer peer(g, js, js ? kJsPeer : kVbPeer);
        ASSERT_TRUE(peer.ok) << js;
        g.doc.RefreshGrid(false, false, false, false);
        ASSERT_TRUE(g.doc.IsFormulaRunning());
        EXPECT_EQ(shown(g), L"n1|g21||n2|col2||3||") << js;
        // Computed cells are marked; null and empty results get their own backgrounds.
        CiMoxelGridCell* cell = g.doc.GetCellAt(1, 0, nullptr);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->GetPropertyFlags() & kComputed);
        EXPECT_EQ(g.doc.GetCellAt(1, 2, nullptr)->GetBackColor(), RGB(255, 239, 239));
        EXPECT_EQ(g.doc.GetCellAt(2, 0, nullptr)->GetBackColor(), RGB(239, 239, 255));
        // The automation's text of a cell is the computed one.
        VARIANT column;
        V_VT(&column) = VT_I4;
        V_I4(&column) = 2;
        EXPECT_EQ(g.doc.GetCellText(column, 2), L"col2");
        // Off shows the names again; a failed peer shows "#".
        g.doc.SetFormulaMode(CiMoxelGridDoc::formulasOff);
        g.doc.RefreshGrid(false, false, false, false);
        EXPECT_EQ(text(g, 1, 1), L"fcUnitPrice");
        g.doc.SetFormulaMode(CiMoxelGridDoc::formulasFailed);
        g.doc.RefreshGrid(false, false, false, false);
        EXPECT_EQ(text(g, 1, 1), L"#");
        EXPECT_EQ(text(g, 0, 0), L"n1");
    }
}

TEST(GridFormulas, AFailingFormulaSwitchesFormulasOffAndNamesTheCell)
{
    Grid g;
    fillFormulas(g);
    // fcAB is missing from this peer.
    Peer peer(g, false, L"Function Formula(c, r)\n Formula = 1\nEnd Function\n");
    ASSERT_TRUE(peer.ok);
    g.doc.RefreshGrid(false, false, false, false);
    EXPECT_EQ(text(g, 1, 0), L"1");
    EXPECT_EQ(text(g, 2, 1), L"fcAB");
    EXPECT_EQ(g.doc.GetFormulaMode(), CiMoxelGridDoc::formulasOff);
    EXPECT_TRUE(g.messages.has(L"Error while evaluating cell (3, 2)."));
    EXPECT_EQ(g.doc.m_nFormulaErrorColumn, 2);
    EXPECT_EQ(g.doc.m_nFormulaErrorRow, 1);
    EXPECT_EQ(g.doc.GetCellAt(2, 1, nullptr)->GetTextColor(), RGB(255, 0, 0));
    EXPECT_FALSE(g.doc.IsFormulaRunning()); // the peer script was stopped
    // The other formula cells show their names until formulas run again.
    g.doc.RefreshGrid(false, false, false, false);
    EXPECT_EQ(text(g, 1, 0), L"Formula");
}

TEST(GridFormulas, AFormulaThatReadsAnotherFormulaCellFailsAsReentry)
{
    Grid g;
    fillFormulas(g);
    Peer peer(g, false, L"Function Formula(c, r)\n Formula = Grid.CellText(2, 2) & \"!\"\nEnd Function\n"
                        L"Function fcUnitPrice(c, r)\n fcUnitPrice = 1\nEnd Function\n");
    ASSERT_TRUE(peer.ok);
    EXPECT_EQ(text(g, 1, 0), L"Formula");
    EXPECT_TRUE(g.messages.has(L"Script reentry evaluating: \"fcUnitPrice\"."));
    EXPECT_TRUE(g.messages.has(L"Error while evaluating cell (2, 1)."));
    EXPECT_EQ(g.doc.GetFormulaMode(), CiMoxelGridDoc::formulasOff);
    EXPECT_FALSE(g.doc.IsFormulaRunning());
}

TEST(GridFormulas, TypingReplacesAnExpressionOnlyWhileFormulasAreOff)
{
    Grid g;
    fillFormulas(g);
    CiMoxelDataSource source(&g.doc);
    auto type = [&](int column, long row, const wchar_t* text) {
        CUGCell cell;
        cell.SetText(text);
        return source.SetCell(column, row, &cell);
    };
    EXPECT_FALSE(source.OnEditStart(0, 2, nullptr)); // formulas active
    g.doc.SetFormulaMode(CiMoxelGridDoc::formulasOff);
    EXPECT_TRUE(source.OnEditStart(0, 2, nullptr));
    EXPECT_EQ(type(0, 2, L"2 * 3"), KVG_SUCCESS);
    ASSERT_TRUE(g.doc.GetCellAt(0, 2, nullptr));
    CString name;
    EXPECT_EQ(g.doc.GetCellFormula(&name, false), 4);
    EXPECT_EQ(name, L"2 * 3");
    EXPECT_EQ(type(1, 0, L"plain"), KVG_ERROR); // a procedure cell is not typed over
    EXPECT_EQ(g.row(0), L"n1|'$Global|");
}

TEST(GridFormulas, ExpressionsEvaluateExceptWhileACellIsWritten)
{
    Grid g;
    fillFormulas(g);
    Peer peer(g, false, kVbPeer);
    ASSERT_TRUE(peer.ok);
    CString out;
    EXPECT_EQ(g.doc.EvaluateFormula(out, L"1 + 2", -1, -1, nullptr), L"3");
    // The cell-writing state evaluates nothing.
    CiMoxelState writing(CiMoxelState::eStateCellType);
    EXPECT_EQ(g.doc.EvaluateFormula(out, L"1 + 2", -1, -1, nullptr), L"");
}

TEST(GridFormulas, RecalcAndFreezeTypedFormulaCells)
{
    Grid g;
    fillFormulas(g);
    // Unit Price holds texts (a typed column); A-B$ has no type and is not frozen.
    g.doc.m_columns.setat(1, IRb(CiMoxelGridDoc::colIndex, 1, CiMoxelGridDoc::colLabel, L"Unit Price",
                                 CiMoxelGridDoc::colType, 130, 0));
    g.doc.RefreshGrid(false, true, false, false);
    EXPECT_FALSE(g.doc.RecalcAllCells()); // no peer running
    Peer peer(g, false, kVbPeer);
    ASSERT_TRUE(peer.ok);
    EXPECT_TRUE(g.doc.RecalcAllCells());
    const std::wstring before = g.rows();
    IRbl frozen;
    ASSERT_TRUE(g.doc.FreezeFormulaCells(frozen));
    EXPECT_EQ(frozen.count(), 3);
    EXPECT_EQ(g.row(0), L"n1|g21|");
    EXPECT_EQ(g.row(1), L"n2|col2|");
    EXPECT_FALSE(g.doc.CanUndo()); // written in place
    EXPECT_EQ(g.doc.GetFormulaAt(1, 0), 0);
    g.doc.RestoreCellValues(frozen);
    EXPECT_EQ(g.rows(), before);
    EXPECT_EQ(g.doc.GetFormulaAt(1, 0), 1);
}

TEST(GridFormulas, KeyTextsAreTheComputedTexts)
{
    Grid g;
    fillFormulas(g);
    Peer peer(g, true, kJsPeer);
    ASSERT_TRUE(peer.ok);
    std::unordered_map<const resbuf*, CString> texts;
    g.doc.CiMoxelGridDoc::CollectFormulaKeyTexts(1, texts);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[rblat(g.doc.m_rows.m_rbl, 1)->rb], L"col2");
}

TEST(GridFormulas, ColumnFormulaGoesToTheColumnsFormulaCode)
{
    Grid g;
    fillFormulas(g);
    g.doc.SetModifiedFlag(FALSE);
    ASSERT_TRUE(g.doc.SetColumnFormula({CPoint(0, 0), CPoint(0, 1)}, 0, L"fcName", true));
    EXPECT_EQ(g.doc.GetFormulaAt(0, 0), 2);
    const IRb definition = g.doc.m_columns.getat(0);
    EXPECT_EQ(rbstring(rbfind(definition.m_rb, CiMoxelGridDoc::colFormula)), L"fcName");
    EXPECT_EQ(rbint(rbfind(definition.m_rb, CiMoxelGridDoc::colFormulaType), 0), 2);
    EXPECT_EQ(rbfind(definition.m_rb, 2), nullptr);
    EXPECT_TRUE(g.doc.IsModified());
    // The definition change undoes first, then the two cells.
    ASSERT_TRUE(g.doc.Undo());
    EXPECT_EQ(rbfind(g.doc.m_columns.getat(0).m_rb, CiMoxelGridDoc::colFormula), nullptr);
    g.doc.Undo();
    g.doc.Undo();
    EXPECT_EQ(g.row(0), L"n1|'$Global|");
    EXPECT_FALSE(g.doc.IsModified());
}

namespace {

std::wstring definitions(Grid& g)
{
    std::wstring s;
    for (int i = 0; i < g.doc.m_columns.count(); ++i) {
        IRb d = g.doc.m_columns.getat(i);
        s += std::wstring(L"[") + rbstring(rbfind(d.m_rb, 7)).GetString() + L"," +
             std::to_wstring(rbint(rbfind(d.m_rb, 77), 0)) + L"]";
    }
    return s;
}

// A column formula set on grid one, the recorded statements run against grid two.
void replayColumnFormula(const wchar_t* language)
{
    Grid one, two;
    Recorder recorder;
    Recorder::js = std::wstring(language) == L"JScript";
    fillFormulas(one);
    fillFormulas(two);
    ASSERT_TRUE(one.doc.SetColumnFormula({CPoint(0, 1)}, 0, L"fcName", true));
    std::wstring script;
    for (const std::wstring& line : Recorder::lines)
        script += line + L"\n";
    ScriptRun run(language);
    ASSERT_TRUE(run.ok());
    CiXGrid* grid = new CiXGrid(&two.doc);
    run.add(L"Grid", grid->GetIDispatch(FALSE));
    run.add(L"App", CiXApp::GetApp()->GetIDispatch(FALSE));
    // App.Utility.Properties makes its objects through the shell's site.
    CiXShellSite* previous = CiXShellSite::Get();
    CiXShellSite::Install(&CiMoxelShellSite::Instance());
    EXPECT_EQ(run(script, L"Grid.NumRows"), L"3") << script;
    CiXShellSite::Install(previous);
    grid->ExternalRelease();
    EXPECT_EQ(two.rows(), one.rows()) << script;
    EXPECT_EQ(definitions(two), definitions(one)) << script;
    EXPECT_EQ(definitions(two), L"[fcName,2][,0][,2]") << script;
}

} // namespace

TEST(GridFormulas, RecordedColumnFormulaReplaysInBothLanguages)
{
    replayColumnFormula(L"VBScript");
    replayColumnFormula(L"JScript");
}

namespace {

// The open documents the peer lookup sees: the framework's none, these scripts.
class OpenScripts : public CQSAppServices {
public:
    OpenScripts() : previous(CQSAppServices::Install(this)) {}
    ~OpenScripts() override { CQSAppServices::Install(previous); }
    void GetOpenDocuments(CObList* list) override
    {
        list->RemoveAll();
        for (CiMoxelScriptEditorDoc* doc : scripts)
            list->AddTail(doc);
    }
    std::vector<CiMoxelScriptEditorDoc*> scripts;
    CQSAppServices* previous;
};

} // namespace

TEST(GridFormulas, PeerIsTheOpenScriptOfTheNameWhenBothAreSavedOrBothNot)
{
    Grid g;
    CiMoxelGridDoc::s_bFormulaMismatchShown = false;
    g.doc.SetTitle(L"prices");
    CiMoxelScriptEditorDoc saved, unsaved, other;
    saved.m_strPathName = L"C:\\work\\prices.qvb";
    unsaved.SetTitle(L"prices.qvj");
    OpenScripts open;
    // An unsaved grid and a saved script of its name: refused, said once per process.
    open.scripts = {&saved};
    EXPECT_EQ(g.doc.GetFormulaDocument(false), nullptr);
    EXPECT_EQ(g.doc.GetFormulaDocument(false), nullptr);
    int said = 0;
    for (const CString& m : kvtest::MessageCapture::messages())
        said += m.Find(L"Cannot activate formulas. The KVG and .QVB documents have a matching name") >= 0;
    EXPECT_EQ(said, 1);
    // A script that serves another grid is refused; an unsaved one of the name is linked both ways.
    Grid second;
    open.scripts = {&unsaved};
    unsaved.SetPeerGridDoc(&second.doc);
    EXPECT_EQ(g.doc.GetFormulaDocument(false), nullptr);
    EXPECT_TRUE(g.messages.has(L"Error: prices.qvj is already assigned as formula document."));
    unsaved.ClearPeerGridDoc();
    EXPECT_EQ(g.doc.GetFormulaDocument(false), &unsaved);
    EXPECT_EQ(unsaved.m_pPeerGridDoc, &g.doc);
    // Letting go switches formulas off and tells the script.
    g.doc.DetachFormulaDocument();
    EXPECT_EQ(unsaved.m_pPeerGridDoc, nullptr);
    EXPECT_EQ(g.doc.GetFormulaMode(), CiMoxelGridDoc::formulasOff);
}

TEST(GridFormulas, TypeChoicesRewriteTheCells)
{
    struct Case {
        int choice;
        const wchar_t* expression;
        const wchar_t* rows; // afterwards, rows 0 and 1
    } cases[] = {
        {-1, L"", L"n1||/n2||"},
        {0, L"", L"n1|g21|/n2|col2|"}, // what the cells showed, as texts
        {1, L"", L"n1|'$Global|/n2|'$Global|"},
        {3, L"", L"n1|'$Cell|/n2|'$Cell|"},
        {4, L"", L"n1|\"Value\"|/n2|\"Value\"|"},
        {4, L"c * 2", L"n1|c * 2|/n2|c * 2|"},
    };
    for (const Case& c : cases) {
        Grid g;
        fillFormulas(g);
        Peer peer(g, false, kVbPeer);
        ASSERT_TRUE(peer.ok);
        ASSERT_TRUE(g.doc.ApplyFormulaType({CPoint(1, 0), CPoint(1, 1)}, c.choice, c.expression)) << c.choice;
        EXPECT_EQ(g.row(0) + L"/" + g.row(1), c.rows) << c.choice;
        ASSERT_TRUE(g.doc.GetCellAt(1, 0, nullptr));
        EXPECT_EQ(g.doc.GetCellFormula(nullptr, true), c.choice > 0 ? -1 : 0) << c.choice;
        EXPECT_TRUE(g.doc.CanUndo());
    }
}
