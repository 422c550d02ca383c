// Records that an object carries in the rows right after it (a POLYLINE's VERTEXes, an INSERT's
// ATTRIBs, and the SEQEND that ends them), for the merge: where appended and moved records of such a
// sequence go in the grid.
#pragma once

#include "irbl.h"

#include <unordered_map>
#include <vector>

namespace kvdwg {

// The type of the records that an object of type head carries (VERTEX, ATTRIB), null for others.
const wchar_t* sequenceChild(const CString& head);

// True when an object of type head carries records of type kind (its children or its SEQEND).
bool carries(const CString& head, const CString& kind);

// The grid row index of the owner (group 330) of a new row of type kind, when the grid holds that
// owner and it carries such records; -1 else.
int sequenceOwner(const resbuf* row, const CString& kind);

// The count that an append record carries right after its type ("KEY\tVERTEX\t(N=3)"): the records
// of the sequence from this one to its end in the patch's drawing. False when the record has none.
bool sequenceCount(const wchar_t* line, int* count);

// The last row of the owner's run: the owner itself, or the last of the children right after it.
rblist* sequenceLast(const IRbl& rows, rblist* owner);

// Appended records of sequences that the grid's objects already carry. Their place is known only
// within the whole sequence (the patch counts how many vertices or attributes follow a new one in its
// drawing), so they are placed together, once the grid's own rows are final (after the deletes).
class SequenceAppends {
public:
    SequenceAppends() = default;
    SequenceAppends(const SequenceAppends&) = delete;
    SequenceAppends& operator=(const SequenceAppends&) = delete;
    ~SequenceAppends(); // frees the rows not placed

    // Takes the new row (a ring of one node) when it belongs to the sequence of an object of the grid;
    // false leaves it to the caller.
    bool take(rblist* node, const CString& type, const wchar_t* line, int lineIndex);

    // Places every row taken in its owner's sequence. A row whose place cannot be known is dropped,
    // with a message that names it in *error; false when any was.
    bool place(IRbl* rows, CString* error);

private:
    struct Record {
        rblist* node = nullptr;
        CString kind, key;
        int lineIndex = 0;
        bool counted = false; // the patch gives its place: count records of the sequence from it to
        int count = 0;        // the end, in the patch's drawing
    };
    struct Group {
        int owner = -1; // grid row index
        CString ownerKey, ownerType;
        std::vector<Record> records;
    };

    // The owner's run of records while they are placed.
    struct Run {
        rblist* owner = nullptr;
        rblist* end = nullptr; // the row after the run: its SEQEND, when it has one
        int length = 0;        // the records between owner and end
        CString name;          // type and key of the owner, for messages
    };

    static bool placeGroup(IRbl* rows, Group& group, CString* error);
    static bool placeCounted(IRbl* rows, Run& run, std::vector<Record*>& records, CString* error);
    static bool placeSeqend(IRbl* rows, Run& run, std::vector<Record*>& records, CString* error);
    static void refuse(Record& record, const CString& reason, CString* error);
    static void drop(Record& record);

    std::vector<Group> m_groups;
    std::unordered_map<int, size_t> m_index; // group by owner row index
};

} // namespace kvdwg
