// Column descriptions as IColumnsInfo hands them out, shared by rowsets and commands.
#pragma once
#include "RowData.h"
#include <vector>

namespace kvoledb {

HRESULT columnInfo(const std::vector<ColumnDesc>& columns, DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings);
HRESULT mapColumnIds(const std::vector<ColumnDesc>& columns, DBORDINAL count, const DBID ids[], DBORDINAL ordinals[]);

// The precision OLE DB states for a type (~0 where none applies).
BYTE precisionOf(const ColumnDesc& column);

} // namespace kvoledb
