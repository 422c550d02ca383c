// A small agent module for the loader's tests. One source builds every fixture module; the
// target's TESTAGENT_KIND chooses the agent class it brings (1: "Test A", 2: "Test B", else none)
// and whether it refuses to start (kind 8).
#include "kvafx.h"
#include "CiMoxelAgent.h"

#if TESTAGENT_KIND == 1
#define TESTAGENT_CLASS CiTestAgentA
#define TESTAGENT_NAME L"Test A"
#define TESTAGENT_FILTER L"Test A data (*.tsa)|*.tsa|Drawing exchange (*.dxf)|*.dxf|"
#elif TESTAGENT_KIND == 2
// An empty piece before the exchange pattern: the search for a file's agent must pass over it.
#define TESTAGENT_CLASS CiTestAgentB
#define TESTAGENT_NAME L"Test B"
#define TESTAGENT_FILTER L"Test B data (*.tsb)|*.tsb||Drawing exchange (*.dxf)|*.dxf|"
#endif

#ifdef TESTAGENT_CLASS

class TESTAGENT_CLASS : public CiMoxelAgent {
    DECLARE_DYNCREATE(TESTAGENT_CLASS)
public:
    CString GetName() override { return TESTAGENT_NAME; }
    CString GetDescription() override { return L"Test agent"; }
    CString GetFileFilter(const wchar_t* extension, CString* typeName, CString* defaultType) override
    {
        if (typeName)
            *typeName = TESTAGENT_NAME L" files";
        if (defaultType)
            *defaultType = L"TST";
        CString all = TESTAGENT_FILTER;
        if (!extension || !*extension)
            return all;
        // The pieces that accept the extension ("dxf", ".dxf" or "*.dxf").
        CString ext(extension);
        ext.TrimLeft(L"*.");
        CString answer;
        int start = 0;
        while (start < all.GetLength()) {
            int bar = all.Find(L'|', start);
            int next = all.Find(L'|', bar + 1);
            if (bar < 0)
                break;
            if (next < 0)
                next = all.GetLength();
            CString pattern = all.Mid(bar + 1, next - bar - 1);
            if (pattern.Mid(pattern.ReverseFind(L'.') + 1).CompareNoCase(ext) == 0)
                answer += all.Mid(start, next - start) + L"|";
            start = next + 1;
        }
        return answer;
    }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};

IMPLEMENT_DYNCREATE(TESTAGENT_CLASS, CiMoxelAgent)

#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
#if TESTAGENT_KIND == 8
        return FALSE;
#endif
    }
    return TRUE;
}
