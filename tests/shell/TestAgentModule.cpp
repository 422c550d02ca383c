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
        // The pairs (description, pattern) that accept the extension ("dxf", ".dxf" or "*.dxf");
        // empty pieces between pairs are passed over.
        CString ext(extension);
        ext.TrimLeft(L"*.");
        CStringArray pieces;
        int start = 0;
        while (start < all.GetLength()) {
            int bar = all.Find(L'|', start);
            if (bar < 0)
                bar = all.GetLength();
            if (bar > start)
                pieces.Add(all.Mid(start, bar - start));
            start = bar + 1;
        }
        CString answer;
        for (INT_PTR i = 0; i + 1 < pieces.GetSize(); i += 2) {
            const CString& pattern = pieces[i + 1];
            if (pattern.Mid(pattern.ReverseFind(L'.') + 1).CompareNoCase(ext) == 0)
                answer += pieces[i] + L"|" + pattern + L"|";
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
