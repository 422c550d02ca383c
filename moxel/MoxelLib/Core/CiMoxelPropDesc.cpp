// Property-descriptor tables, formula kinds and the script editor's font.
#include "CiMoxelPropDesc.h"

// Looks up property names, flags and codes in constant tables, translates formula kinds to names
// and back, and chooses the script editor's font. The property lookups walk a table from the top
// to the row with code 0, so a table must have that row and the first match wins. The formula
// kinds end at a null name instead, and the reserved names have their own pair of translations.
// The returned names point into constant text and must not be freed.
const wchar_t* CiMoxelPropDesc::Desc(const CiMoxelPropDesc* table, int code, bool bitMatch)
{
    if (!table)
        return nullptr;
    // With bitMatch the row order decides, even over an exact match further down: code 1 in
    // apdColumn gives "Formula", because 7 & 1 is not zero and that row comes before "Name" with
    // code 1.
    for (; table->m_nCode; ++table)
        if (table->m_nCode == code || (bitMatch && (table->m_nCode & code)))
            return table->m_pszName;
    return L"";
}

// A result of 0 is also the plain flag, so it does not show whether the row exists. A null table
// gives 0 as well.
int CiMoxelPropDesc::Flag(const CiMoxelPropDesc* table, int code)
{
    for (; table && table->m_nCode; ++table)
        if (table->m_nCode == code)
            return table->m_eFlag;
    return 0;
}

// The whole name must match: "width" gives 76 in apdColumn, "wid" gives 0. Since 0 ends a table,
// it cannot be the code of a real property.
int CiMoxelPropDesc::Key(const CiMoxelPropDesc* table, const wchar_t* name)
{
    for (; table && name && table->m_nCode; ++table)
        if (!_wcsicmp(table->m_pszName, name))
            return table->m_nCode;
    return 0;
}

// Both reserved-name functions below use these pointers, so a type survives the round trip: 2
// gives "'$Column", which gives 2 again.
const wchar_t* CiMoxelFormulaInfo::skReservedGlobal = L"'$Global";
const wchar_t* CiMoxelFormulaInfo::skReservedColumn = L"'$Column";
const wchar_t* CiMoxelFormulaInfo::skReservedCell = L"'$Cell";

namespace Moxel {
// Codes have a meaning only within their table: 291 is "Is Unique" here and "Watermark" in
// apdGrid, so the caller must pass the table that fits. Rows need no numeric order.
const CiMoxelPropDesc apdColumn[] = {
    {6, L"Label", 0}, {7, L"Formula", 0}, {8, L"Font", 0}, {76, L"Width", 0}, {77, L"Formula type", 0},
    {78, L"Font height", 0}, {96, L"Index", 0}, {97, L"Text color", 2}, {98, L"Color", 2}, {296, L"Hidden", 0},
    {1, L"Name", 16}, {90, L"Ordinal", 16}, {91, L"Flags", 16}, {93, L"Size", 16}, {70, L"Type", 16},
    {280, L"Precision", 16}, {281, L"Scale", 16}, {92, L"Parent", 16}, {95, L"IdProp", 16}, {105, L"IdGuid", 16},
    {293, L"IsNullable", 16}, {410, L"Default Value", 16}, {411, L"Key Constraint Name", 16},
    {414, L"Column Constraint Name", 8}, {412, L"Description", 16}, {290, L"Auto Increment", 16},
    {291, L"Is Unique", 16}, {440, L"Key Column", 16}, {292, L"Key Column (Bool)", 16},
    {430, L"Base Table Name", 16}, {431, L"Base Column Name", 16}, {432, L"Type Name", 16},
    {415, L"Index Name", 8}, {413, L"Index Expression", 8}, {450, L"Index Ordinal", 8}, {451, L"Primary Key", 8},
    {452, L"Index Unique", 8}, {453, L"Index Collation", 8}, {0, nullptr, 0},
};

const CiMoxelPropDesc apdGrid[] = {
    {1, L"AppName", 0}, {2, L"DocType", 0}, {70, L"AppVer", 0}, {71, L"DocVer", 0}, {90, L"NumCols", 0},
    {91, L"NumRows", 0}, {3, L"Agent", 0}, {4, L"New agent", 0}, {72, L"Row height", 0}, {73, L"Focus", 0},
    {74, L"Border style", 0}, {75, L"Formula state", 0}, {95, L"Border color", 0}, {291, L"Watermark", 0},
    {292, L"Display Text", 0}, {8, L"Font", 0}, {76, L"Width", 0}, {77, L"Formula type", 0},
    {78, L"Font height", 0}, {79, L"Font weight", 0}, {298, L"Font italic", 0}, {97, L"Text", 2},
    {98, L"Background", 2}, {295, L"Undo", 0}, {0, nullptr, 0},
};
} // namespace Moxel

const CiMoxelFormulaInfo grFormulaInfo[] = {
    {L"<Unknown>", -1}, {L"<none>", 0}, {L"Global", 1}, {L"Column", 2}, {L"Cell", 3}, {L"Eval", 4}, {nullptr, 0},
};

// Case counts here, unlike in Key: "Column" gives 2, "column" gives -1. That is also the type of
// "<Unknown>", so the two cannot be told apart.
int gMoxelFormulaInfoType(const wchar_t* name)
{
    for (const CiMoxelFormulaInfo* row = grFormulaInfo; name && row->m_pszName; ++row)
        if (!wcscmp(row->m_pszName, name))
            return row->m_nType;
    return -1;
}

const wchar_t* gMoxelFormulaInfoType(int type)
{
    for (const CiMoxelFormulaInfo* row = grFormulaInfo; row->m_pszName; ++row)
        if (row->m_nType == type)
            return row->m_pszName;
    return nullptr;
}

// Null and ordinary formula text both end up as Eval; the comparison is exact, including case and
// the leading apostrophe.
int gMoxelFormulaInfoReservedType(const wchar_t* text)
{
    if (text) {
        if (!wcscmp(text, CiMoxelFormulaInfo::skReservedGlobal))
            return Moxel::eFormulaGlobal;
        if (!wcscmp(text, CiMoxelFormulaInfo::skReservedColumn))
            return Moxel::eFormulaColumn;
        if (!wcscmp(text, CiMoxelFormulaInfo::skReservedCell))
            return Moxel::eFormulaCell;
    }
    return Moxel::eFormulaEval;
}

const wchar_t* gMoxelFormulaInfoReservedType(int type)
{
    switch (type) {
    case Moxel::eFormulaGlobal:
        return CiMoxelFormulaInfo::skReservedGlobal;
    case Moxel::eFormulaColumn:
        return CiMoxelFormulaInfo::skReservedColumn;
    case Moxel::eFormulaCell:
        return CiMoxelFormulaInfo::skReservedCell;
    default:
        return nullptr;
    }
}

CString gMoxelFontFH()
{
    // A stored value is returned as it is, with no check of its form.
    CString font = AfxGetApp()->GetProfileString(L"ScriptEditor", L"Font", L"");
    if (!font.IsEmpty())
        return font;
    // A negative height asks Windows for the character height, without the internal leading.
    int height = -13;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // Converts pixels to points in whole numbers: at 96 dpi 13 * 72 / 96 = 9, so -13 stays; at 120
    // dpi it is 7, so -20 is taken. The dpi test comes first to prevent a division by zero.
    if (dpi > 0 && -height * 72 / dpi <= 8)
        height = -20;
    font.Format(L"%s,%d", L"Consolas", height);
    return font;
}
