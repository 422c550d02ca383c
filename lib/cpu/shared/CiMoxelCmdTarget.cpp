// The receiving side of the command channel.
#include "CiMoxelCmdTarget.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelCmdHist.h"

CiMoxelCmdTarget::CiMoxelCmdTarget() : m_pNext(nullptr), m_nID(0), m_ppPipe(nullptr) {}

CiMoxelCmdTarget::CiMoxelCmdTarget(CiMoxelCmdPipe** pipe) : m_pNext(nullptr), m_nID(0), m_ppPipe(nullptr)
{
    init(pipe);
}

// A null argument leaves the target without a pipe: its id stays 0, and SendMsg then calls the
// handler directly and records nothing.
void CiMoxelCmdTarget::init(CiMoxelCmdPipe** pipe)
{
    m_nID = 0;
    if (!pipe)
        return;
    m_pNext = nullptr;
    // The address of the shared pointer is kept, not the pipe, so that pointer variable must
    // outlive every target registered through it.
    m_ppPipe = pipe;
    if (!*pipe)
        *pipe = new CiMoxelCmdPipe(this);
    else
        (*pipe)->addref(this);
}

CiMoxelCmdTarget::~CiMoxelCmdTarget()
{
    CiMoxelCmdPipe* p = pipe();
    if (p && p->release(this) == 0) {
        // Deleting the pipe also deletes the history. Clearing the shared pointer lets a later
        // init make a new pipe.
        delete p;
        *m_ppPipe = nullptr;
    }
}

CiMoxelCmdPipe* CiMoxelCmdTarget::pipe() const
{
    return m_ppPipe ? *m_ppPipe : nullptr;
}

bool CiMoxelCmdTarget::SendMsg(int command, const IRb& argument)
{
    CiMoxelCmdPipe* p = pipe();
    if (!p)
        return RecvMsg(m_nID, command, argument, false);
    p->m_pHist->m_eMode = CiMoxelCmdHist::eRecording;
    return p->msg(m_nID, command, argument, this, false);
}

// Answers null outside recording, so a handler can store its undo data on every run: during an
// undo or redo those calls do nothing and the stored rows stay as they were.
static CiMoxelCmdHist* recordingHistory(CiMoxelCmdPipe* p)
{
    if (!p || !p->m_bEnabled || p->m_pHist->m_eMode != CiMoxelCmdHist::eRecording)
        return nullptr;
    return p->m_pHist;
}

void CiMoxelCmdTarget::cmdSetUndoCmd(int undoCommand, IRb* argument)
{
    if (CiMoxelCmdHist* h = recordingHistory(pipe()))
        h->setundocmd(m_nID, undoCommand, argument);
}

void CiMoxelCmdTarget::cmdSetUndoCmd(int undoCommand, IRb argument)
{
    cmdSetUndoCmd(undoCommand, &argument);
}

// The bag replaces the empty undo row. Its leading 0, where an undo command has 1, makes undo()
// replay the original command with replay set.
void CiMoxelCmdTarget::cmdSetCbag(const resbuf* value)
{
    if (CiMoxelCmdHist* h = recordingHistory(pipe())) {
        IRb bag;
        bag.m_rb = rbdup1(value);
        h->setcbag(m_nID, &bag);
    }
}

void CiMoxelCmdTarget::cmdSetCbag()
{
    if (CiMoxelCmdHist* h = recordingHistory(pipe()))
        h->setcbag(m_nID, nullptr);
}

// Reads the row after the cursor, which during an undo is the undo row of the command being
// replayed. The result is a copy, independent of that row.
IRb CiMoxelCmdTarget::cmdGetCbag()
{
    CiMoxelCmdPipe* p = pipe();
    IRb bag;
    if (p)
        bag.m_rb = rbdupall(p->m_pHist->getcbag(m_nID));
    return bag;
}

bool CiMoxelCmdTarget::cmdIsUndo()
{
    CiMoxelCmdPipe* p = pipe();
    return p && p->m_bEnabled && p->m_pHist->isundo();
}

bool CiMoxelCmdTarget::cmdIsRedo()
{
    CiMoxelCmdPipe* p = pipe();
    return p && p->m_bEnabled && p->m_pHist->isredo();
}
