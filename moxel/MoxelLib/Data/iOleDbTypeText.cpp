// The type part of a column definition for a column without a type name.
#include "iOleDbTypeText.h"
#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"
#include "iOleDbTypes.h"

// Matches the column against the parallel lists of the product's types, then builds the definition
// text from the matched name and the parameters that type is created with. The lists share one
// index, so names and types must be present and cover each index the match can return; only params
// may be null or shorter.
CString iOleDbTypeText(const IRb& column, const CArray<DBTYPEENUM>* types, const CStringArray* names,
                       const CArray<DBCOLUMNFLAGSENUM>* flags, const CDWordArray* sizes, const CStringArray* params,
                       CString* baseType)
{
    const int match = iOleDbMatchType(column, types, names, nullptr, flags, sizes, params);
    const long size = static_cast<long>(column.find(93));
    if (match < 0) {
        // No listed type: text of the type's display width, else of the column's size.
        const DBTYPEENUM type = static_cast<DBTYPEENUM>(static_cast<int>(column.find(70)));
        // Asking for null on an unknown type lets the width fall back to the column's size. An I4
        // column (width 10) gives "varchar(10)"; a WSTR column has width 0, so size 40 gives
        // "varchar(40)".
        const IOLEDBINFO* info = iOleDbTypeGetInfo(type, true);
        const long width = info && info->width ? info->width : size;
        CString text;
        const bool fixed = idbuColumnFlagsEx(column) & DBCOLUMNFLAGS_ISFIXEDLENGTH;
        text.Format(L"%s(%ld)", iOleDbProvider::m_bVfp ? L"C" : fixed ? L"char" : L"varchar", width);
        if (baseType) *baseType = text;
        return text;
    }
    CString text = names->GetAt(match);
    // Replaced before baseType is set, so the caller and the returned text agree on "C".
    if (iOleDbProvider::m_bVfp && text == L"V") text = L"C";
    if (baseType) *baseType = text;
    // An index past the end of params counts as no parameters, and the bare name is returned.
    const CString param = params && match < params->GetSize() ? params->GetAt(match) : CString();
    if (param.IsEmpty()) return text;
    const DBTYPEENUM type = types->GetAt(match);
    CString tail;
    const int precision = static_cast<int>(column.find(280));
    const int scale = static_cast<int>(column.find(281));
    // Precision 10 and scale 2 give "(10, 2)".
    if (type == DBTYPE_NUMERIC) {
        if (precision > 0 && scale > 0) tail.Format(L"(%d, %d)", precision, scale);
    } else if (type == DBTYPE_R4 || type == DBTYPE_R8 || param.CompareNoCase(L"scale") == 0) {
        // Here the single number in parentheses is the scale, not the size.
        if (scale > 0) tail.Format(L"(%d)", scale);
    } else if (size != 0) {
        tail.Format(L"(%ld)", size);
    }
    return text + tail;
}
