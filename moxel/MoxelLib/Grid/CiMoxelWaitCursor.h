// CiMoxelWaitCursor: the wait cursor for one scope. Made with bForce, it sets m_bForce for its
// lifetime, so that the program's wait-cursor override shows the cursor again even when it believes
// one is already shown. m_bForce is one process-wide flag: nested forced scopes are not counted, the
// first one to end clears it.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelWaitCursor {
public:
    CiMoxelWaitCursor();
    explicit CiMoxelWaitCursor(bool bForce);
    virtual ~CiMoxelWaitCursor();
    CiMoxelWaitCursor(const CiMoxelWaitCursor&) = delete;
    CiMoxelWaitCursor& operator=(const CiMoxelWaitCursor&) = delete;

    static bool m_bForce;

private:
    CWaitCursor* m_pWaitCursor;
};
