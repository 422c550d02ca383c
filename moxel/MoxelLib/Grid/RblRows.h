// Private helpers of CiMoxelRblUtil's row operations: walking a ring without its cursor and the
// cell tests and copies they share. Inline, so that every source of a unity batch may include it.
#pragma once

#include "irbl.h"
#include "rblist.h"
#include "rbutil.h"
#include <vector>

namespace kvrbl {

// The rows of a table in order; the table's cursor is never touched.
template <typename Fn> void forEachRow(const IRbl& table, Fn fn)
{
    const rblist* head = table.getrbl();
    const rblist* node = head;
    int i = 0;
    if (node)
        do {
            fn(i++, node->rb);
            node = node->next;
        } while (node != head);
}

// The nodes of a table in order.
inline std::vector<rblist*> nodesOf(const IRbl& table)
{
    std::vector<rblist*> nodes;
    rblist* head = table.getrbl();
    rblist* node = head;
    if (node)
        do {
            nodes.push_back(node);
            node = node->next;
        } while (node != head);
    return nodes;
}

// Unlinks and frees the node of a table (its chain too); the cursor goes before the first row.
inline void deleteNode(IRbl* table, rblist* node)
{
    table->reset();
    rbldel(&table->m_rbl, &node);
}

// A void element or a void run (an empty cell).
inline bool isVoidCell(const resbuf* rb)
{
    return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN;
}

// An empty cell or an empty text.
inline bool isBlankCell(const resbuf* rb)
{
    if (isVoidCell(rb))
        return true;
    return dxftypebasic(rb->type) == RTSTR && (!rb->value.text || !*rb->value.text);
}

// A copy of one cell; a void run copies as one void.
inline resbuf* copyCell(const resbuf* rb)
{
    return rb ? rbdup1(rb, true) : iads_newrb(RBVOID);
}

// Gives the element at position (runs by length) the type and a copy of the value of cell, a void
// run as one void; false when the chain has no such element.
inline bool setCell(resbuf* chain, int position, const resbuf* cell)
{
    if (position < 0 || !rbfindnth(chain, static_cast<unsigned>(position), true))
        return false;
    rbvoidsbrk(chain, position);
    resbuf* target = rbfindnth(chain, static_cast<unsigned>(position), true);
    if (!target)
        return false;
    if (isVoidCell(cell))
        rbfreeval(target, true);
    else
        rbcopyval(target, cell, true);
    return true;
}

// The element at every position of a chain (a void run at each position it covers), so that a walk
// over a row's columns costs one pass, not one search per column.
inline void positionsOf(const resbuf* chain, std::vector<const resbuf*>* out)
{
    out->clear();
    for (const resbuf* rb = chain; rb; rb = rb->next)
        for (int n = rbcellspan(rb); n > 0; --n)
            out->push_back(rb);
}

// Two single elements equal in type and value (reals within tolerance); both null is equal.
inline bool sameValue(const resbuf* a, const resbuf* b)
{
    if (!a || !b)
        return !a && !b;
    IRb one(rbdup1(a)), two(rbdup1(b));
    return one == two;
}

// The key text of the cells that elementAt gives for the positions, as text joined by "|"; an empty
// text for a missing, no-value or void cell. A key of one text cell is that cell's own text, with no
// copy; any other key is built in buffer.
template <typename ElementAt>
const wchar_t* keyTextOf(ElementAt elementAt, const CArray<int>& positions, CString* buffer)
{
    auto cellAt = [&elementAt](int p) -> const resbuf* {
        const resbuf* rb = elementAt(p);
        return rb && rb->type != RTNONE && !isVoidCell(rb) ? rb : nullptr;
    };
    if (positions.GetSize() == 1) {
        const resbuf* rb = cellAt(positions[0]);
        if (!rb)
            return L"";
        if (dxftypebasic(rb->type) == RTSTR)
            return rb->value.text ? rb->value.text : L"";
    }
    buffer->Empty();
    for (INT_PTR k = 0; k < positions.GetSize(); ++k) {
        if (k > 0)
            *buffer += L'|';
        if (const resbuf* rb = cellAt(positions[k]))
            *buffer += rbstring(rb, 0);
    }
    return buffer->GetString();
}

// The key text of a row: its cells at the positions (runs by length), as keyTextOf makes it.
inline const wchar_t* keyText(const resbuf* row, const CArray<int>& positions, CString* buffer)
{
    return keyTextOf(
        [row](int p) -> const resbuf* { return p < 0 ? nullptr : rbfindnth(row, static_cast<unsigned>(p), true); },
        positions, buffer);
}

// Appends a record to a chain held by its head and tail pointers.
inline void appendCell(resbuf** head, resbuf** tail, resbuf* rb)
{
    if (*tail)
        (*tail)->next = rb;
    else
        *head = rb;
    *tail = rb;
}

} // namespace kvrbl
