// Private to the library: what the grid layer's row operations and column dialogs ask of the data
// engine (its OLE DB type table, a column description's defaults, the current product's default-value
// texts, the type and flag pickers). The data engine sits above the grid layer, so it installs them
// when the library loads (Data/CiMoxelOleDbEngine.cpp).
#pragma once

#include "kvafx.h"
#include <oledb.h>

class IRb;

namespace kvgrid {

// The product's default-value texts (iOleDbProvider), by the kind of value they give.
enum class ProviderDefault { String, CurrentDate, CurrentTime, CurrentTimestamp, CurrentTimestampOffset };

struct DataSteps {
    // idbuNameOfOleDbType, idbuOleDbTypeFromName, idbuIsNumeric.
    const wchar_t* (*typeName)(DBTYPEENUM type, bool nullIfUnknown);
    DBTYPEENUM (*typeFromName)(const wchar_t* name);
    bool (*isNumeric)(DBTYPEENUM type);
    // The type row's size is the whole value; the type has precision and scale (false for a type
    // without a row).
    bool (*fixedLength)(DBTYPEENUM type);
    bool (*precision)(DBTYPEENUM type);
    // idbuSetColumnDefaults.
    bool (*setColumnDefaults)(IRb* column, bool dropPrecisionScale);
    CString (*providerDefault)(ProviderDefault kind);
    // The type and flag pickers, started with *type or *flags; true on OK, with the picked value.
    bool (*pickType)(CWnd* parent, DBTYPEENUM* type);
    bool (*pickFlags)(CWnd* parent, DWORD* flags);
};

void setDataSteps(const DataSteps& steps);
// The installed steps (all null before the data engine installs them).
const DataSteps& dataSteps();

} // namespace kvgrid
