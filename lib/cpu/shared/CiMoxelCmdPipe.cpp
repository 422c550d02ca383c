// The command pipe: ids, dispatch, undo and redo.
#include "CiMoxelCmdPipe.h"
#include "CiMoxelCmdHist.h"
#include "CiMoxelCmdTarget.h"
#include "CiMoxelState.h"

CiMoxelCmdPipe::CiMoxelCmdPipe(CiMoxelCmdTarget* first)
    : m_bEnabled(true), m_bInMsg(false), m_pHist(new CiMoxelCmdHist(this)), m_nLastID(1), m_pTargets(first),
      m_nTargets(1)
{
    if (first)
        first->m_nID = 1;
}

CiMoxelCmdPipe::~CiMoxelCmdPipe()
{
    delete m_pHist;
}

// Ids only grow and are not reused: with targets 1, 2 and 3, releasing 2 and adding another gives
// 4. History rows recorded for id 2 therefore cannot reach a different target.
int CiMoxelCmdPipe::addref(CiMoxelCmdTarget* target)
{
    target->m_nID = ++m_nLastID;
    target->m_pNext = nullptr;
    CiMoxelCmdTarget** link = &m_pTargets;
    while (*link)
        link = &(*link)->m_pNext;
    *link = target;
    ++m_nTargets;
    return m_nLastID;
}

// Walking the links rather than the targets lets the head be unlinked like any other. A target
// that is not on the list leaves the count unchanged.
int CiMoxelCmdPipe::release(CiMoxelCmdTarget* target)
{
    for (CiMoxelCmdTarget** link = &m_pTargets; *link; link = &(*link)->m_pNext)
        if (*link == target) {
            *link = target->m_pNext;
            target->m_pNext = nullptr;
            --m_nTargets;
            break;
        }
    return m_nTargets;
}

bool CiMoxelCmdPipe::normal(int id, int command, const IRb& argument, CiMoxelCmdTarget* target)
{
    m_pHist->m_eMode = CiMoxelCmdHist::eRecording;
    return msg(id, command, argument, target, false);
}

// Undo and redo pass no target, so the receiver is found by the id stored in the history row. A
// given target is used directly, and id 0 then stands for its own id.
bool CiMoxelCmdPipe::msg(int id, int command, const IRb& argument, CiMoxelCmdTarget* target, bool replay)
{
    m_bInMsg = true;
    if (!target) {
        for (target = m_pTargets; target && target->m_nID != id; target = target->m_pNext) {
        }
        if (!target) {
            m_pHist->m_eMode = CiMoxelCmdHist::eIdle;
            m_bInMsg = false;
            return false;
        }
    } else if (id == 0) {
        id = target->m_nID;
    }
    // newcmd refuses while the mode is undoing or redoing, which keeps replays from being recorded
    // again. It must run before the handler, which fills in the undo row that newcmd appends.
    bool recording = m_bEnabled && m_pHist->newcmd(id, command, argument.m_rb);
    bool done = target->RecvMsg(id, command, argument, replay);
    // This has to come before the mode goes idle, because endcmd does nothing outside recording.
    if (recording)
        m_pHist->endcmd(done);
    m_pHist->m_eMode = CiMoxelCmdHist::eIdle;
    m_bInMsg = false;
    return done;
}

bool CiMoxelCmdPipe::undo()
{
    if (!m_bEnabled)
        return false;
    // Held until the replay returns, so handlers can see the bit in CiMoxelState::m_fState.
    CiMoxelState state(CiMoxelState::eStateUndoRedo);
    return m_pHist->undo();
}

bool CiMoxelCmdPipe::redo()
{
    if (!m_bEnabled)
        return false;
    CiMoxelState state(CiMoxelState::eStateUndoRedo);
    return m_pHist->redo();
}

bool CiMoxelCmdPipe::undoavail() { return m_pHist->undoavail(); }
bool CiMoxelCmdPipe::redoavail() { return m_pHist->redoavail(); }

void CiMoxelCmdPipe::enable(bool on)
{
    if (!on)
        m_pHist->reset();
    m_bEnabled = on;
}

void CiMoxelCmdPipe::reset() { m_pHist->reset(); }
