// The grid layer's connection to the data engine, and its stand-in while none is handed in.
#include "GridConnections.h"
#include "CoreConnections.h"

namespace {

const wchar_t* const kGridDataName = L"grid layer: column types and defaults (data engine)";

struct NoGridDataEngine final : kvgrid::DataEngine {
    const wchar_t* typeName(DBTYPEENUM, bool) const override
    {
        missing();
        return nullptr;
    }
    DBTYPEENUM typeFromName(const wchar_t*) const override
    {
        missing();
        return DBTYPE_EMPTY;
    }
    bool isNumeric(DBTYPEENUM) const override { return missing(); }
    bool fixedLength(DBTYPEENUM) const override { return missing(); }
    bool precision(DBTYPEENUM) const override { return missing(); }
    bool setColumnDefaults(IRb*, bool) const override { return missing(); }
    CString providerDefault(kvgrid::ProviderDefault) const override
    {
        missing();
        return CString();
    }
    bool pickType(CWnd*, DBTYPEENUM*) const override { return missing(); }
    bool pickFlags(CWnd*, DWORD*) const override { return missing(); }
    // Returns false so that the bool overrides can report and fail in one expression.
    static bool missing()
    {
        kvcore::reportNotConnected(kGridDataName);
        return false;
    }
};

const NoGridDataEngine g_noGridDataEngine;
kvgrid::Connections g_gridConnections;

} // namespace

void kvgrid::connect(const Connections& connections)
{
    g_gridConnections = connections;
}

const kvgrid::DataEngine& kvgrid::dataEngine()
{
    if (g_gridConnections.data)
        return *g_gridConnections.data;
    return g_noGridDataEngine;
}

void kvgrid::missingConnections(CStringArray& names)
{
    if (!g_gridConnections.data)
        names.Add(kGridDataName);
}
