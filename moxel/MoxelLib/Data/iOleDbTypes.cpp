// The OLE DB type table and its lookups.
#include "iOleDbTypes.h"

#include <cwchar>

namespace {

// The cast lets rows and case labels work with plain numbers, including -1 of the unknown row,
// which has no enumerator in DBTYPEENUM.
constexpr DBTYPEENUM typeOf(int type)
{
    return static_cast<DBTYPEENUM>(type);
}

// Index of the "<Unknown>" row, counted from 0 at "<None>". It bounds both lookups and is the
// fallback row, so adding or removing a row above it means changing this number too; new rows must
// go before "<Unknown>", or the loops will not reach them.
constexpr int kUnknownRow = 38;

} // namespace

// DBTIME2 (145) carries its own name: under the timestamp's name it would read back as DBTIMESTAMP
// and a column shown by name would silently change its type.
const IOLEDBINFO siOleDbInfo[] = {
    {typeOf(0), L"<None>", 0x001, L"", 0, 5005, 0, L"No Data Link"},
    {typeOf(130), L"WSTR", 0x012, L"wchar_t[]", 2, 5059, 0, L"Text"},
    {typeOf(129), L"STR", 0x012, L"char[]", 1, 5062, 0, L"Text (Ansi)"},
    {typeOf(3), L"I4", 0x001, L"long", 4, 5010, 10, L"Four-byte, signed integer"},
    {typeOf(11), L"BOOL", 0x001, L"VARIANT_BOOL", 2, 5052, 6, L"Bool"},
    {typeOf(7), L"DATE", 0x101, L"DATE", 8, 5059, 50, L"OLE Date and time"},
    {typeOf(1), L"NULL", 0x001, L"", 0, 5019, 0, L"Null"},
    {typeOf(2), L"I2", 0x001, L"short", 2, 5003, 6, L"Two-byte, signed integer"},
    {typeOf(4), L"R4", 0x001, L"float", 4, 5093, 25, L"Single-precision floating-point"},
    {typeOf(5), L"R8", 0x001, L"double", 8, 5001, 25, L"Double-precision floating-point"},
    {typeOf(6), L"CY", 0x001, L"__int64", 8, 5031, 25, L"Four decimal fixed-point currency"},
    {typeOf(8), L"BSTR", 0x005, L"BSTR", 8, 5059, 0, L"Unicode variable length string"},
    {typeOf(9), L"IDISPATCH", 0x001, L"IDispatch *", 8, 5094, 0, L"OLE Automation object"},
    {typeOf(10), L"ERROR", 0x001, L"SCODE", 4, 5010, 10, L"OLE error code"},
    {typeOf(12), L"VARIANT", 0x001, L"VARIANT", 24, 5014, 0, L"OLE Variant"},
    {typeOf(133), L"DBDATE", 0x101, L"DBDATE", 6, 5059, 50, L"Date"},
    {typeOf(134), L"DBTIME", 0x101, L"DBTIME", 6, 5059, 50, L"Time"},
    {typeOf(13), L"IUNKNOWN", 0x001, L"IUnknown *", 8, 5094, 10, L"OLE Object"},
    {typeOf(14), L"DECIMAL", 0x181, L"DECIMAL", 16, 5059, 100, L"Fixed-precision fixed-scale 32 bit numeric"},
    {typeOf(17), L"UI1", 0x001, L"unsigned char", 1, 5090, 4, L"One-byte, unsigned integer"},
    {typeOf(16), L"I1", 0x001, L"char", 1, 5090, 4, L"One-byte, signed integer"},
    {typeOf(18), L"UI2", 0x001, L"unsigned short", 2, 5055, 6, L"Two-byte, unsigned integer"},
    {typeOf(19), L"UI4", 0x001, L"unsigned long", 4, 5056, 10, L"Four-byte, unsigned integer"},
    {typeOf(20), L"I8", 0x001, L"__int64", 8, 5031, 25, L"Eight-byte, signed integer"},
    {typeOf(21), L"UI8", 0x001, L"__int64", 8, 5006, 25, L"Eight-byte, unsigned integer (hex)"},
    {typeOf(72), L"GUID", 0x101, L"GUID", 16, 5059, 50, L"Globally unique identifier"},
    {typeOf(128), L"BYTES", 0x002, L"char[]", 1, 5091, 0, L"Binary data"},
    {typeOf(131), L"NUMERIC", 0x181, L"DB_NUMERIC", 19, 5059, 100, L"Fixed-precision fixed-scale 16 bit numeric"},
    {typeOf(132), L"UDT", 0x101, L"UDT", 0, 5059, 100, L"User defined data type"},
    {typeOf(135), L"DBTIMESTAMP", 0x101, L"DBTIMESTAMP", 16, 5059, 50, L"Date and time"},
    {typeOf(136), L"HCHAPTER", 0x001, L"long", 4, 5010, 10, L"Four-byte chapter value"},
    {typeOf(64), L"FILETIME", 0x101, L"FILETIME", 8, 5059, 50, L"Windows 64 bit filetime"},
    {typeOf(138), L"PROPVARIANT", 0x101, L"PROPVARIANT", 24, 5059, 0, L"OLE Propvariant"},
    {typeOf(139), L"VARNUMERIC", 0x182, L"DB_VARNUMERIC", 4, 5059, 0,
     L"Fixed-precision fixed-scale variable length numeric"},
    {typeOf(141), L"XML", 0x101, L"wchar_t[]", 0, 5059, 0, L"xml"},
    {typeOf(143), L"TABLE", 0x101, L"wchar_t[]", 0, 5059, 0, L"table"},
    {typeOf(145), L"DBTIME2", 0x101, L"DBTIMESTAMP", 16, 5059, 50, L"dbtime2"},
    {typeOf(146), L"DBTIMESTAMPOFFSET", 0x101, L"wchar_t[]", 0, 5059, 0, L"datetimeoffset"},
    {typeOf(-1), L"<Unknown>", 0x101, L"wchar_t[]", 0, 5059, 0, L"Unknown data type"},
    {typeOf(0), nullptr, 0, nullptr, 0, 0, 0, nullptr},
};

