// AutoCAD's commands and objects as the merge uses them.
#include "KvMergeHost.h"
#include <windows.h>
#include "KvDrawingState.h"
#include "KvEntry.h"
#include "acdb.h"
#include "acdbobj.h"
#include "aced.h"
#include "acedads.h"
#include "rb.h"

// Echo is turned off before UNDO runs, so the group's start is not echoed either. The returned
// state holds the former CMDECHO value and must reach EndMergeCommands; the undo group is closed
// separately by EndUndoGroup.
MergeHostState BeginMergeCommands()
{
    MergeHostState state;
    state.echo = SetSysVarShort(L"CMDECHO", 0);
    state.echoSaved = true;
    acedCommandS(RTSTR, L"_.UNDO", RTSTR, L"_BEGIN", RTNONE);
    return state;
}

void EndUndoGroup() { acedCommandS(RTSTR, L"_.UNDO", RTSTR, L"_END", RTNONE); }

// The empty string ends SELECT's prompt, which leaves the set as the Previous selection.
void SelectPrevious(const ads_name set) { acedCommandS(RTSTR, L"_.SELECT", RTPICKS, set, RTSTR, L"", RTNONE); }

void Regen() { acedCommandS(RTSTR, L"_.REGEN", RTNONE); }

void EndMergeCommands(const MergeHostState& state)
{
    if (state.echoSaved) SetSysVarShort(L"CMDECHO", state.echo);
    acedCommandC(nullptr, nullptr, RTNONE);
}
// Moves by cloning: the copy is appended to the block and the original erased, so the passed name
// refers to an erased entity afterwards. Returns 0 when the block cannot be found or opened, -1
// when the entity could not be moved, and 1 on success.
int MoveIntoBlock(const ads_name entity, const wchar_t* blockName)
{
    AcDbDatabase* database = workingDatabase();
    AcDbBlockTable* table = nullptr;
    if (!database || database->getSymbolTable(table, AcDb::kForRead) != Acad::eOk) return 0;
    AcDbObjectId recordId, entityId;
    Acad::ErrorStatus found = table->getIdAt(blockName, recordId);
    table->close();
    AcDbObject* record = nullptr;
    if (found != Acad::eOk || acdbOpenObject(record, recordId, AcDb::kForWrite) != Acad::eOk) return 0;
    AcDbObject* made = nullptr;
    bool moved = false;
    if (acdbGetObjectId(entityId, entity) == RTNORM && acdbOpenObject(made, entityId, AcDb::kForWrite) == Acad::eOk) {
        auto* copy = dynamic_cast<AcDbEntity*>(made->clone());
        auto* block = dynamic_cast<AcDbBlockTableRecord*>(record);
        moved = copy && block && block->appendAcDbEntity(copy) == Acad::eOk;
        // The original is erased only after the append succeeded, so a failure keeps it. An
        // appended copy belongs to the database and is closed; one that was not appended is still
        // ours and is deleted.
        if (moved) {
            made->erase(true);
            copy->close();
        } else {
            delete copy;
        }
        made->close();
    }
    record->close();
    return moved ? 1 : -1;
}

// True with an empty list means an empty block; false means the block could not be read. Earlier
// contents of names are dropped in both cases.
bool BlockEntities(const wchar_t* blockName, std::vector<std::array<long long, 2>>& names)
{
    names.clear();
    AcDbDatabase* database = workingDatabase();
    AcDbBlockTable* table = nullptr;
    if (!database || database->getSymbolTable(table, AcDb::kForRead) != Acad::eOk) return false;
    AcDbObjectId recordId;
    Acad::ErrorStatus found = table->getIdAt(blockName, recordId);
    table->close();
    AcDbObject* record = nullptr;
    if (found != Acad::eOk || acdbOpenObject(record, recordId, AcDb::kForRead) != Acad::eOk) return false;
    auto* block = dynamic_cast<AcDbBlockTableRecord*>(record);
    AcDbBlockTableRecordIterator* it = nullptr;
    bool read = block && block->newIterator(it) == Acad::eOk;
    for (; read && !it->done(); it->step()) {
        AcDbObjectId id;
        ads_name name{};
        // An entity whose id or name cannot be obtained is skipped without making the read fail.
        if (it->getEntityId(id) == Acad::eOk && acdbGetAdsName(name, id) == RTNORM) names.push_back({name[0], name[1]});
    }
    delete it;
    record->close();
    return read;
}

bool EraseObject(const ads_name entity)
{
    AcDbObjectId id;
    AcDbObject* object = nullptr;
    if (acdbGetObjectId(id, entity) != RTNORM || acdbOpenObject(object, id, AcDb::kForWrite) != Acad::eOk) return false;
    bool erased = object->erase(true) == Acad::eOk;
    // Closed even when the erase was refused, since an object left open for write blocks later
    // opens.
    object->close();
    return erased;
}

// Blocks the calling thread for 100 milliseconds, with no messages handled meanwhile.
void MergePause() { Sleep(100); }

