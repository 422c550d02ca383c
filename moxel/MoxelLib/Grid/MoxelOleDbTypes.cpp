// OLE DB type names and type information of the column dialogs.
#include "MoxelOleDbTypes.h"

namespace moxeldlg {

namespace {

struct TypeRow {
    DBTYPE type;
    const wchar_t* name;
    int flags;
};

// The flags are the data engine's: only the texts, the bytes and the variable-length numeric are
// sized by the column; a BSTR is one pointer, and the types carried as text take no column size.
// Type 0 (DBTYPE_EMPTY) is no data type and has no row: a column without a type shows no type name,
// and the name reads back as 0 like any name not listed.
const TypeRow kTypes[] = {
    {1, L"DBTYPE_NULL", typeFixedLength},
    {2, L"DBTYPE_I2", typeFixedLength},        {3, L"DBTYPE_I4", typeFixedLength},
    {4, L"DBTYPE_R4", typeFixedLength},        {5, L"DBTYPE_R8", typeFixedLength},
    {6, L"DBTYPE_CY", typeFixedLength},        {7, L"DBTYPE_DATE", typeFixedLength},
    {8, L"DBTYPE_BSTR", typeFixedLength},      {9, L"DBTYPE_IDISPATCH", typeFixedLength},
    {10, L"DBTYPE_ERROR", typeFixedLength},    {11, L"DBTYPE_BOOL", typeFixedLength},
    {12, L"DBTYPE_VARIANT", typeFixedLength},  {13, L"DBTYPE_IUNKNOWN", typeFixedLength},
    {14, L"DBTYPE_DECIMAL", typeFixedLength | typeHasPrecision},
    {16, L"DBTYPE_I1", typeFixedLength},       {17, L"DBTYPE_UI1", typeFixedLength},
    {18, L"DBTYPE_UI2", typeFixedLength},      {19, L"DBTYPE_UI4", typeFixedLength},
    {20, L"DBTYPE_I8", typeFixedLength},       {21, L"DBTYPE_UI8", typeFixedLength},
    {64, L"DBTYPE_FILETIME", typeFixedLength}, {72, L"DBTYPE_GUID", typeFixedLength},
    {128, L"DBTYPE_BYTES", 0},                 {129, L"DBTYPE_STR", 0},
    {130, L"DBTYPE_WSTR", 0},                  {131, L"DBTYPE_NUMERIC", typeFixedLength | typeHasPrecision},
    {132, L"DBTYPE_UDT", typeFixedLength},     {133, L"DBTYPE_DBDATE", typeFixedLength},
    {134, L"DBTYPE_DBTIME", typeFixedLength},  {135, L"DBTYPE_DBTIMESTAMP", typeFixedLength},
    {136, L"DBTYPE_HCHAPTER", typeFixedLength}, {138, L"DBTYPE_PROPVARIANT", typeFixedLength},
    {139, L"DBTYPE_VARNUMERIC", typeHasPrecision}, {141, L"DBTYPE_XML", typeFixedLength},
    {143, L"DBTYPE_TABLE", typeFixedLength},   {145, L"DBTYPE_DBTIME2", typeFixedLength},
    {146, L"DBTYPE_DBTIMESTAMPOFFSET", typeFixedLength},
};

// The row of a type; the by-reference, array and vector modifiers above the low byte are ignored.
const TypeRow* rowOf(DBTYPE type)
{
    for (const TypeRow& row : kTypes)
        if (row.type == (type & 0xFF))
            return &row;
    return nullptr;
}

} // namespace

CString nameOfOleDbType(DBTYPE type)
{
    const TypeRow* row = rowOf(type);
    return row ? CString(row->name) : CString();
}

DBTYPE oleDbTypeFromName(const wchar_t* name)
{
    if (!name || !*name)
        return 0;
    for (const TypeRow& row : kTypes)
        if (_wcsicmp(row.name, name) == 0)
            return row.type;
    return 0;
}

int oleDbTypeFlags(DBTYPE type)
{
    const TypeRow* row = rowOf(type);
    return row ? row->flags : 0;
}

} // namespace moxeldlg
