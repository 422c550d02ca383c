// Scope guards over OLE DB calls. Private to the data engine.
#pragma once

#include "OleDbIds.h"
#include <oledb.h>

namespace oledbref {

using oledbid::Ref;

// A rowset's column information (IColumnsInfo::GetColumnInfo), freed at the end of its scope.
struct ColumnInfos {
    DBORDINAL count = 0;
    DBCOLUMNINFO* columns = nullptr;
    OLECHAR* strings = nullptr;
    ColumnInfos() = default;
    ColumnInfos(const ColumnInfos&) = delete;
    ColumnInfos& operator=(const ColumnInfos&) = delete;
    ~ColumnInfos()
    {
        CoTaskMemFree(columns);
        CoTaskMemFree(strings);
    }
    HRESULT read(IUnknown* rowset)
    {
        Ref<IColumnsInfo> info;
        HRESULT hr = rowset ? rowset->QueryInterface(IID_IColumnsInfo, info.out()) : E_POINTER;
        return SUCCEEDED(hr) ? info->GetColumnInfo(&count, &columns, &strings) : hr;
    }
};

} // namespace oledbref
