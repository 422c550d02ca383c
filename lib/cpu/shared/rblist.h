// Row rings: a table of rows as a circular doubly linked ring of `rblist` nodes, each owning one
// row chain. The holder of the head owns every node and chain.
#pragma once

#include "rb.h"

struct rblist {
    resbuf* rb;     // the row's chain (owned); null for an empty row
    rblist* next;   // next row; the last row's next is the head
    rblist* prev;   // previous row; the head's prev is the last row
};

// Row comparison: the flag asks for a full ordering (sorting) rather than equality (search).
typedef int (*rblcompare)(const resbuf*, const resbuf*, bool);

// The n-th node from the head; null for a negative n, a null ring or n past the end.
KVSHARED_API rblist* rblat(const rblist* ring, int n);
// True when both are null, or both have as many rows and every pair of rows is equal.
KVSHARED_API bool rbleq(const rblist* a, const rblist* b, bool exact, bool sameType, bool compareNoValueTypes);
// Sorts the rows' chains (the nodes keep their places); false for a null ring.
KVSHARED_API bool rblsort(rblist* ring, rblcompare compare);
// Compresses or expands the void runs of every row; true when expanding met a run (as rbvoids).
KVSHARED_API bool rblvoids(rblist* ring, bool compress);

// Internal.
// Appends a node taking over *row (cleared); returns it.
rblist* rblappend(rblist** ring, resbuf** row);
// Links a node (its row set) in as the ring's last.
void rbllink(rblist** ring, rblist* node);
// Unlinks and frees the node and its chain, clears *node; the head moves on when it was the head.
void rbldel(rblist** ring, rblist** node);
// Frees every node and chain, clears *ring.
void rblrel(rblist** ring);
// The first node whose row equals value (see the source).
rblist* rblfindval(const rblist* ring, const resbuf* value, bool whole, bool exact, bool atType);
