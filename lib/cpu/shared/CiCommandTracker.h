// Scoped id of the command being executed (0 outside commands). The end of a nested command sets
// 0; the outer command's id is not restored.
#pragma once

#include "kvshared.h"

class KVSHARED_API CiCommandTracker {
public:
    explicit CiCommandTracker(unsigned id);
    virtual ~CiCommandTracker();
    CiCommandTracker(const CiCommandTracker&) = delete;
    CiCommandTracker& operator=(const CiCommandTracker&) = delete;

    static unsigned m_nCmdID;
};
