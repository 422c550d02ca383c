/*
 * Keeps a shared count of the objects now alive.
 */
#include "CiInterfaceTracker.h"

int CiInterfaceTracker::m_nInterfaceCalls = 0;

CiInterfaceTracker::CiInterfaceTracker()
{
    ++m_nInterfaceCalls;
}

CiInterfaceTracker::~CiInterfaceTracker()
{
    --m_nInterfaceCalls;
}
