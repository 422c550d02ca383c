// Core's connections to the folders above it, and their stand-ins while none is handed in.
#include "CoreConnections.h"
#include "PrintMessage.h"

namespace {

// Used both in the list of missing connections and in the reports, so the two show the same words.
const wchar_t* const kCoreRepositoryName = L"core library: engine clear (repositories)";
const wchar_t* const kCoreDataName = L"core library: error texts (data engine)";

struct NoCoreRepository final : kvcore::RepositoryConnection {
    void clearLayout() const override { kvcore::reportNotConnected(kCoreRepositoryName); }
};

struct NoCoreData final : kvcore::DataConnection {
    CString errorText(long) const override
    {
        kvcore::reportNotConnected(kCoreDataName);
        return CString();
    }
};

const NoCoreRepository g_noRepository;
const NoCoreData g_noData;
kvcore::Connections g_coreConnections;

} // namespace

void kvcore::connect(const Connections& connections)
{
    g_coreConnections = connections;
}

const kvcore::RepositoryConnection& kvcore::repository()
{
    if (g_coreConnections.repository)
        return *g_coreConnections.repository;
    return g_noRepository;
}

const kvcore::DataConnection& kvcore::data()
{
    if (g_coreConnections.data)
        return *g_coreConnections.data;
    return g_noData;
}

// Adds to what the list already holds and prints nothing.
void kvcore::missingConnections(CStringArray& names)
{
    if (!g_coreConnections.repository)
        names.Add(kCoreRepositoryName);
    if (!g_coreConnections.data)
        names.Add(kCoreDataName);
}

void kvcore::reportNotConnected(const wchar_t* name)
{
    static CStringArray reported;
    // Compares the text, not the address, so equal names from different places count as one.
    for (INT_PTR i = 0; i < reported.GetSize(); ++i)
        if (reported[i] == name)
            return;
    // Noted before printing, so that a call arriving here again from within PrintMessage finds the
    // name and returns instead of recursing.
    reported.Add(name);
    PrintMessage(CString(L"Not connected: ") + name + L". The commands that need it cannot work in this build.",
                 true, false, true, true);
}
