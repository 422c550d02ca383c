// The receiver of a command channel: a document derives from it, implements RecvMsg and sends its own
// edits with SendMsg, storing from inside the handler what undoes each command.
#pragma once

#include "irb.h"

class CiMoxelCmdPipe;

class KVSHARED_API CiMoxelCmdTarget {
public:
    // The command handler: carries out the command and answers true when it was done. replay is set
    // when an undo replays the command itself (the handler then restores from cmdGetCbag).
    virtual bool RecvMsg(int id, int command, const IRb& argument, bool replay) = 0;

    // Records the command with an empty undo entry and dispatches it to this target; the handler's
    // result. A command whose handler fails is not kept in the history.
    bool SendMsg(int command, const IRb& argument);

    CiMoxelCmdTarget* m_pNext;      // next target on the same pipe; null for the last
    int m_nID;                      // id on the pipe; 0 before joining one
    CiMoxelCmdPipe** m_ppPipe;      // the pipe pointer all targets of one pipe share

protected:
    CiMoxelCmdTarget();
    // Registers on the pipe *pipe, making the pipe when *pipe is null.
    explicit CiMoxelCmdTarget(CiMoxelCmdPipe** pipe);
    void init(CiMoxelCmdPipe** pipe);
    // Leaves the pipe; the last target frees it and clears the shared pointer.
    ~CiMoxelCmdTarget();

    // While a command is being recorded: what undoes it, a command and its argument (taken over).
    void cmdSetUndoCmd(int undoCommand, IRb* argument);
    void cmdSetUndoCmd(int undoCommand, IRb argument);
    // While a command is being recorded: a copy of one record holding the values to restore.
    void cmdSetCbag(const resbuf* value);
    void cmdSetCbag();
    // During a replay: the bag or undo argument stored when the command first ran.
    IRb cmdGetCbag();
    bool cmdIsUndo();
    bool cmdIsRedo();

private:
    CiMoxelCmdPipe* pipe() const;
};
