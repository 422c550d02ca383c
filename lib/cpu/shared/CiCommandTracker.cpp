/*
 * Publishes a command id while an object lives, then 0.
 */
#include "CiCommandTracker.h"

unsigned CiCommandTracker::m_nCmdID = 0;

CiCommandTracker::CiCommandTracker(unsigned id)
{
    m_nCmdID = id;
}

CiCommandTracker::~CiCommandTracker()
{
    m_nCmdID = 0;
}
