// Chain operations: copying and moving values, finding, setting and deleting by position, void runs
// and joining binary pieces.
#include "rb.h"
#include "rbprivate.h"
#include "rbutil.h"
#include <climits>
#include <cstring>

// Copies, searches and edits singly linked resbuf chains in which one RBVOIDRUN record can stand
// for many empty cells. Positions are therefore counted either by record or by cell; rbspan makes
// that choice, and lookups, lengths and indexes add up its result, so a caller must keep to the
// same countRuns for one position. Writing into the middle of a run first splits it with
// rbvoidsbrk and then overwrites the single void. Records own their texts and bytes: rbcopyval
// duplicates them, whereas rbmoveval hands them over and turns the source into a void.
int rbspan(const resbuf* rb, bool countRuns)
{
    return countRuns ? rbcellspan(rb) : 1;
}

// ---- Values and records ------------------------------------------------------------------------

resbuf* rbcopyval(resbuf* dst, const resbuf* src, bool withType)
{
    if (!dst || !src)
        return nullptr;
    // Copying a record onto itself must stop here, since freeing dst would destroy the value about
    // to be read.
    if (dst == src)
        return dst;
    rbfreeval(dst, withType);
    if (withType)
        dst->type = src->type;
    // The type of src decides how the value is copied. With withType false, dst must already have
    // a type of the same class, as in rbdup1, or its type and value would disagree.
    switch (dxftypebasic(src->type)) {
    case RTSTR:
        dst->value.text = iads_strdup(src->value.text);
        break;
    case RTBINARY:
        dst->value.bin.clen = src->value.bin.clen;
        dst->value.bin.len = src->value.bin.len;
        dst->value.bin.data = src->value.bin.data && src->value.bin.len > 0
                                  ? static_cast<char*>(iads_memdup(src->value.bin.data, src->value.bin.len))
                                  : nullptr;
        // Covers both an empty source and a failed allocation: the lengths are reset so that they
        // never promise bytes that are not there.
        if (!dst->value.bin.data)
            dst->value.bin.clen = 0, dst->value.bin.len = 0;
        break;
    case RBIFACE:
        dst->value.iface = src->value.iface;
        // Both records now hold the interface, so the copy needs a reference of its own.
        if (dst->value.iface)
            dst->value.iface->AddRef();
        break;
    default:
        dst->value = src->value;
        break;
    }
    return dst;
}

resbuf* rbmoveval(resbuf* dst, resbuf* src, bool withType)
{
    if (!dst || !src)
        return nullptr;
    if (dst == src)
        return dst;
    rbfreeval(dst, withType);
    if (withType)
        dst->type = src->type;
    // The value is taken over bit by bit, pointers included, without allocating. Clearing src
    // afterwards keeps one owner: releasing src later can't free what dst now holds.
    dst->value = src->value;
    memset(&src->value, 0, sizeof src->value);
    src->type = RBVOID;
    return dst;
}

resbuf* rbdup1(const resbuf* src, bool runToVoid, bool)
{
    if (!src)
        return nullptr;
    // The new record gets its type here, which is why rbcopyval is called without it. The link to
    // the next record is not copied.
    resbuf* rb = iads_newrb(src->type);
    if (!rb)
        return nullptr;
    rbcopyval(rb, src, false);
    // A single copied cell should not stand for a whole run, so callers can ask for a plain void
    // instead.
    if (runToVoid && rb->type == RBVOIDRUN)
        rb->type = RBVOID;
    return rb;
}

resbuf* rbdupall(const resbuf* chain)
{
    resbuf* head = nullptr;
    // tail points at the link to be filled next, so the first record needs no special case and the
    // chain is not walked again for each append.
    resbuf** tail = &head;
    for (; chain; chain = chain->next) {
        *tail = rbdup1(chain);
        // When a copy fails, the records copied so far are returned, so the result can be shorter
        // than the source.
        if (!*tail)
            break;
        tail = &(*tail)->next;
    }
    return head;
}

