// The scoped wait cursor.
#include "CiMoxelWaitCursor.h"

bool CiMoxelWaitCursor::m_bForce = false;

CiMoxelWaitCursor::CiMoxelWaitCursor() : CiMoxelWaitCursor(false) {}

// m_bForce is set before the cursor is made: the override it is meant for runs inside.
CiMoxelWaitCursor::CiMoxelWaitCursor(bool bForce) : m_pWaitCursor(nullptr)
{
    m_bForce = bForce;
    m_pWaitCursor = new CWaitCursor;
}

CiMoxelWaitCursor::~CiMoxelWaitCursor()
{
    m_bForce = false;
    delete m_pWaitCursor;
}
