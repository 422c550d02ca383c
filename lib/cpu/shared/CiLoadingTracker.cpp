/*
 * Raises a shared count for the lifetime of each object.
 */
#include "CiLoadingTracker.h"

int CiLoadingTracker::m_nLoadingCalls = 0;

CiLoadingTracker::CiLoadingTracker()
{
    ++m_nLoadingCalls;
}

CiLoadingTracker::~CiLoadingTracker()
{
    --m_nLoadingCalls;
}