// Moves the whole chain *src to the end of *dst and sets *src to null, so that it has one owner.
// The result is the first record added, not the head of *dst.
resbuf* rbadd(resbuf** dst, resbuf** src)
{
    if (!dst || !src)
        return nullptr;
    resbuf* added = *src;
    *src = nullptr;
    if (!*dst)
        *dst = added;
    else
        rblast(*dst)->next = added;
    return added;
}

resbuf* rbaddi(resbuf** chain, short value, short type)
{
    if (!chain)
        return nullptr;
    resbuf* rb = iads_newrb(type);
    if (!rb)
        return nullptr;
    // The value is stored as a 16-bit integer, so type has to be one whose value is read from i16.
    rb->value.i16 = value;
    rbadd(chain, &rb);
    // rbadd has set rb to null by now, so the new record is fetched as the last one of the chain.
    return rblast(*chain);
}

// ---- Finding -----------------------------------------------------------------------------------

resbuf* rbfind(const resbuf* chain, short type)
{
    for (resbuf* rb = const_cast<resbuf*>(chain); rb; rb = rb->next)
        if (rb->type == type)
            return rb;
    return nullptr;
}

// n counts from 1 and 0 finds nothing. prev is written only on a hit and becomes null when the hit
// is the first record, which tells the caller to relink the head.
resbuf* rbfindn(const resbuf* chain, short type, unsigned n, resbuf** prev)
{
    if (n == 0)
        return nullptr;
    resbuf* before = nullptr;
    // n is counted down only when the type matches, because && skips the second test otherwise.
    for (resbuf* rb = const_cast<resbuf*>(chain); rb; before = rb, rb = rb->next)
        if (rb->type == type && --n == 0) {
            if (prev)
                *prev = before;
            return rb;
        }
    return nullptr;
}

resbuf* rbfindshort(const resbuf* chain, short value, short type)
{
    // The type is tested first, as i16 is meaningful only under a type that stores it.
    for (resbuf* rb = const_cast<resbuf*>(chain); rb; rb = rb->next)
        if (rb->type == type && rb->value.i16 == value)
            return rb;
    return nullptr;
}

resbuf* rbfindnth(const resbuf* chain, unsigned position, bool countRuns, resbuf** prev)
{
    // last is the highest position covered so far. For a value, a run of three and another value,
    // it goes 0, 3, 4 when runs are counted, so position 2 returns the run. The signed 64-bit type
    // allows the start at -1 without a wrong comparison against the unsigned position.
    long long last = -1;
    resbuf* before = nullptr;
    for (resbuf* rb = const_cast<resbuf*>(chain); rb; before = rb, rb = rb->next) {
        last += rbspan(rb, countRuns);
        if (last >= static_cast<long long>(position)) {
            if (prev)
                *prev = before;
            return rb;
        }
    }
    return nullptr;
}

resbuf* rbfindnth(const resbuf* chain, unsigned position, bool countRuns)
{
    return rbfindnth(chain, position, countRuns, nullptr);
}

resbuf* rblast(const resbuf* chain)
{
    if (!chain)
        return nullptr;
    while (chain->next)
        chain = chain->next;
    return const_cast<resbuf*>(chain);
}

int rblen(const resbuf* chain)
{
    int n = 0;
    for (; chain; chain = chain->next)
        ++n;
    return n;
}

// With countRuns the result is the number of cells: a value, a run of three and a value give 5,
// where the plain count gives 3.
int rblen(const resbuf* chain, bool countRuns)
{
    int n = 0;
    for (; chain; chain = chain->next)
        n += rbspan(chain, countRuns);
    return n;
}

int rbindex(const resbuf* element, const resbuf* chain, bool countRuns)
{
    // Sums the spans before element, which is the position of its first cell. If element is not in
    // the chain, the result is the length of the whole chain.
    int n = 0;
    for (; chain && chain != element; chain = chain->next)
        n += rbspan(chain, countRuns);
    return n;
}

