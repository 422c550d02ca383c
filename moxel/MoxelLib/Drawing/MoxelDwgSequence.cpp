// Where the merge puts records of a sequence (VERTEX, ATTRIB, SEQEND) whose owner the grid holds.
#include "MoxelDwgSequence.h"
#include "MoxelDwgGrid.h"
#include "MoxelDwgRing.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFormat.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace {

using kvdwg::gridCellString;
using kvdwg::gridColumnOf;
using kvdwg::firstField;
using E = CiMoxelDwgEngine;

// The type is read from the cell in the column named 5020. The column is looked up by name, so the
// result does not depend on the order of the grid's columns.
CString rowType(const resbuf* row)
{
    return gridCellString(row, gridColumnOf(L"5020"));
}

bool isType(const rblist* node, const wchar_t* type)
{
    return node && rowType(node->rb).CompareNoCase(type) == 0;
}

// Null stands for a row that is no longer there: an index outside arblROWS or an empty slot in it.
// placeGroup takes that null as a deleted owner. The const is cast away because placing records
// relinks the neighbours of these nodes.
rblist* gridNode(int index)
{
    return index >= 0 && index < E::arblROWS.GetSize() ? const_cast<rblist*>(E::arblROWS[index]) : nullptr;
}

// Puts node before at in the grid's order (at the grid's head: at its end).
void insertBefore(IRbl* rows, rblist* at, rblist* node)
{
    kvdwg::ringInsert(rows, at->prev, node, true);
}

} // namespace

