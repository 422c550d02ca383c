// CQSCommand: one undoable step of a CQSCmdProc. The processor owns its commands.
#pragma once

#include "kvafx.h"

class CQSCommand : public CObject {
    DECLARE_DYNAMIC(CQSCommand)
public:
    ~CQSCommand() override = default;

    virtual BOOL Execute() = 0;
    virtual BOOL Undo() = 0;
    virtual BOOL Redo() { return Execute(); }
    virtual BOOL CanUndo() { return TRUE; }
    virtual CString GetDescription() { return CString(); }

    // Bytes the step holds; the processor caps the sum of its steps.
    virtual SIZE_T GetMemorySize() const { return sizeof(CQSCommand); }
    // Offered the next command of the same group: TRUE when this one now covers it as well (the
    // processor then deletes it). A group of snapshots needs only its first one.
    virtual BOOL Absorb(CQSCommand* next)
    {
        (void)next;
        return FALSE;
    }

    int GetGroup() const { return m_nGroup; }
    void SetGroup(int group) { m_nGroup = group; }

protected:
    CQSCommand() = default;

private:
    int m_nGroup = 0; // 0 = not grouped
};
