// The command history: recording, undo and redo.
#include "CiMoxelCmdHist.h"
#include "CiMoxelCmdPipe.h"
#include "rbprivate.h"

CiMoxelCmdHist::CiMoxelCmdHist(CiMoxelCmdPipe* pipe) : m_pPipe(pipe), m_nDone(0), m_eMode(eIdle) {}

bool CiMoxelCmdHist::newcmd(int id, int command, const resbuf* arguments)
{
    if (m_eMode == eIdle)
        m_eMode = eRecording;
    if (m_eMode != eRecording)
        return false;
    m_nOldCount = m_list.count();
    m_nOldDone = m_nDone;
    m_pOldPos = m_list.getpos();
    // Recording after undos drops the undone commands: the rows from the cursor on (every row when
    // every command is undone). They are dropped only once the new command has been done.
    bool allDone = m_list.istop() && m_nDone != 0;
    m_nTailStart = !m_pOldPos || allDone ? m_nOldCount : m_list.getindex();

    ++m_nDone;
    IRb entry(RTLONG, id, RTLONG, command, 0);
    IRb args(arguments);
    entry.append(&args);
    m_list.append(&entry);
    m_list.append(IRb());
    m_list.bottom();
    return true;
}

void CiMoxelCmdHist::endcmd(bool done)
{
    // A handler that reset or switched off the history leaves nothing to finish.
    if (!m_pPipe->m_bEnabled || m_eMode != eRecording || m_list.count() != m_nOldCount + 2)
        return;
    if (done) {
        for (int i = m_nTailStart; i < m_nOldCount; ++i)
            m_list.delat(m_nTailStart);
        // From the newest undo entry the cursor wraps to the first row: every command is done.
        m_list.bottom();
        m_list.next();
    } else {
        m_list.delat(m_nOldCount + 1);
        m_list.delat(m_nOldCount);
        m_list.setpos(m_pOldPos);
        m_nDone = m_nOldDone;
    }
}

void CiMoxelCmdHist::setundocmd(int, int undoCommand, IRb* argument)
{
    IRb entry(RTSHORT, 1, RTLONG, undoCommand, 0);
    entry.append(argument);
    m_list.set(&entry);
}

void CiMoxelCmdHist::setcbag(int, IRb* bag)
{
    IRb entry(RTSHORT, 0, RTLONG, 0, 0);
    entry.append(bag);
    m_list.set(&entry);
}

const resbuf* CiMoxelCmdHist::getcbag(int)
{
    if (!m_list.m_rbl)
        return nullptr;
    const rblist* after = m_list.m_pos ? m_list.m_pos->next : m_list.m_rbl;
    const resbuf* rb = after->rb;
    for (int i = 0; rb && i < 2; ++i)
        rb = rb->next;
    return rb;
}

// The records from the third on, copied.
static IRb argumentsOf(const resbuf* entry)
{
    const resbuf* rb = entry;
    for (int i = 0; rb && i < 2; ++i)
        rb = rb->next;
    return IRb(rb);
}

static int valueAt(const resbuf* entry, int n)
{
    for (int i = 0; entry && i < n; ++i)
        entry = entry->next;
    return entry ? rbint(entry, 0) : 0;
}

bool CiMoxelCmdHist::undo()
{
    if (m_nDone == 0 || !m_list.m_rbl)
        return false;
    m_eMode = eUndoing;
    --m_nDone;
    m_list.prev();
    m_list.prev();
    const resbuf* entry = m_list.getrb();
    const resbuf* undoEntry = m_list.getpos()->next->rb;
    int id = valueAt(entry, 0);
    if (undoEntry && valueAt(undoEntry, 0) == 1)
        m_pPipe->msg(id, valueAt(undoEntry, 1), argumentsOf(undoEntry), nullptr, false);
    else
        m_pPipe->msg(id, valueAt(entry, 1), argumentsOf(entry), nullptr, true);
    return !m_list.istop();
}

bool CiMoxelCmdHist::redo()
{
    if (!m_list.m_rbl || !m_list.getpos() || (m_list.istop() && m_nDone != 0))
        return false;
    m_eMode = eRedoing;
    ++m_nDone;
    const resbuf* entry = m_list.getrb();
    m_pPipe->msg(valueAt(entry, 0), valueAt(entry, 1), argumentsOf(entry), nullptr, false);
    m_list.next();
    m_list.next();
    return !m_list.istop();
}

bool CiMoxelCmdHist::undoavail()
{
    if (m_list.istop() && m_nDone == 0)
        return false;
    return !m_list.isempty();
}

bool CiMoxelCmdHist::redoavail()
{
    if (m_list.istop() && m_nDone != 0)
        return false;
    return !m_list.isempty();
}

void CiMoxelCmdHist::reset()
{
    m_nDone = 0;
    m_list.empty();
}
