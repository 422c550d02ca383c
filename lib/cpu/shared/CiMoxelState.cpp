#include "CiMoxelState.h"

int CiMoxelState::m_fState = 0;
void* CiMoxelState::m_pVoidCmd = nullptr;

CiMoxelState::CiMoxelState(eState b) : bit(b)
{
    m_fState |= bit;
}

CiMoxelState::~CiMoxelState()
{
    m_fState &= ~bit;
    if (bit == eStateVoidCmd)
        m_pVoidCmd = nullptr;
}
