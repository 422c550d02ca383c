/*
 * Turns a state bit on at construction and off at destruction.
 */
#include "CiMoxelState.h"

int CiMoxelState::m_fState = 0;

CiMoxelState::CiMoxelState(eState b) : bit(b)
{
    m_fState |= bit;
}

CiMoxelState::~CiMoxelState()
{
    m_fState &= ~bit;
}
