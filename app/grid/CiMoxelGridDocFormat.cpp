// CiMoxelGridDoc: the grid properties and the column formats brought to the grid window (font, row
// height, default width, lines, focus rectangle, the default cell's colours and border, the formula
// mode and undo recording; each column's width and colours), and the properties set by a script.
#include "CiMoxelGridDoc.h"

#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelApp.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelCug.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelState.h"
#include "CiXArgs.h"
#include "CiXProperties.h"
#include "MoxelGridPrivate.h"
#include "MoxelHelperScript.h"

#include <cstdlib>

namespace {

using moxelgrid::propInt;

// The grid's font as the properties give it, the script editor's font standing in for what is absent.
struct FontChoice {
    CString face = L"Consolas";
    int height = -13;
    int weight = FW_NORMAL;
    bool italic = false;
};

FontChoice fontOf(const IRb& p)
{
    FontChoice font;
    const CString editor = gMoxelFontFH();
    const int comma = editor.Find(L',');
    if (comma > 0) {
        font.face = editor.Left(comma);
        font.height = _wtoi(editor.Mid(comma + 1));
    }
    if (p.bfind(CiMoxelGridDoc::propFont))
        font.face = moxelgrid::propText(p, CiMoxelGridDoc::propFont);
    font.height = propInt(p, CiMoxelGridDoc::propFontHeight, font.height);
    font.weight = propInt(p, CiMoxelGridDoc::propFontWeight, FW_NORMAL);
    font.italic = propInt(p, CiMoxelGridDoc::propFontItalic, 0) != 0;
    return font;
}

// The statements that turn the last applied properties into the current ones, then the one that
// gives them to the grid.
// The statements go where LogProperty puts its own, with the language it asks for.
void recordChange(const IRb& now, const IRb& before)
{
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    const bool js = manager->Command(nullptr);
    const CString prefix = js ? L"var " : L"Set ";
    const IRb excluded(RTSHORT, CiMoxelGridDoc::propNumCols, RTSHORT, CiMoxelGridDoc::propNumRows, 0);
    if (LogProperty(now, before, prefix + L"propGrid = Grid.Properties", L"propGrid", nullptr, Moxel::apdGrid, true,
                    excluded))
        // JScript assigns an object without a keyword.
        manager->Command(js ? L"Grid.Properties = propGrid;" : L"Set Grid.Properties = propGrid");
}

} // namespace

void CiMoxelGridDoc::ApplyGridProperties()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid || (m_properties == m_lastApplied && grid->m_GI->m_defFont))
        return;
    // The window's first properties are the document's own, not a change to record.
    const bool applied = grid->m_GI->m_defFont != nullptr;
    if (applied && CiLoadingTracker::m_nLoadingCalls <= 0 && !(CiMoxelState::m_fState & CiMoxelState::eStateNewDocument))
        recordChange(m_properties, m_lastApplied);
    m_lastApplied = m_properties;
    const IRb& p = m_properties;

    const FontChoice font = fontOf(p);
    grid->SetDefFont(nullptr);
    m_font.DeleteObject();
    if (HFONT made = ::CreateFontW(font.height, 0, 0, 0, font.weight, font.italic, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, font.face))
        m_font.Attach(made);
    grid->SetDefFont(m_font.m_hObject ? &m_font : nullptr);

    grid->SetDefRowHeight(propInt(p, propRowHeight, std::abs(font.height) + 5));
    if (p.bfind(propWidth))
        grid->SetDefColWidth(propInt(p, propWidth, grid->GetDefColWidth()));
    grid->EnableGridLines(propInt(p, propWatermark, 1) != 0);
    grid->m_bFocusRect = propInt(p, propFocus, 1) != 0;

    CUGCell cell;
    grid->GetGridDefault(&cell);
    if (p.bfind(propTextColor))
        cell.SetTextColor(static_cast<COLORREF>(propInt(p, propTextColor, 0)));
    if (p.bfind(propBackColor))
        cell.SetBackColor(static_cast<COLORREF>(propInt(p, propBackColor, 0)));
    cell.SetBorder(static_cast<short>(propInt(p, propBorderStyle, 0)));
    const int border = propInt(p, propBorderColor, -1);
    if (border != -1) {
        m_pen.DeleteObject();
        m_pen.CreatePen(PS_SOLID, 1, static_cast<COLORREF>(border));
        cell.SetBorderColor(&m_pen);
    }
    grid->SetGridDefault(&cell);

    const int before = m_nFormulaMode;
    int mode = propInt(p, propFormulaState, formulasActive);
    CiMoxelApp* app = CiMoxelApp::Get();
    const bool autoRun = app && app->m_bAutoRunGridScript;
    if (mode == formulasActive && ((!autoRun && CiLoadingTracker::m_nLoadingCalls > 0) || before == formulasWaiting))
        mode = formulasWaiting;
    m_nFormulaMode = mode;

    const bool undo = propInt(p, propUndo, 1) != 0;
    if (m_pPipe && m_pPipe->m_bEnabled != undo && !m_pPipe->m_bInMsg)
        m_pPipe->enable(undo);
}

void CiMoxelGridDoc::ApplyColumnFormats()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    CUGCell base;
    grid->GetGridDefault(&base);
    int visible = 0;
    moxelgrid::forEachRow(m_columns, [&](resbuf** definition) {
        if (rbint(rbfind(*definition, colHidden), 0))
            return;
        const int stored = rbint(rbfind(*definition, colWidth), -1);
        const int width = stored < 0 ? grid->GetDefColWidth() : stored;
        // Each width set lays the window out again: only the ones that change.
        if (grid->GetColWidth(visible) != width)
            grid->SetColWidth(visible, width);
        CUGCell cell(base);
        if (const resbuf* text = rbfind(*definition, colTextColor))
            cell.SetTextColor(static_cast<COLORREF>(rbint(text, 0)));
        if (const resbuf* back = rbfind(*definition, colColor))
            cell.SetBackColor(static_cast<COLORREF>(rbint(back, 0)));
        grid->SetColDefault(visible, &cell);
        ++visible;
    });
}

void CiMoxelGridDoc::SetProperties(LPDISPATCH properties)
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid || grid->m_GI->m_editInProgress)
        return;
    CiAutomationTracker automation;
    CiInterfaceTracker call;
    CiXProperties* given = properties ? CiXProperties::FromDispatch(properties) : nullptr;
    if (!given)
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    // The row and column counts are the lists' own: a script's figures would leave them apart.
    IRb wanted = given->m_rb;
    wanted.set(IRb(propNumCols, m_columns.count(), 0));
    wanted.set(IRb(propNumRows, m_rows.count(), 0));
    if (wanted == m_properties)
        return;
    m_properties = wanted;
    // The change is the document's, saved with it: a close must offer the save.
    SetModifiedFlag(TRUE);
    ApplyGridProperties();
}
