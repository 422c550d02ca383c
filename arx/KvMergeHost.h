// What the merge asks of AutoCAD beyond the entity functions: its commands (UNDO group, Previous
// selection, REGEN), CMDECHO, the object-level calls that move an entity into a block or erase an
// object, and the pause after a summary line.
#pragma once

#include <array>
#include <vector>

struct resbuf;
typedef long long ads_name[2];

struct MergeHostState {
    bool echoSaved = false;
    short echo = 0;
};

// Saves CMDECHO, turns it off and opens the UNDO group.
MergeHostState BeginMergeCommands();
void EndUndoGroup();
// Makes the set AutoCAD's Previous selection.
void SelectPrevious(const ads_name set);
void Regen();
// Restores CMDECHO and ends the command sequence.
void EndMergeCommands(const MergeHostState& state);
// Moves an entity made in the current space into the named block's definition (a copy appended
// there, the original erased): 1 moved, 0 the block's record not found or not opened (nothing
// done), -1 the copy could not be appended.
int MoveIntoBlock(const ads_name entity, const wchar_t* blockName);
// The entity names of the named block's definition, in order; false when its record cannot be found
// or read.
bool BlockEntities(const wchar_t* blockName, std::vector<std::array<long long, 2>>& names);
// Erases an object through its id; false when it cannot be opened for write or erased.
bool EraseObject(const ads_name entity);
// The pause after each summary line.
void MergePause();
