// Private to the library: the grid layer's connections. What its row operations and column dialogs
// need of the data engine above it comes as an interface that the library's start (MoxelLib.cpp, the
// module entry at the library's root) hands in before any operation runs; a connection that was not
// handed in says so on the Results page ("Not connected: ...", once) and its calls fail. What the
// grid layer hands to the folders below it is declared here too; the start takes it from here.
#pragma once

#include "kvafx.h"
#include "DrawingConnections.h"
#include <oledb.h>

class IRb;

namespace kvgrid {

// The product's default-value texts (iOleDbProvider), by the kind of value they give.
enum class ProviderDefault { String, CurrentDate, CurrentTime, CurrentTimestamp, CurrentTimestampOffset };

// From the data engine (Data/CiMoxelOleDbEngine.cpp): its OLE DB type table, a column description's
// defaults, the current product's default-value texts, the type and flag pickers.
class DataEngine {
public:
    // idbuNameOfOleDbType, idbuOleDbTypeFromName, idbuIsNumeric.
    virtual const wchar_t* typeName(DBTYPEENUM type, bool nullIfUnknown) const = 0;
    virtual DBTYPEENUM typeFromName(const wchar_t* name) const = 0;
    virtual bool isNumeric(DBTYPEENUM type) const = 0;
    // The type row's size is the whole value; the type has precision and scale (false for a type
    // without a row).
    virtual bool fixedLength(DBTYPEENUM type) const = 0;
    virtual bool precision(DBTYPEENUM type) const = 0;
    // idbuSetColumnDefaults.
    virtual bool setColumnDefaults(IRb* column, bool dropPrecisionScale) const = 0;
    virtual CString providerDefault(ProviderDefault kind) const = 0;
    // The type and flag pickers, started with *type or *flags; true on OK, with the picked value.
    virtual bool pickType(CWnd* parent, DBTYPEENUM* type) const = 0;
    virtual bool pickFlags(CWnd* parent, DWORD* flags) const = 0;

protected:
    ~DataEngine() = default;
};

struct Connections {
    const DataEngine* data = nullptr;
};

// Hands the grid layer its connections (the library's start; a null member stays unconnected).
void connect(const Connections& connections);
// The data engine handed in; without one every call reports it and fails (no name, no type, false).
const DataEngine& dataEngine();
// Appends the name of each of the grid layer's connections that was not handed in.
void missingConnections(CStringArray& names);

// Handed to the drawing engine's patch, merge and update: the row operations of CiMoxelRblUtil.
const kvdwg::GridLayer& drawingConnection();

} // namespace kvgrid
