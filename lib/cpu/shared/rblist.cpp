// Row rings: append, index, free, compare, sort and search.
#include "rblist.h"
#include "rbprivate.h"
#include <cstdlib>
#include <vector>

// Keeps a table of rows as a ring with no end marker: a walk starts at the head and stops when it
// meets the head again. Rows enter through rblappend, which links each new node between the last
// row and the head, and leave through rbldel or rblrel, which free the chain with its node.
// Comparing, searching and void handling visit the rows in ring order, while sorting moves chains
// between nodes. Loops that test at the bottom need a non-null ring, so null is turned away first.
void rbllink(rblist** ring, rblist* node)
{
    if (!*ring) {
        node->next = node->prev = node;
        *ring = node;
        return;
    }
    rblist* head = *ring;
    // In a ring of one, tail and head are the same node, and the four writes below still close the
    // ring.
    rblist* tail = head->prev;
    node->prev = tail;
    node->next = head;
    tail->next = node;
    head->prev = node;
}

rblist* rblappend(rblist** ring, resbuf** row)
{
    if (!ring)
        return nullptr;
    rblist* node = static_cast<rblist*>(iads_calloc(sizeof(rblist)));
    if (!node)
        return nullptr;
    // The chain is taken only once the node exists, so after a failed allocation the caller still
    // owns it.
    if (row) {
        node->rb = *row;
        *row = nullptr;
    }
    rbllink(ring, node);
    return node;
}

rblist* rblat(const rblist* ring, int n)
{
    if (!ring || n < 0)
        return nullptr;
    const rblist* node = ring;
    for (int i = 0; i < n; ++i) {
        node = node->next;
        // Back at the head means n is too large: with 3 rows, n = 2 gives the last and n = 3 ends
        // here.
        if (node == ring)
            return nullptr;
    }
    return const_cast<rblist*>(node);
}

void rbldel(rblist** ring, rblist** node)
{
    if (!ring || !node || !*node)
        return;
    rblist* n = *node;
    if (n->next == n) {
        if (*ring == n)
            *ring = nullptr;
    } else {
        if (*ring == n)
            *ring = n->next;
        n->prev->next = n->next;
        n->next->prev = n->prev;
    }
    iads_relrb(n->rb);
    ifree(n);
    *node = nullptr;
}

void rblrel(rblist** ring)
{
    if (!ring || !*ring)
        return;
    rblist* head = *ring;
    rblist* node = head;
    do {
        // Read before the node is freed; afterwards the head serves only as an address to stop at.
        rblist* next = node->next;
        iads_relrb(node->rb);
        ifree(node);
        node = next;
    } while (node != head);
    *ring = nullptr;
}

bool rbleq(const rblist* a, const rblist* b, bool exact, bool sameType, bool compareNoValueTypes)
{
    if (!a || !b)
        return !a && !b;
    const rblist* x = a;
    const rblist* y = b;
    do {
        if (!rbeqall(x->rb, y->rb, exact, sameType, compareNoValueTypes))
            return false;
        x = x->next;
        y = y->next;
    } while (x != a && y != b);
    // Both must be back at their heads together: 2 rows against 3 leave y short of b, so the rings
    // differ.
    return x == a && y == b;
}

// The comparison slot of sorting and searching (process-wide, so neither may nest).
static rblcompare s_compare = nullptr;

static int sortCompare(const void* a, const void* b)
{
    return s_compare(*static_cast<const resbuf* const*>(a), *static_cast<const resbuf* const*>(b), true);
}

bool rblsort(rblist* ring, rblcompare compare)
{
    if (!ring || !compare)
        return false;
    // A caller's node pointer stays valid after sorting but may hold another row. qsort is not
    // stable, so rows comparing equal may change order.
    std::vector<resbuf*> rows;
    const rblist* node = ring;
    do {
        rows.push_back(node->rb);
        node = node->next;
    } while (node != ring);
    s_compare = compare;
    qsort(rows.data(), rows.size(), sizeof(resbuf*), sortCompare);
    s_compare = nullptr;
    rblist* n = ring;
    for (resbuf* rb : rows) {
        n->rb = rb;
        n = n->next;
    }
    return true;
}

rblist* rblfindval(const rblist* ring, const resbuf* value, bool whole, bool exact, bool atType)
{
    if (!ring || !value)
        return nullptr;
    const rblist* node = ring;
    do {
        const resbuf* row = node->rb;
        if (atType)
            row = rbfind(row, value->type);
        bool match = whole ? rbeqall(row, value, exact, atType, false)
                           : rbeq(row, value, exact, atType, false, false, RTNONE);
        if (match)
            return const_cast<rblist*>(node);
        node = node->next;
    } while (node != ring);
    return nullptr;
}

bool rblvoids(rblist* ring, bool compress)
{
    if (!ring)
        return false;
    bool result = false;
    rblist* node = ring;
    do {
        // rbvoids stands first so that it runs for every row; after the || it would be skipped
        // once result is true.
        result = rbvoids(node->rb, compress) || result;
        node = node->next;
    } while (node != ring);
    return result;
}
