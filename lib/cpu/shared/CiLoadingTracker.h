// Scoped counter of the nesting depth of document loading.
#pragma once

#include "kvshared.h"

class KVSHARED_API CiLoadingTracker {
public:
    CiLoadingTracker();
    virtual ~CiLoadingTracker();
    CiLoadingTracker(const CiLoadingTracker&) = delete;
    CiLoadingTracker& operator=(const CiLoadingTracker&) = delete;

    static int m_nLoadingCalls;
};
