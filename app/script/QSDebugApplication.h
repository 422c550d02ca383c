// CQSDebugApplication: the process's link to the system's script debugging services. It holds the
// process debug manager and its default debug application, under which every engine registers its
// debug document. On a system without a script debugger Create fails, every other operation answers
// E_UNEXPECTED, and GetUnavailableText says why for the debugging commands.
#pragma once

#include "kvafx.h"

#include <activdbg.h>

class CQSDebugApplication : public CObject {
    DECLARE_DYNCREATE(CQSDebugApplication)
public:
    CQSDebugApplication() = default;
    ~CQSDebugApplication() override;
    CQSDebugApplication(const CQSDebugApplication&) = delete;
    CQSDebugApplication& operator=(const CQSDebugApplication&) = delete;

    // Obtains the process debug manager and its default application, named pszName when given.
    // A failure leaves both null and is returned (and kept for GetUnavailableText).
    HRESULT Create(LPCWSTR pszName);
    // Releases the debug application, then the process debug manager.
    void Destroy();
    // Debugging works exactly when both interfaces are held.
    BOOL IsAvailable() const { return m_pProcessDebugManager && m_pDebugApplication; }
    // Why debugging is unavailable, for a command that cannot run; empty while it is available.
    CString GetUnavailableText() const;

    // A new debug document of the process debug manager, the caller's to release.
    HRESULT CreateDebugDocument(IDebugDocumentHelper64** ppDocument);
    HRESULT DebugOutput(LPCWSTR pszText);
    HRESULT GetRootNode(IDebugApplicationNode** ppNode);
    HRESULT StartDebugSession();
    HRESULT CauseBreak();
    void SetName(LPCWSTR pszName);

    IProcessDebugManager64* m_pProcessDebugManager = nullptr;
    IDebugApplication64* m_pDebugApplication = nullptr;

private:
    HRESULT m_hrCreate = E_UNEXPECTED; // the last Create's result; E_UNEXPECTED before any
};
