// A grid's row ring as an array of its nodes, and moving row nodes inside the ring without copying
// their chains (for the merge: a node keeps its address, so the engine's row index, arblROWS, stays
// valid for rows that move).
#pragma once

#include "irbl.h"

#include <vector>

namespace kvdwg {

// The table's nodes in ring order, for indexed access without walking the ring again.
inline std::vector<rblist*> ringNodes(const IRbl& table)
{
    std::vector<rblist*> nodes;
    nodes.reserve(static_cast<size_t>(table.count()));
    rblist* head = table.getrbl();
    rblist* node = head;
    if (node)
        do {
            nodes.push_back(node);
            node = node->next;
        } while (node != head);
    return nodes;
}

// Takes node out of the grid's ring; it becomes a ring of its own. The grid's head and cursor move
// off it.
inline rblist* ringUnlink(IRbl* rows, rblist* node)
{
    if (rows->m_pos == node)
        rows->m_pos = nullptr;
    if (node->next == node) {
        rows->m_rbl = nullptr;
    } else {
        if (rows->m_rbl == node)
            rows->m_rbl = node->next;
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->next = node->prev = node;
    return node;
}

// Splices the ring nodes in before or after the grid's node at (at null: at the end of the grid).
inline void ringInsert(IRbl* rows, rblist* at, rblist* nodes, bool after)
{
    if (!nodes)
        return;
    rblist* first = nodes;
    rblist* last = nodes->prev;
    if (!rows->m_rbl) {
        rows->m_rbl = first;
        return;
    }
    if (!at) {
        at = rows->m_rbl;
        after = false; // before the head is after the last row
        rblist* prev = at->prev;
        prev->next = first;
        first->prev = prev;
        last->next = at;
        at->prev = last;
        return;
    }
    if (after) {
        rblist* next = at->next;
        at->next = first;
        first->prev = at;
        last->next = next;
        next->prev = last;
        return;
    }
    rblist* prev = at->prev;
    prev->next = first;
    first->prev = prev;
    last->next = at;
    at->prev = last;
    if (rows->m_rbl == at)
        rows->m_rbl = first;
}

} // namespace kvdwg
