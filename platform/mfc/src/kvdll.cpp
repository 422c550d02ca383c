// The chain of extension modules and the resource lookup through it.
#include "kvafx.h"

namespace {

// Newest first; only the thread that loads modules touches it.
CDynLinkLibrary* g_firstLink = nullptr;

// The null test matters: FindResourceW takes a null module as the program itself and would search
// there.
bool hasResource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return module && FindResourceW(module, name, type) != nullptr;
}

} // namespace

BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule)
{
    if (state.bInitialized)
        return TRUE;
    if (!hModule)
        return FALSE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.bInitialized = TRUE;
    return TRUE;
}

void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL)
{
    if (!state.bInitialized)
        return;
    for (CDynLinkLibrary* link = g_firstLink; link;) {
        // Read before the delete, which frees link. One module may own several links, so the walk
        // goes on to the end.
        CDynLinkLibrary* next = link->m_pNextDLL;
        if (link->m_hModule == state.hModule)
            delete link; // unlinks itself
        link = next;
    }
    state = AFX_EXTENSION_MODULE{};
}

// Puts itself at the head of the chain: m_pNextDLL takes the old head before g_firstLink changes.
// The handles are copied from state, so AfxInitExtensionModule must have run first.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem), m_pNextDLL(g_firstLink)
{
    g_firstLink = this;
}

CDynLinkLibrary::~CDynLinkLibrary()
{
    // at points to the pointer that leads to the current link, so the head and a later entry are
    // unhooked the same way.
    for (CDynLinkLibrary** at = &g_firstLink; *at; at = &(*at)->m_pNextDLL) {
        if (*at == this) {
            *at = m_pNextDLL;
            break;
        }
    }
}

HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType)
{
    HINSTANCE main = AfxGetResourceHandle();
    if (hasResource(main, lpszName, lpszType))
        return main;
    for (CDynLinkLibrary* link = g_firstLink; link; link = link->m_pNextDLL)
        if (hasResource(link->m_hResource, lpszName, lpszType))
            return link->m_hResource;
    // Returned also when nothing was found, so a caller must still check its own FindResourceW
    // call.
    return main;
}

HINSTANCE AFXAPI AfxLoadLibrary(LPCWSTR lpszModuleName)
{
    return lpszModuleName ? ::LoadLibraryW(lpszModuleName) : nullptr;
}