// Steps through a chain cell by cell: a run is returned again until its last cell has been passed.
// With a run of three starting at 1, positions 1 and 2 return the run and 3 moves on. A negative
// position steps by record.
resbuf* rbnext(const resbuf* element, int position, const resbuf* chain)
{
    if (!element)
        return nullptr;
    if (position >= 0 && element->type == RBVOIDRUN) {
        // Without a chain the run is taken to start at 0, so position is then relative to the run.
        int start = chain ? rbindex(element, chain, true) : 0;
        if (position + 1 <= start + element->value.i32 - 1)
            return const_cast<resbuf*>(element);
    }
    return element->next;
}

wchar_t* rbstr(const resbuf* rb)
{
    // This is the record's own text, not a copy, and the caller must not free it.
    return rb && dxftypebasic(rb->type) == RTSTR ? rb->value.text : nullptr;
}

bool rbisvoid(const resbuf* element, bool all)
{
    if (!element)
        return false;
    for (; element; element = element->next) {
        if (element->type != RBVOID && element->type != RBVOIDRUN)
            return false;
        // Without all, the first record alone decides; with it, one record that is not void makes
        // the answer false.
        if (!all)
            break;
    }
    return true;
}

// ---- Void runs ---------------------------------------------------------------------------------

resbuf* rbvoid(int n, bool runs)
{
    if (n < 1)
        return nullptr;
    // One cell does not need a run, so n = 1 gives a plain RBVOID even when runs are allowed.
    if (runs && n >= 2) {
        resbuf* rb = iads_newrb(RBVOIDRUN);
        if (rb)
            rb->value.i32 = n;
        return rb;
    }
    // All or nothing: a shorter chain would shift every later cell of its row.
    resbuf* head = nullptr;
    while (n-- > 0) {
        resbuf* rb = iads_newrb(RBVOID);
        if (!rb) {
            iads_relrb(head);
            return nullptr;
        }
        rb->next = head;
        head = rb;
    }
    return head;
}

// Works in place in two directions: compress folds neighbouring single voids into a run, otherwise
// runs are expanded into single voids. The result tells whether a run was met while expanding, so
// it is false whenever compress is set.
bool rbvoids(resbuf* chain, bool compress)
{
    bool metRun = false;
    for (resbuf* rb = chain; rb; rb = rb->next) {
        if (compress) {
            // Only a void followed by another single void starts a new run. Existing runs are left
            // as they are and not merged.
            if (rb->type != RBVOID || !rb->next || rb->next->type != RBVOID)
                continue;
            int n = 1;
            resbuf* after = rb->next;
            while (after && after->type == RBVOID) {
                // The link is saved first because the record is freed before the loop moves on.
                resbuf* next = after->next;
                rbfreeval(after, false);
                ifree(after);
                after = next;
                ++n;
            }
            rb->type = RBVOIDRUN;
            rb->value.i32 = n;
            rb->next = after;
        } else if (rb->type == RBVOIDRUN) {
            metRun = true;
            int n = rb->value.i32;
            // The run record itself becomes the first void, so only n - 1 more are needed: a run
            // of 4 gets 3 new records behind it.
            resbuf* more = n > 1 ? rbvoid(n - 1, false) : nullptr;
            if (n > 1 && !more)
                continue; // out of memory: the run stays, so the row keeps its length
            rb->type = RBVOID;
            // The value still holds the cell count, which has no meaning in a plain void.
            memset(&rb->value, 0, sizeof rb->value);
            if (more) {
                resbuf* last = rblast(more);
                last->next = rb->next;
                rb->next = more;
                // Continues from the last inserted void, so the loop goes on with the record that
                // followed the run.
                rb = last;
            }
        }
    }
    return metRun;
}

// Links chain `part` (may be null) after rb; returns the last record now linked.
static resbuf* linkAfter(resbuf* rb, resbuf* part)
{
    if (!part)
        return rb;
    resbuf* last = rblast(part);
    // The old successor must be attached to the end of part before rb->next is overwritten, or the
    // rest of the chain would be lost.
    last->next = rb->next;
    rb->next = part;
    return last;
}

