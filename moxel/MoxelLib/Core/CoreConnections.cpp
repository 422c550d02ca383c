// Core's connections to the folders above it, and their stand-ins while none is handed in.
#include "CoreConnections.h"
#include "PrintMessage.h"

namespace {

const wchar_t* const kRepositoryName = L"core library: engine clear (repositories)";
const wchar_t* const kDataName = L"core library: error texts (data engine)";

struct NoRepository final : kvcore::RepositoryConnection {
    void clearLayout() const override { kvcore::reportNotConnected(kRepositoryName); }
};

struct NoData final : kvcore::DataConnection {
    CString errorText(long) const override
    {
        kvcore::reportNotConnected(kDataName);
        return CString();
    }
};

const NoRepository g_noRepository;
const NoData g_noData;
kvcore::Connections g_coreConnections;

} // namespace

void kvcore::connect(const Connections& connections)
{
    g_coreConnections = connections;
}

const kvcore::RepositoryConnection& kvcore::repository()
{
    return g_coreConnections.repository ? *g_coreConnections.repository : g_noRepository;
}

const kvcore::DataConnection& kvcore::data()
{
    return g_coreConnections.data ? *g_coreConnections.data : g_noData;
}

void kvcore::missingConnections(CStringArray& names)
{
    if (!g_coreConnections.repository)
        names.Add(kRepositoryName);
    if (!g_coreConnections.data)
        names.Add(kDataName);
}

void kvcore::reportNotConnected(const wchar_t* name)
{
    static CStringArray reported;
    for (INT_PTR i = 0; i < reported.GetSize(); ++i)
        if (reported[i] == name)
            return;
    reported.Add(name);
    PrintMessage(CString(L"Not connected: ") + name + L". The commands that need it cannot work in this build.",
                 true, false, true, true);
}
