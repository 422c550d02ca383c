// Scoped counter of the nesting depth of automation calls.
#pragma once

#include "kvshared.h"

class KVSHARED_API CiAutomationTracker {
public:
    CiAutomationTracker();
    virtual ~CiAutomationTracker();
    CiAutomationTracker(const CiAutomationTracker&) = delete;
    CiAutomationTracker& operator=(const CiAutomationTracker&) = delete;

    static int m_nAutomationCalls;
};