namespace kvdwg {

const wchar_t* sequenceChild(const CString& head)
{
    if (head.CompareNoCase(L"POLYLINE") == 0)
        return L"VERTEX";
    if (head.CompareNoCase(L"INSERT") == 0)
        return L"ATTRIB";
    return nullptr;
}

// SEQEND counts only for a type that has children of its own, so a LINE carries neither VERTEX nor
// SEQEND. Letter case is ignored.
bool carries(const CString& head, const CString& kind)
{
    const wchar_t* child = sequenceChild(head);
    return child && (kind.CompareNoCase(child) == 0 || kind.CompareNoCase(L"SEQEND") == 0);
}

int sequenceOwner(const resbuf* row, const CString& kind)
{
    // The kind is tested first, so rows of other types cost no read of group 330 and no key
    // search.
    if (kind.CompareNoCase(L"VERTEX") != 0 && kind.CompareNoCase(L"ATTRIB") != 0 &&
        kind.CompareNoCase(L"SEQEND") != 0)
        return -1;
    CString owner;
    if (!E::dxg_getat(&owner, row, 330, 1) || owner.IsEmpty())
        return -1;
    resbuf* ownerRow = nullptr;
    const int index = E::nrsearchKEY(owner, false, &ownerRow);
    // Some writers name the block record as an ATTRIB's owner: only an INSERT (a POLYLINE) has a
    // sequence to join.
    return index >= 0 && ownerRow && carries(rowType(ownerRow), kind) ? index : -1;
}

// For "2A\tVERTEX\t(N=3)" the second tab starts "\t(N=", and the digits after it give 3. *count is
// written only when the marker is there. "(N=)" reads as 0 and returns true; placeCounted then
// refuses the record.
bool sequenceCount(const wchar_t* line, int* count)
{
    const wchar_t* type = line ? wcschr(line, L'\t') : nullptr;
    const wchar_t* note = type ? wcschr(type + 1, L'\t') : nullptr;
    if (!note || wcsncmp(note, L"\t(N=", 4) != 0)
        return false;
    // The number is read as 64 bits and clamped, so a count too large for an int becomes INT_MAX
    // and is refused as too many followers instead of wrapping to a small, plausible one.
    const long long n = wcstoll(note + 4, nullptr, 10);
    *count = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
    return true;
}

rblist* sequenceLast(const IRbl& rows, rblist* owner)
{
    const wchar_t* child = sequenceChild(rowType(owner->rb));
    rblist* last = owner;
    // The rows form a ring, so the walk has to stop at the head; otherwise a run at the grid's end
    // would continue into the first rows. A type without children gives the owner back.
    while (child && last->next != rows.getrbl() && isType(last->next, child))
        last = last->next;
    return last;
}

// Placed records have a null node, since the grid owns their rows by then, so only rows that are
// still waiting are freed here.
SequenceAppends::~SequenceAppends()
{
    for (Group& group : m_groups)
        for (Record& record : group.records)
            drop(record);
}

void SequenceAppends::drop(Record& record)
{
    if (!record.node)
        return;
    // The local list takes the node over and frees it with its row when it goes out of scope.
    IRbl dropped;
    dropped.attach(&record.node);
}

// On true the node belongs to this object until place links it into the grid or drops it; on false
// the caller still owns it. Nothing is linked here, so the grid's order and row indexes stay as
// they are while records are collected.
bool SequenceAppends::take(rblist* node, const CString& type, const wchar_t* line, int lineIndex)
{
    const int owner = sequenceOwner(node->rb, type);
    if (owner < 0)
        return false;
    Record record;
    record.node = node;
    record.kind = type;
    // placeGroup compares the kind with L"SEQEND" by ==, which is case-sensitive, while the type
    // was accepted in any case.
    record.kind.MakeUpper();
    record.key = firstField(line);
    record.lineIndex = lineIndex;
    record.counted = sequenceCount(line, &record.count);
    auto at = m_index.find(owner);
    if (at == m_index.end()) {
        // The size before the push is the position the new group will get. A position is stored
        // rather than a pointer because m_groups moves its elements as it grows.
        at = m_index.emplace(owner, m_groups.size()).first;
        Group group;
        group.owner = owner;
        const rblist* ownerNode = gridNode(owner);
        // The owner's type and key are copied now because its row may be deleted before place
        // runs, and the refusal message still has to name it.
        group.ownerType = rowType(ownerNode->rb);
        group.ownerKey = gridCellString(ownerNode->rb, gridColumnOf(L".key"));
        m_groups.push_back(group);
    }
    m_groups[at->second].records.push_back(record);
    return true;
}

void SequenceAppends::refuse(Record& record, const CString& reason, CString* error)
{
    error->Format(L"(%d) Cannot position %s %s: %s", record.lineIndex + 1, record.kind.GetString(),
                  record.key.GetString(), reason.GetString());
    drop(record);
}

// The records without a count go last, in file order (an attribute synchronised from a new definition,
// a vertex appended); those with one are placed from the end back, each with as many records after it
// as the patch's drawing has; a new SEQEND ends the sequence.
bool SequenceAppends::placeGroup(IRbl* rows, Group& group, CString* error)
{
    Run run;
    run.owner = gridNode(group.owner);
    run.name = group.ownerType + L" " + group.ownerKey;
    if (!run.owner) {
        for (Record& record : group.records)
            refuse(record, L"its " + run.name + L" is deleted.", error);
        return false;
    }
    // The end is found once, before anything is inserted. New rows go in before it, so it remains
    // the row after the run. For a run at the grid's end it is the grid's head.
    run.end = sequenceLast(*rows, run.owner)->next; // its SEQEND, when it has one
    for (const rblist* n = run.owner->next; n != run.end; n = n->next)
        ++run.length;

    std::vector<Record*> counted, seqends;
    for (Record& record : group.records) {
        if (record.kind == L"SEQEND") {
            seqends.push_back(&record);
        } else if (record.counted) {
            counted.push_back(&record);
        } else {
            // Records without a count go in first, so that run.length includes them when the
            // counted ones are checked: two vertices and one appended make 3 possible followers.
            insertBefore(rows, run.end, record.node);
            // The grid owns the row from here; a node left set would be freed by drop as well.
            record.node = nullptr;
            ++run.length;
        }
    }
    bool ok = placeCounted(rows, run, counted, error);
    // The SEQEND is placed after the children so that it follows them all. The call stands before
    // "&& ok" so that it runs even when a counted record was refused.
    return placeSeqend(rows, run, seqends, error) && ok;
}

// Walks back from the end of the run once: the records with the fewest followers first.
bool SequenceAppends::placeCounted(IRbl* rows, Run& run, std::vector<Record*>& records, CString* error)
{
    // Ascending counts let at move only backwards. With V1 to V4 in the grid and new X (N=1) and Y
    // (N=3), X goes before the end, then at steps back from X to V4 and Y goes before it: V1 V2 V3
    // Y V4 X. Y and the two after it make 3.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record* a, const Record* b) { return a->count < b->count; });
    bool ok = true;
    rblist* at = run.end;
    int following = 0; // records between at and the end
    CString reason;
    for (Record* record : records) {
        // N counts the record itself, so N=1 means that nothing follows it. Two records with the
        // same N collide: after the first N=2 is placed, following is 2, more than the 1 wanted,
        // and the second is refused.
        const int wanted = record->count - 1;
        if (wanted < 0)
            reason.Format(L"(N=%d) names no place in %s.", record->count, run.name.GetString());
        else if (wanted > run.length)
            reason.Format(L"%s has %d records to follow it, the patch counts %d.", run.name.GetString(), run.length,
                          wanted);
        else if (following > wanted)
            reason.Format(L"another new record takes its place in %s (N=%d).", run.name.GetString(), record->count);
        else
            reason.Empty();
        if (!reason.IsEmpty()) {
            refuse(*record, reason, error);
            ok = false;
            continue;
        }
        // The check against run.length above keeps this walk from stepping back past the owner.
        for (; following < wanted; ++following)
            at = at->prev;
        insertBefore(rows, at, record->node);
        at = record->node;
        record->node = nullptr;
        ++following;
        ++run.length;
    }
    return ok;
}

bool SequenceAppends::placeSeqend(IRbl* rows, Run& run, std::vector<Record*>& records, CString* error)
{
    bool ok = true;
    // When the run ends the grid, run.end is the grid's first row, and a SEQEND there would belong
    // to something else.
    bool ended = isType(run.end, L"SEQEND") && run.end != rows->getrbl();
    for (Record* record : records) {
        if (ended) {
            refuse(*record, run.name + L" has its SEQEND already.", error);
            ok = false;
            continue;
        }
        insertBefore(rows, run.end, record->node);
        record->node = nullptr;
        // A second new SEQEND for the same owner is refused like one added to a sequence already
        // ended.
        ended = true;
    }
    return ok;
}

bool SequenceAppends::place(IRbl* rows, CString* error)
{
    bool ok = true;
    for (Group& group : m_groups)
        ok = placeGroup(rows, group, error) && ok;
    m_groups.clear();
    m_index.clear();
    return ok;
}

} // namespace kvdwg
