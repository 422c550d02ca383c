// The command pipe shared by the targets registered on it: hands out ids, dispatches messages, owns
// the history and offers undo and redo.
#pragma once

#include "irb.h"

class CiMoxelCmdTarget;
class CiMoxelCmdHist;

class KVSHARED_API CiMoxelCmdPipe {
public:
    // Enabled, with an empty history; first becomes the only target, with id 1.
    explicit CiMoxelCmdPipe(CiMoxelCmdTarget* first);
    ~CiMoxelCmdPipe();
    CiMoxelCmdPipe(const CiMoxelCmdPipe&) = delete;
    CiMoxelCmdPipe& operator=(const CiMoxelCmdPipe&) = delete;

    int addref(CiMoxelCmdTarget* target);   // the new id
    int release(CiMoxelCmdTarget* target);  // the remaining count; the pipe is not freed here
    bool normal(int id, int command, const IRb& argument, CiMoxelCmdTarget* target);
    bool undo();
    bool redo();
    bool undoavail();
    bool redoavail();
    void enable(bool on);                   // off also forgets the history
    void reset();                           // forgets the history

    bool m_bEnabled;                        // recording switched on
    bool m_bInMsg;                          // a dispatch is under way
    CiMoxelCmdHist* m_pHist;                // the history, owned
    int m_nLastID;                          // the last id handed out
    CiMoxelCmdTarget* m_pTargets;           // the first registered target
    int m_nTargets;

private:
    friend class CiMoxelCmdTarget;
    friend class CiMoxelCmdHist;
    bool msg(int id, int command, const IRb& argument, CiMoxelCmdTarget* target, bool replay);
};
