// AutoCAD's commands and objects as the merge uses them.
#include "KvMergeHost.h"
#include <windows.h>
#include "KvEntry.h"
#include "acdb.h"
#include "aced.h"
#include "acedads.h"

// The stand-in runs no AutoCAD commands from a module yet: the UNDO group, the Previous selection
// and REGEN are not issued, and CMDECHO is left as it is.
MergeHostState BeginMergeCommands() { return {}; }

void EndUndoGroup() {}

void SelectPrevious(const ads_name) {}

void Regen() {}

void EndMergeCommands(const MergeHostState&) {}

bool MoveIntoBlock(const ads_name, const wchar_t*) { return false; }

bool EraseObject(const ads_name) { return false; }

void MergePause() { Sleep(100); }

// The stand-in has no system variables for a module yet.
bool GetSysVarText(const wchar_t*, wchar_t*, int) { return false; }
