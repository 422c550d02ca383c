/*
 * Loads a corner bitmap whose background takes the button face colour and hands it to the cell at
 * column -1, row -1 after the core grid has filled that cell.
 */
#include "CiMoxelDwgCug.h"

#include "MoxelAgentDwgModule.h"
#include "MoxelAgentDwgRes.h"

#include <commctrl.h>

IMPLEMENT_DYNCREATE(CiMoxelDwgCug, CiMoxelCug)

CiMoxelDwgCug::CiMoxelDwgCug() : m_pCornerBitmap(new CBitmap)
{
    // Cyan marks the bitmap's background: it takes the button face of the current scheme.
    COLORMAP map = {RGB(0, 255, 255), GetSysColor(COLOR_BTNFACE)};
    HBITMAP bitmap = CreateMappedBitmap(agentDwgModule(), IDB_AGENTDWG_CORNER, 0, &map, 1);
    if (bitmap)
        m_pCornerBitmap->Attach(bitmap);
}

CiMoxelDwgCug::~CiMoxelDwgCug()
{
    // Deleting the CBitmap also frees the GDI bitmap attached to it.
    delete m_pCornerBitmap;
    m_pCornerBitmap = nullptr;
}

void CiMoxelDwgCug::OnGetCell(int col, long row, CUGCell* cell)
{
    CiMoxelCug::OnGetCell(col, row, cell);
    if (col == -1 && row == -1 && m_pCornerBitmap && m_pCornerBitmap->GetSafeHandle())
        cell->SetBitmap(m_pCornerBitmap);
}
