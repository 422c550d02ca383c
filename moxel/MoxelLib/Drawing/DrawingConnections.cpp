// The drawing engine's connections to the folders above it, and their stand-ins while none is
// handed in.
#include "DrawingConnections.h"
#include "CoreConnections.h"

namespace {

// Each text is used twice: a call on the unconnected interface reports it, and missingConnections
// lists it, so the two always name a connection alike.
const wchar_t* const kDrawingGridName = L"drawing engine: row operations (grid layer)";
const wchar_t* const kDrawingDataName = L"drawing engine: row alignment (data engine)";
const wchar_t* const kDrawingAccountName = L"drawing engine: account record (repositories)";

// Every bool operation passes on the false from missing(), so a caller sees an ordinary failure.
// idleDelete has no result to fail with: it only reports, and the rows it was given are neither
// freed nor kept.
struct NoDrawingGridLayer final : kvdwg::GridLayer {
    bool verifyGrid(const IRbl&, const IRbl&, bool, bool, bool) const override { return missing(); }
    bool appendVoidColumn(IRbl*) const override { return missing(); }
    void idleDelete(IRbl*) const override { missing(); }
    static bool missing()
    {
        kvcore::reportNotConnected(kDrawingGridName);
        return false;
    }
};

struct NoDrawingDataEngine final : kvdwg::DataEngine {
    bool prepareColumnsForWrite(IRbl*, bool) const override { return missing(); }
    bool ghostData(IRbl*, IRbl*, IRbl*) const override { return missing(); }
    bool alignForUpdate(IRbl*, CArray<const resbuf*, const resbuf*>*, IRbl*, CArray<const resbuf*, const resbuf*>*,
                        const IRbl&, const IRbl&, const CArray<int>&, const IRbl&, const IRbl&,
                        const CArray<int>&) const override
    {
        return missing();
    }
    int matchColumns(CArray<int>* match, const IRbl&, const IRbl&) const override
    {
        // The caller's array is emptied so that no matches from an earlier call survive next to
        // the count 0. It is not filled with -1 per grid column, so an index into it is valid only
        // after checking its size.
        match->RemoveAll();
        missing();
        return 0;
    }
    static bool missing()
    {
        kvcore::reportNotConnected(kDrawingDataName);
        return false;
    }
};

// Neither call returns a result, so the report is the only sign that the record was not read or
// stored.
struct NoDrawingAccountStore final : kvdwg::AccountStore {
    void load(const wchar_t*) const override { kvcore::reportNotConnected(kDrawingAccountName); }
    void save(const wchar_t*, bool) const override { kvcore::reportNotConnected(kDrawingAccountName); }
};

const NoDrawingGridLayer g_noGridLayer;
const NoDrawingDataEngine g_noDataEngine;
const NoDrawingAccountStore g_noAccountStore;
kvdwg::Connections g_drawingConnections;

} // namespace

void kvdwg::connect(const Connections& connections)
{
    g_drawingConnections = connections;
}

const kvdwg::GridLayer& kvdwg::gridLayer()
{
    if (g_drawingConnections.grid)
        return *g_drawingConnections.grid;
    return g_noGridLayer;
}

const kvdwg::DataEngine& kvdwg::dataEngine()
{
    if (g_drawingConnections.data)
        return *g_drawingConnections.data;
    return g_noDataEngine;
}

const kvdwg::AccountStore& kvdwg::accountStore()
{
    if (g_drawingConnections.account)
        return *g_drawingConnections.account;
    return g_noAccountStore;
}

void kvdwg::missingConnections(CStringArray& names)
{
    // Tests the pointers instead of calling through them, so asking reports nothing. Names are
    // appended in the order grid, data, account, and what the array already holds stays.
    if (!g_drawingConnections.grid)
        names.Add(kDrawingGridName);
    if (!g_drawingConnections.data)
        names.Add(kDrawingDataName);
    if (!g_drawingConnections.account)
        names.Add(kDrawingAccountName);
}