// Gives the cell at position a record of its own by splitting the run around it, keeping the total
// number of cells. The result is the record where the run began, not necessarily the cell asked
// for, so rbsetat searches again afterwards.
resbuf* rbvoidsbrk(resbuf* chain, int position)
{
    if (position < 0)
        return nullptr;
    resbuf* rb = rbfindnth(chain, position, true);
    if (!rb || rb->type != RBVOIDRUN)
        return rb;
    int s = rbindex(rb, chain, true);
    int n = rb->value.i32;
    int p = position;
    if (n <= 1) {
        rb->type = RBVOID;
        rb->value.i32 = 0;
    } else if (p == s) {
        rb->type = RBVOID;
        rb->value.i32 = 0;
        // The first cell is the wanted one, so the remaining n - 1 cells follow as one part; for
        // one cell that is a single void.
        linkAfter(rb, rbvoid(n - 1, true));
    } else {
        // Splits into the cells before, the cell itself and the cells after. With a run of 5
        // starting at 2 and position 4, keep is 2, one void follows, and 2 + 5 - 1 - 4 = 2 cells
        // remain. If the cell is the last one, the remainder is 0 and linkAfter has nothing to
        // add.
        int keep = p - s;
        if (keep == 1) {
            rb->type = RBVOID;
            rb->value.i32 = 0;
        } else {
            rb->value.i32 = keep;
        }
        resbuf* at = linkAfter(rb, rbvoid(1, false));
        linkAfter(at, rbvoid(s + n - 1 - p, true));
    }
    return rb;
}

// ---- Setting and deleting at positions ---------------------------------------------------------

bool rbsetat(resbuf* chain, const resbuf* value, int position, bool countRuns)
{
    if (!chain || !value || position < 0)
        return false;
    resbuf* rb = rbfindnth(chain, position, countRuns);
    if (!rb)
        return false;
    // Writing straight over a run would replace all its cells, so the run is split first and the
    // single cell looked up again.
    if (countRuns && rb->type == RBVOIDRUN) {
        rbvoidsbrk(chain, position);
        rb = rbfindnth(chain, position, true);
        if (!rb)
            return false;
    }
    rbcopyval(rb, value, true);
    return true;
}

bool rbsetats(resbuf* chain, int position, const wchar_t* text, short type, bool countRuns)
{
    // Position -1 counts as success with nothing to do, unlike in rbsetat, which refuses negative
    // positions.
    if (position == -1)
        return true;
    if (dxftypebasic(type) != RTSTR)
        return false; // a text under another type would be copied as a bare pointer
    // This temporary record only borrows the text. It is not released, and rbcopyval stores a
    // duplicate, so the const_cast leads to no write.
    resbuf value{};
    value.type = type;
    value.value.text = const_cast<wchar_t*>(text ? text : L"");
    return rbsetat(chain, &value, position, countRuns);
}

bool rbsetatv(resbuf* chain, int position, bool countRuns)
{
    if (position == -1)
        return true;
    resbuf value{};
    value.type = RBVOID;
    return rbsetat(chain, &value, position, countRuns);
}

// Overwrites the n-th record that has the type of value, counting from 1, or all of them when n is
// -1, and returns how many were set. With n = 0 nothing matches, because seen is already 1 at the
// first test.
int rbsetn(resbuf* chain, const resbuf* value, unsigned n)
{
    if (!value)
        return 0;
    int set = 0;
    unsigned seen = 0;
    for (resbuf* rb = chain; rb; rb = rb->next) {
        if (rb->type != value->type)
            continue;
        ++seen;
        if (n == static_cast<unsigned>(-1) || seen == n) {
            rbcopyval(rb, value, true);
            ++set;
            if (n != static_cast<unsigned>(-1))
                break;
        }
    }
    return set;
}

