// OLE DB type names and type information of the column dialogs.
#include "MoxelOleDbTypes.h"

namespace moxeldlg {

namespace {

struct TypeRow {
    DBTYPE type;
    const wchar_t* name;
    int flags;
};

// The variable-length types have no fixed-length flag; the exact numerics carry precision and scale.
const TypeRow kTypes[] = {
    {2, L"DBTYPE_I2", typeFixedLength},        {3, L"DBTYPE_I4", typeFixedLength},
    {4, L"DBTYPE_R4", typeFixedLength},        {5, L"DBTYPE_R8", typeFixedLength},
    {6, L"DBTYPE_CY", typeFixedLength},        {7, L"DBTYPE_DATE", typeFixedLength},
    {8, L"DBTYPE_BSTR", 0},                    {9, L"DBTYPE_IDISPATCH", typeFixedLength},
    {10, L"DBTYPE_ERROR", typeFixedLength},    {11, L"DBTYPE_BOOL", typeFixedLength},
    {12, L"DBTYPE_VARIANT", typeFixedLength},  {13, L"DBTYPE_IUNKNOWN", typeFixedLength},
    {14, L"DBTYPE_DECIMAL", typeFixedLength | typeHasPrecision},
    {16, L"DBTYPE_I1", typeFixedLength},       {17, L"DBTYPE_UI1", typeFixedLength},
    {18, L"DBTYPE_UI2", typeFixedLength},      {19, L"DBTYPE_UI4", typeFixedLength},
    {20, L"DBTYPE_I8", typeFixedLength},       {21, L"DBTYPE_UI8", typeFixedLength},
    {64, L"DBTYPE_FILETIME", typeFixedLength}, {72, L"DBTYPE_GUID", typeFixedLength},
    {128, L"DBTYPE_BYTES", 0},                 {129, L"DBTYPE_STR", 0},
    {130, L"DBTYPE_WSTR", 0},                  {131, L"DBTYPE_NUMERIC", typeFixedLength | typeHasPrecision},
    {132, L"DBTYPE_UDT", 0},                   {133, L"DBTYPE_DBDATE", typeFixedLength},
    {134, L"DBTYPE_DBTIME", typeFixedLength},  {135, L"DBTYPE_DBTIMESTAMP", typeFixedLength},
    {136, L"DBTYPE_HCHAPTER", typeFixedLength}, {138, L"DBTYPE_PROPVARIANT", typeFixedLength},
    {139, L"DBTYPE_VARNUMERIC", typeHasPrecision}, {145, L"DBTYPE_DBTIME2", typeFixedLength},
    {146, L"DBTYPE_DBTIMESTAMPOFFSET", typeFixedLength},
};

} // namespace

CString nameOfOleDbType(DBTYPE type)
{
    for (const TypeRow& row : kTypes)
        if (row.type == type)
            return row.name;
    return CString();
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
    for (const TypeRow& row : kTypes)
        if (row.type == type)
            return row.flags;
    return 0;
}

} // namespace moxeldlg
