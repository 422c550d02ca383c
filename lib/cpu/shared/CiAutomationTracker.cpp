/*
 * Counts live objects, up at construction and down at destruction.
 */
#include "CiAutomationTracker.h"

int CiAutomationTracker::m_nAutomationCalls = 0;

CiAutomationTracker::CiAutomationTracker()
{
    ++m_nAutomationCalls;
}

CiAutomationTracker::~CiAutomationTracker()
{
    --m_nAutomationCalls;
}