// Either removes a cell, so that later ones move up, or with leaveVoid puts a void in its place so
// that positions stay the same. If removed is given, the caller receives the record and must
// release it.
bool rbdelat(resbuf** chain, int position, bool countRuns, resbuf** removed, bool leaveVoid)
{
    if (!chain || !*chain || position < 0)
        return false;
    resbuf* prev = nullptr;
    resbuf* rb = rbfindnth(*chain, position, countRuns, &prev);
    if (!rb)
        return false;
    if (removed)
        *removed = nullptr;
    if (leaveVoid) {
        // The cell is already empty, so the chain stays as it is and the caller gets a fresh void
        // in place of the removed record.
        if (rb->type == RBVOID || rb->type == RBVOIDRUN) {
            if (removed)
                *removed = iads_newrb(RBVOID);
            return true;
        }
        // The replacement is allocated before anything is unlinked, so a failure leaves the chain
        // complete.
        resbuf* v = iads_newrb(RBVOID);
        if (!v)
            return false;
        v->next = rb->next;
        if (prev)
            prev->next = v;
        else
            *chain = v;
    } else {
        // Taking one cell out of a run only shortens it. When runs are not counted, the whole run
        // record is one position and is unlinked below.
        if (countRuns && rb->type == RBVOIDRUN && rb->value.i32 > 1) {
            --rb->value.i32;
            if (removed)
                *removed = iads_newrb(RBVOID);
            return true;
        }
        if (prev)
            prev->next = rb->next;
        else
            *chain = rb->next;
    }
    // Without this cut, releasing the record would also take the rest of the chain, to which it
    // still points.
    rb->next = nullptr;
    if (removed)
        *removed = rb;
    else
        iads_relrb(rb);
    return true;
}

// Returns the head that remains, which is null both when the only record was removed and when
// there was none.
resbuf* rbdellast(resbuf** chain)
{
    if (!chain || !*chain)
        return nullptr;
    resbuf* prev = nullptr;
    resbuf* rb = *chain;
    while (rb->next) {
        prev = rb;
        rb = rb->next;
    }
    if (prev)
        prev->next = nullptr;
    else
        *chain = nullptr;
    iads_relrb(rb);
    return *chain;
}

// ---- Binary pieces -----------------------------------------------------------------------------

bool rbbinaries(resbuf* first, bool)
{
    if (!first || dxftypebasic(first->type) != RTBINARY)
        return false;
    bool ok = true;
    resbuf* piece = first->next;
    for (; piece; piece = piece->next) {
        if (dxftypebasic(piece->type) != RTBINARY) {
            ok = false;
            break;
        }
        // The sum is formed in 64 bits, so two large lengths can't overflow before the test
        // against INT_MAX.
        long long total = static_cast<long long>(first->value.bin.len) + piece->value.bin.len;
        if (total > INT_MAX) {
            ok = false;
            break;
        }
        // Empty pieces add no bytes, but they count as joined and are removed with the others.
        if (piece->value.bin.len > 0) {
            char* grown = static_cast<char*>(iads_realloc(first->value.bin.data, static_cast<size_t>(total)));
            if (!grown) {
                first->value.bin.data = nullptr;
                first->value.bin.len = 0;
                first->value.bin.clen = 0;
                ok = false;
                break;
            }
            // The old length is the offset at which the new bytes go, so len may be raised only
            // after the copy.
            memcpy(grown + first->value.bin.len, piece->value.bin.data, piece->value.bin.len);
            first->value.bin.data = grown;
            first->value.bin.len = static_cast<int>(total);
        }
    }
    int len = first->value.bin.len;
    // clen is a 16-bit field: up to 32767 it repeats len, and from 32768 on it holds 0xFFFF, which
    // reads as -1, while len keeps the real size.
    first->value.bin.clen = len <= 0x7FFF ? static_cast<short>(len) : static_cast<short>(0xFFFF);
    // The pieces joined so far are freed even when the join stopped: left in the chain they would
    // hold their bytes a second time behind the joined record.
    resbuf* joined = first->next;
    // The chain resumes at the record that stopped the loop, or ends here if every piece was
    // joined.
    first->next = piece;
    for (resbuf* rb = joined; rb != piece;) {
        resbuf* next = rb->next;
        // Each record is detached before its release, as otherwise the records behind it,
        // including those that stay in the chain, would be released with it.
        rb->next = nullptr;
        iads_relrb(rb);
        rb = next;
    }
    return ok;
}
