// Scoped counter of the nesting depth of calls through the program's interfaces (automation object model, script callbacks).
#pragma once

#include "kvshared.h"

class KVSHARED_API CiInterfaceTracker {
public:
    CiInterfaceTracker();
    virtual ~CiInterfaceTracker();
    CiInterfaceTracker(const CiInterfaceTracker&) = delete;
    CiInterfaceTracker& operator=(const CiInterfaceTracker&) = delete;

    static int m_nInterfaceCalls;
};
