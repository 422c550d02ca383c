/*
 * Turns column descriptions into the arrays that IColumnsInfo returns, and resolves column IDs
 * back to ordinals. Both directions number the columns from 1 in vector order, and the names
 * columnInfo gives out as IDs are what mapColumnIds matches.
 */
#include "ColumnInfo.h"
#include <oledberr.h>

namespace kvoledb {

BYTE precisionOf(const ColumnDesc& c) {
    switch (c.type) {
    // For integers this is the digit count of the largest value: 255 has 3 digits, 65535 has 5 and
    // 4294967295 has 10.
    case DBTYPE_I1: case DBTYPE_UI1: return 3;
    case DBTYPE_I2: case DBTYPE_UI2: return 5;
    case DBTYPE_I4: case DBTYPE_UI4: return 10;
    case DBTYPE_I8: return 19;
    case DBTYPE_UI8: return 20;
    case DBTYPE_R4: return 7;
    case DBTYPE_R8: return 15;
    case DBTYPE_CY: return 19;
    case DBTYPE_NUMERIC: return c.precision;
    // Dates and times count characters: yyyy-mm-dd hh:mm:ss has 19, the date alone 10 and the time
    // alone 8.
    case DBTYPE_DBTIMESTAMP: return 19;
    case DBTYPE_DBDATE: return 10;
    case DBTYPE_DBTIME: return 8;
    default: return ~BYTE(0);
    }
}

HRESULT columnInfo(const std::vector<ColumnDesc>& columns, DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings) {
    if (!count || !info || !strings) return E_INVALIDARG;
    *count = 0;
    *info = nullptr;
    *strings = nullptr;
    size_t textSize = 0;
    for (const auto& c : columns) textSize += c.name.size() + 1;
    // At least one element is requested, so an empty column list still yields real blocks and null
    // can only mean failure.
    auto* out = static_cast<DBCOLUMNINFO*>(CoTaskMemAlloc(std::max<size_t>(columns.size(), 1) * sizeof(DBCOLUMNINFO)));
    auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc(std::max<size_t>(textSize, 1) * sizeof(OLECHAR)));
    if (!out || !text) { CoTaskMemFree(out); CoTaskMemFree(text); return E_OUTOFMEMORY; }
    OLECHAR* next = text;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDesc& c = columns[i];
        DBCOLUMNINFO& d = out[i];
        d = DBCOLUMNINFO{};
        // The names share one block, each with its terminator: "id" and "name" take 3 + 5 = 8
        // characters. A pwszName must therefore not be freed by itself.
        wcscpy(next, c.name.c_str());
        d.pwszName = next;
        next += c.name.size() + 1;
        d.iOrdinal = i + 1;
        d.dwFlags = c.flags;
        d.ulColumnSize = c.size;
        d.wType = c.type;
        d.bPrecision = precisionOf(c);
        d.bScale = c.type == DBTYPE_NUMERIC ? c.scale : ~BYTE(0);
        d.columnid.eKind = DBKIND_NAME;
        d.columnid.uName.pwszName = d.pwszName;
    }
    *count = columns.size();
    *info = out;
    *strings = text;
    return S_OK;
}

HRESULT mapColumnIds(const std::vector<ColumnDesc>& columns, DBORDINAL count, const DBID ids[], DBORDINAL ordinals[]) {
    if (count && (!ids || !ordinals)) return E_INVALIDARG;
    DBORDINAL bad = 0;
    for (DBORDINAL i = 0; i < count; ++i) {
        ordinals[i] = DB_INVALIDCOLUMN;
        const DBID& id = ids[i];
        if ((id.eKind == DBKIND_NAME || id.eKind == DBKIND_GUID_NAME || id.eKind == DBKIND_PGUID_NAME) && id.uName.pwszName) {
            // Case is ignored and the first match wins, so a later column of the same name cannot
            // be reached by name.
            for (size_t c = 0; c < columns.size(); ++c)
                if (_wcsicmp(columns[c].name.c_str(), id.uName.pwszName) == 0) { ordinals[i] = c + 1; break; }
        } else if (id.eKind == DBKIND_PROPID || id.eKind == DBKIND_GUID_PROPID) {
            // A property ID is taken as the ordinal itself; 0 or a number past the last column
            // stays invalid.
            if (id.uName.ulPropid >= 1 && id.uName.ulPropid <= columns.size()) ordinals[i] = id.uName.ulPropid;
        }
        if (ordinals[i] == DB_INVALIDCOLUMN) ++bad;
    }
    if (bad == 0) return S_OK;
    return bad < count ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

} // namespace kvoledb
