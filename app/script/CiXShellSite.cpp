// CiXShellSite: the shell's services to the automation objects.
#include "CiXShellSite.h"

#include "CiXArgs.h"

namespace {

CiXShellSite* g_pSite = nullptr; // installed by the shell (or a test); user-interface thread only

} // namespace

CiXShellSite* CiXShellSite::Get()
{
    return g_pSite;
}

void CiXShellSite::Install(CiXShellSite* site)
{
    g_pSite = site;
}

CiXShellSite* CiXShellSite::Require(const wchar_t* what)
{
    if (!g_pSite) CiXArgs::ThrowNotAvailable(what);
    return g_pSite;
}
