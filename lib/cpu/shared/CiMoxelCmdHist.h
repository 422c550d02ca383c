// The command history of a pipe: two rows per recorded command (the command entry and its undo
// entry), oldest first; rows before the cursor are done, rows from it on undone.
#pragma once

#include "irbl.h"

class CiMoxelCmdPipe;

class KVSHARED_API CiMoxelCmdHist {
public:
    // History modes.
    enum eMode {
        eIdle = 0,      // no dispatch
        eRecording = 1, // recording a command
        eUndoing = 2,   // replaying an undo
        eRedoing = 3,   // replaying a redo
    };

    CiMoxelCmdPipe* m_pPipe;    // the owning pipe
    IRbl m_list;                // command entry [5010 id, 5010 command, arguments...], then undo entry
    int m_nDone;                // how many recorded commands are done
    int m_eMode;

private:
    friend class CiMoxelCmdPipe;
    friend class CiMoxelCmdTarget;

    explicit CiMoxelCmdHist(CiMoxelCmdPipe* pipe);
    CiMoxelCmdHist(const CiMoxelCmdHist&) = delete;
    CiMoxelCmdHist& operator=(const CiMoxelCmdHist&) = delete;

    // Recording step of a dispatch: mode 0 becomes recording; while recording, appends the command
    // entry and an empty undo entry with the cursor on the latter. True when it recorded.
    bool newcmd(int id, int command, const resbuf* arguments);
    // Ends the recording begun by newcmd: a command that was done drops the undone commands behind
    // the old cursor; a failed one leaves the history as it was before newcmd.
    void endcmd(bool done);
    void setundocmd(int id, int undoCommand, IRb* argument);
    void setcbag(int id, IRb* bag);
    const resbuf* getcbag(int);
    bool undo();
    bool redo();
    bool undoavail();
    bool redoavail();
    void reset();
    bool isundo() const { return m_eMode == eUndoing; }
    bool isredo() const { return m_eMode == eRedoing; }

    // What newcmd found, for endcmd.
    int m_nTailStart = 0;       // first row of the undone commands to drop
    int m_nOldCount = 0;        // rows before the new command
    int m_nOldDone = 0;
    rblist* m_pOldPos = nullptr;
};
