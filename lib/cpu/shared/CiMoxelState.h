// The process-wide state word: each bit says which kind of work is under way. Bits are held by
// scoped CiMoxelState objects and are not counted (an inner holder's end clears the bit).
#pragma once

#include "kvshared.h"

class KVSHARED_API CiMoxelState {
public:
    enum eState : int {
        eStateInitInstance = 0x1,      // the desktop program's start-up initialisation
        eStateMainFrameClosing = 0x2,  // the main frame closing
        eStateSaveWithFormulas = 0x4,  // a grid document saving with its formula document
        eStateAutomationSave = 0x8,    // File Save run from the automation path
        eStateSaveAll = 0x10,          // the Save All command
        eStateShellCommand = 0x20,     // the idle loop running the deferred shell command
        eStateAgentDocuments = 0x40,   // creating linked documents for an agent
        eStateNewDocument = 0x80,      // creating a new document
        eStateDeletingRows = 0x100,    // deleting rows of a grid document
        eStateGotoCell = 0x200,        // moving a grid's current cell programmatically
        eStateRunScript = 0x400,       // running a script document
        eStateFormulas = 0x800,        // evaluating a grid's formulas
        eStateStartup = 0x1000,        // start-up pending; set and cleared directly, never scoped
        eStateIdle = 0x2000,           // a call of the idle loop
        // (0x4000 is free: a command's argument goes to its receiver typed, never through here.)
        eStateChildClosing = 0x8000,   // an MDI child frame closing
        eStateUndoRedo = 0x10000,      // undo or redo replaying commands
        eStateOpenDocument = 0x20000,  // opening a document file through an agent
        eStateRowColEdit = 0x40000,    // pasting and other row and column edits
        eStateSerialize = 0x80000,     // archive serialisation and agent data operations
        eStatePaint = 0x200000,        // the grid window's paint
        eStateDropDown = 0x400000,     // the date-time cell's drop-down calendar
        eStateColSizing = 0x800000,    // the grid window's column sizing
        eStateCellType = 0x1000000,    // cell-type queries and moves
        eStateMerge = 0x2000000,       // merging a drawing
    };

    explicit CiMoxelState(eState bit);
    virtual ~CiMoxelState();
    CiMoxelState(const CiMoxelState&) = delete;
    CiMoxelState& operator=(const CiMoxelState&) = delete;

    // OR of the bits of every live holder, plus the start-up bit.
    static int m_fState;

    eState bit;
};
