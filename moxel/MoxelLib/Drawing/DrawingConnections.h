// Private to the library: what the drawing engine needs of the folders above it (the grid layer's row
// operations, the data engine's row steps, the repositories' account record). The engine cannot name
// them, so the library's start (MoxelLib.cpp, the module entry at the library's root) hands each one
// in before any operation runs. A connection that was not handed in says so on the Results page
// ("Not connected: ...", once) and its calls fail.
#pragma once

#include "kvafx.h"

class IRbl;
struct resbuf;

namespace kvdwg {

// From the grid layer (Grid/CiMoxelRblUtil.cpp): the row operations of patch, merge and update.
class GridLayer {
public:
    // CiMoxelRblUtil::VerifyGrid.
    virtual bool verifyGrid(const IRbl& rows, const IRbl& columns, bool checkLabels, bool checkDataNames,
                            bool unused) const = 0;
    // CiMoxelRblUtil::rblAppendVoidCol.
    virtual bool appendVoidColumn(IRbl* rows) const = 0;
    // CiMoxelRblUtil::IdleDelete: the rows are freed at the next quiet moment (without it, with the table).
    virtual void idleDelete(IRbl* rows) const = 0;

protected:
    ~GridLayer() = default;
};

// From the data engine (Data/CiMoxelOleDbAlign.cpp): its row steps run on drawing grids; each treats
// the rows it is given as a drawing's, except the column check, which is the same for every grid.
class DataEngine {
public:
    // CiMoxelOleDbEngine::PrepareColumnsForWrite.
    virtual bool prepareColumnsForWrite(IRbl* gridColumns, bool resetOrdinals) const = 0;
    // CiMoxelOleDbEngine::ghostData over the given ghost list, which the data engine takes for the
    // call and gives back.
    virtual bool ghostData(IRbl* rows, IRbl* columns, IRbl* ghostColumns) const = 0;
    // CiMoxelOleDbEngine::alignForUpdate.
    virtual bool alignForUpdate(IRbl* updateRows, CArray<const resbuf*, const resbuf*>* updateMatches,
                                IRbl* appendRows, CArray<const resbuf*, const resbuf*>* appendSources,
                                const IRbl& gridRows, const IRbl& gridColumns, const CArray<int>& gridKeys,
                                const IRbl& dataRows, const IRbl& dataColumns,
                                const CArray<int>& dataKeys) const = 0;
    // CiMoxelOleDbEngine::MatchColumns: the data position of each grid column (-1: none); the count
    // matched.
    virtual int matchColumns(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns) const = 0;

protected:
    ~DataEngine() = default;
};

// From the repositories (Repository/MoxelAccountSettings.cpp): the account record's part of the
// engine's settings.
class AccountStore {
public:
    // Reads the stored record of the profile section into CiMoxelDwgEngine::ACCOUNT; a damaged record
    // or one of another account id signs the user out.
    virtual void load(const wchar_t* section) const = 0;
    // Stores CiMoxelDwgEngine::ACCOUNT when a user is signed in, or always with always.
    virtual void save(const wchar_t* section, bool always) const = 0;

protected:
    ~AccountStore() = default;
};

struct Connections {
    const GridLayer* grid = nullptr;
    const DataEngine* data = nullptr;
    const AccountStore* account = nullptr;
};

// Hands the drawing engine its connections (the library's start; null members stay unconnected).
void connect(const Connections& connections);
// The connections handed in; one not handed in reports itself and fails (the account record is then
// neither read nor stored).
const GridLayer& gridLayer();
const DataEngine& dataEngine();
const AccountStore& accountStore();
// Appends the name of each of the drawing engine's connections that was not handed in.
void missingConnections(CStringArray& names);

} // namespace kvdwg