// Scans the table linearly and remembers the last hit. The returned pointer leads into the
// constant table, so the caller must not free it, and it stays valid while the module is loaded.
const IOLEDBINFO* iOleDbTypeGetInfo(DBTYPEENUM type, bool nullIfUnknown)
{
    // Grids ask for the same type cell after cell.
    static DBTYPEENUM cachedType = typeOf(0);
    // Null until the first hit, so the starting type 0 cannot pass for a cached answer.
    static const IOLEDBINFO* cachedRow = nullptr;
    if (cachedRow && type == cachedType)
        return cachedRow;
    // Modifier bits sit above the low byte: 0x4082 (BYREF with WSTR) becomes 0x82, that is 130,
    // and finds the WSTR row. The unknown row's -1 equals no value from 0 to 255, so it is reached
    // only through the fallback below.
    const int lowByte = static_cast<int>(type) & 0xFF;
    for (int row = 1; row <= kUnknownRow; ++row)
        if (static_cast<int>(siOleDbInfo[row].type) == lowByte) {
            // The full type is kept, modifiers included, because the check above compares before
            // masking. Only hits are stored: the answer for a miss depends on nullIfUnknown, which
            // may differ in the next call.
            cachedType = type;
            cachedRow = &siOleDbInfo[row];
            return cachedRow;
        }
    return nullIfUnknown ? nullptr : &siOleDbInfo[kUnknownRow];
}

// Modifiers are lost in the name: BYREF with WSTR reads "WSTR", so turning the name back into a
// type gives plain 130. Type 0 gives "<Unknown>" or null, not "<None>", since the lookup skips row
// 0.
const wchar_t* idbuNameOfOleDbType(DBTYPEENUM type, bool nullIfUnknown)
{
    const IOLEDBINFO* info = iOleDbTypeGetInfo(type, nullIfUnknown);
    return info ? info->name : nullptr;
}

DBTYPEENUM idbuOleDbTypeFromName(const wchar_t* name)
{
    // _wcsicmp does not accept a null pointer, so null is answered here as an unknown name.
    if (!name)
        return typeOf(0);
    // Stops before the unknown row, so "<Unknown>" yields 0 rather than -1. The whole name must
    // match: "i4" gives 3, while "DBTYPE_I4" gives 0. As 0 also means not found, callers have to
    // test for it.
    for (int row = 1; row < kUnknownRow; ++row)
        if (_wcsicmp(siOleDbInfo[row].name, name) == 0)
            return siOleDbInfo[row].type;
    return typeOf(0);
}

// Compares the whole type value, unlike the row lookup: I4 with BYREF is not numeric here.
// sqlValLiteral relies on this to decide whether a text cell must read as a number; a type added
// here makes such a column refuse other text and turn blank text into 0.
bool idbuIsNumeric(DBTYPEENUM type)
{
    switch (static_cast<int>(type)) {
    // BOOL (11) and CY (6) count as numbers. DECIMAL (14) is absent, so the text "1.5" for such a
    // column is written as a quoted literal.
    case 2: case 3: case 4: case 5: case 6: case 11:
    case 16: case 17: case 18: case 19: case 20: case 21:
    case 131: case 139:
        return true;
    default:
        return false;
    }
}
