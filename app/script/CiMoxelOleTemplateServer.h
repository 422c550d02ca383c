// CiMoxelOleTemplateServer: the factory of the grid document template (the GridDoc class). Each
// client gets a new grid document that is not shown and is marked modified; the document's own
// automation object keeps it for the client until its final release. While it makes the document
// the process-wide flag s_bTemplateServerCreating is set.
#pragma once

#include "kvafx.h"

class CiMoxelOleTemplateServer : public COleTemplateServer {
    DECLARE_DYNAMIC(CiMoxelOleTemplateServer)
public:
    // The document manager's new-document request belongs to the shell, which makes the server
    // with a hook that marks the pending request hidden (bBegin TRUE, before the document is made)
    // and resets it (bBegin FALSE, afterwards), with its context handed back unchanged. Without a
    // hook the document is still asked for invisible.
    typedef void (*PFNREQUESTHOOK)(BOOL bBegin, LPARAM lContext);
    explicit CiMoxelOleTemplateServer(PFNREQUESTHOOK pfnHook = nullptr, LPARAM lContext = 0);
    void SetRequestHook(PFNREQUESTHOOK pfnHook, LPARAM lContext);
    bool HasRequestHook() const { return m_pfnRequestHook != nullptr; }

    CCmdTarget* OnCreateObject() override;

    // Set only while OnCreateObject runs.
    static BYTE s_bTemplateServerCreating;

private:
    PFNREQUESTHOOK m_pfnRequestHook;
    LPARAM m_lRequestContext;
};
