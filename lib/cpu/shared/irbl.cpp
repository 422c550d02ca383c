// IRbl: the row table.
#include "irbl.h"
#include "rbprivate.h"

#include <utility>

// Holds a table as a circular, doubly linked ring of nodes, each carrying one resbuf chain as its
// row. m_rbl is the first row and m_pos a cursor that may be null; walks start at m_rbl and stop
// on returning to it. Cursor methods choose a row, and reading, changing, inserting and deleting
// act there or on a row found by index or key. Rows given by const reference are copied, those
// given by pointer are moved. The prop methods find rows by a key record, and Serialize streams
// the table row by row.
IMPLEMENT_SERIAL(IRbl, CObject, 1)

bool (*IRbl::m_pcbSerializeCancel)(int, bool) = nullptr;

namespace {

// A node starts as a ring of one, linked to itself, so it can be linked in as a block with equal
// head and tail. If the allocation fails, chain still belongs to the caller.
rblist* newNode(resbuf* chain)
{
    rblist* node = static_cast<rblist*>(iads_calloc(sizeof(rblist)));
    if (node) {
        node->rb = chain;
        node->next = node->prev = node;
    }
    return node;
}

// Links the block of nodes head..tail (linked among themselves) after anchor.
void linkBlockAfter(rblist* anchor, rblist* head, rblist* tail)
{
    rblist* after = anchor->next;
    anchor->next = head;
    head->prev = anchor;
    tail->next = after;
    after->prev = tail;
}

// Unlinks one node from its ring, moving the head on when it was the head; the node is kept.
void unlinkNode(rblist** ring, rblist* node)
{
    if (node->next == node) {
        *ring = nullptr;
    } else {
        if (*ring == node)
            *ring = node->next;
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->next = node->prev = node;
}

// Returns a pointer into key, valid no longer than key's chain. RTNONE takes the first record as
// the key; another code takes a record of that type, or null when there is none.
const resbuf* keyRecord(const IRb& key, short code)
{
    if (!key.m_rb)
        return nullptr;
    return code == RTNONE ? key.m_rb : rbfind(key.m_rb, code);
}

rblist* matchKey(rblist* ring, const resbuf* key, bool exact)
{
    if (!ring || !key)
        return nullptr;
    rblist* node = ring;
    do {
        const resbuf* r = rbfind(node->rb, key->type);
        if (r && rbeq(r, key, exact, true, false))
            return node;
        node = node->next;
    } while (node != ring);
    return nullptr;
}

} // namespace

// ---- Construction and ownership ----------------------------------------------------------------

IRbl::IRbl() : m_rbl(nullptr), m_pos(nullptr)
{
    // The callback is static and shared by all tables, and constructing a table clears it, so it
    // has to be set after the tables involved exist.
    m_pcbSerializeCancel = nullptr;
}

IRbl::IRbl(const IRbl& other) : m_rbl(nullptr), m_pos(nullptr)
{
    m_pcbSerializeCancel = nullptr;
    copy(other);
}

IRbl::~IRbl()
{
    rblrel(&m_rbl);
}

void IRbl::copy(const IRbl& other)
{
    if (&other == this)
        return;
    // Has to come before m_origin is assigned, because empty resets it. The cursor stays null
    // afterwards; it is not copied.
    empty();
    m_origin = other.m_origin; // the same rows, so the same record of their read
    if (!other.m_rbl)
        return;
    const rblist* node = other.m_rbl;
    do {
        resbuf* row = rbdupall(node->rb);
        rblappend(&m_rbl, &row);
        node = node->next;
    } while (node != other.m_rbl);
}

void IRbl::empty()
{
    rblrel(&m_rbl);
    m_pos = nullptr;
    m_origin.reset();
}

void IRbl::attach(rblist** ring)
{
    if (!ring)
        return;
    if (*ring != m_rbl)
        empty();
    m_rbl = *ring;
    m_pos = nullptr;
    *ring = nullptr;
}

void IRbl::attach(IRbl* other)
{
    if (!other || other == this)
        return;
    empty();
    m_rbl = other->m_rbl;
    m_origin = std::move(other->m_origin);
    other->m_rbl = other->m_pos = nullptr;
}

// Unlike attach, this puts the cursor on the first row. The caller's pointer stays set although
// the table now owns the nodes.
void IRbl::attachdirect(rblist* ring)
{
    if (ring != m_rbl)
        empty();
    m_rbl = ring;
    m_pos = ring;
}

void IRbl::setrbl(rblist** ring)
{
    if (ring)
        attach(ring);
    else
        empty();
}

rblist* IRbl::detach()
{
    rblist* ring = m_rbl;
    m_rbl = m_pos = nullptr;
    m_origin.reset();
    return ring;
}

rblist* IRbl::getrbl() const { return m_rbl; }
IRbl::operator const rblist*() const { return m_rbl; }
IRbl::operator rblist**() { return &m_rbl; }
rblist* IRbl::getpos() const { return m_pos; }

// Returns the old cursor so that the caller can restore it. node must be null or belong to this
// ring, because getindex walks until it meets it.
rblist* IRbl::setpos(const rblist* node)
{
    rblist* old = m_pos;
    m_pos = const_cast<rblist*>(node);
    return old;
}

// ---- Size and tests ----------------------------------------------------------------------------

int IRbl::count() const
{
    if (!m_rbl)
        return 0;
    int n = 0;
    const rblist* node = m_rbl;
    do {
        ++n;
        node = node->next;
    } while (node != m_rbl);
    return n;
}

bool IRbl::isempty() const { return m_rbl == nullptr; }
bool IRbl::istop() const { return !m_pos || m_pos == m_rbl; }
bool IRbl::isbottom() const { return !m_pos || m_pos == m_rbl->prev; }

bool IRbl::bfind(short code) const
{
    if (!m_rbl)
        return false;
    const rblist* node = m_rbl;
    do {
        if (rbfind(node->rb, code))
            return true;
        node = node->next;
    } while (node != m_rbl);
    return false;
}

bool IRbl::isvoid(bool countRuns)
{
    // The cursor moves to the first row whatever the result. An empty table counts as void, and so
    // does a row with a null chain, since the inner loop has nothing to test.
    m_pos = m_rbl;
    if (!m_rbl)
        return true;
    const rblist* node = m_rbl;
    do {
        for (const resbuf* rb = node->rb; rb; rb = rb->next)
            if (rb->type != RBVOID && !(countRuns && rb->type == RBVOIDRUN))
                return false;
        node = node->next;
    } while (node != m_rbl);
    return true;
}

int IRbl::getindex() const
{
    if (!m_rbl)
        return 0;
    if (!m_pos)
        return -1;
    int n = 0;
    for (const rblist* node = m_rbl; node != m_pos; node = node->next)
        ++n;
    return n;
}

// ---- Cursor ------------------------------------------------------------------------------------

void IRbl::reset() { m_pos = nullptr; }
void IRbl::top() { m_pos = m_rbl; }

void IRbl::bottom()
{
    if (m_rbl)
        m_pos = m_rbl->prev;
}

// Without a cursor this starts at the first row; from the last row it wraps to the first and
// returns false. After reset, a table of three rows gives true three times, then false with the
// cursor on the first row.
bool IRbl::next()
{
    if (!m_pos) {
        m_pos = m_rbl;
        return m_rbl != nullptr;
    }
    m_pos = m_pos->next;
    return m_pos != m_rbl;
}

bool IRbl::prev()
{
    if (!m_pos)
        return m_rbl != nullptr;
    bool wasFirst = m_pos == m_rbl;
    m_pos = m_pos->prev;
    return !wasFirst;
}

bool IRbl::setindex(int n)
{
    if (!m_rbl)
        return false;
    m_pos = rblat(m_rbl, n);
    return m_pos != nullptr;
}

// ---- Reading rows ------------------------------------------------------------------------------

resbuf* IRbl::getrb() const { return m_pos ? m_pos->rb : nullptr; }

IRb IRbl::get() const { return IRb(static_cast<const resbuf*>(getrb())); }

// Moves the chain out but leaves its node, so the row stays in the table, now empty, and the count
// is unchanged.
bool IRbl::get(IRb* out)
{
    if (!out)
        return false;
    out->empty();
    if (!m_rbl || !m_pos)
        return false;
    out->m_rb = m_pos->rb;
    m_pos->rb = nullptr;
    return true;
}

void IRbl::take(IRb* out) { get(out); }

// Ends differently from next: after the last row the cursor becomes null, so a further call starts
// over. out receives a copy, or may be null to step without reading.
bool IRbl::getnext(IRb* out)
{
    if (out)
        out->empty();
    if (!m_rbl)
        return false;
    if (!m_pos) {
        m_pos = m_rbl;
    } else if (m_pos == m_rbl->prev) {
        m_pos = nullptr;
        return false;
    } else {
        m_pos = m_pos->next;
    }
    if (out)
        out->m_rb = rbdupall(m_pos->rb);
    return true;
}

IRb IRbl::getat(int n, bool)
{
    if (!m_rbl)
        return IRb();
    m_pos = rblat(m_rbl, n);
    return IRb(static_cast<const resbuf*>(m_pos ? m_pos->rb : nullptr));
}

IRb IRbl::getatk(int n) const
{
    rblist* node = rblat(m_rbl, n);
    return IRb(static_cast<const resbuf*>(node ? node->rb : nullptr));
}

bool IRbl::findval(const IRb& value, bool whole, bool exact, bool atType)
{
    rblist* node = rblfindval(m_rbl, value.m_rb, whole, exact, atType);
    if (!node)
        return false;
    m_pos = node;
    return true;
}

// ---- Adding rows -------------------------------------------------------------------------------

void IRbl::append(const IRb& row)
{
    resbuf* copy = rbdupall(row.m_rb);
    rblappend(&m_rbl, &copy);
}

void IRbl::append(resbuf** row)
{
    if (row)
        rblappend(&m_rbl, row);
}

void IRbl::append(IRb* row)
{
    if (row)
        rblappend(&m_rbl, &row->m_rb);
}

void IRbl::append(IRbl* other)
{
    if (!other || other == this || !other->m_rbl)
        return;
    rblist* head = other->m_rbl;
    other->m_rbl = other->m_pos = nullptr;
    if (!m_rbl)
        m_rbl = head;
    else
        linkBlockAfter(m_rbl->prev, head, head->prev);
}

void IRbl::insert(IRb* source, bool before, bool select)
{
    if (!source)
        return;
    // The node is made before source is cleared, so a failed allocation leaves the row with its
    // owner.
    rblist* node = newNode(source->m_rb);
    if (!node)
        return;
    source->m_rb = nullptr;
    if (!m_rbl) {
        m_rbl = node;
        m_pos = before && !select ? nullptr : node;
        return;
    }
    rblist* anchor = m_pos ? m_pos : m_rbl;
    if (before) {
        // The node before the first row is the last one, so the new node is linked at the end of
        // the ring; moving m_rbl to it makes it the first row.
        linkBlockAfter(anchor->prev, node, node);
        if (anchor == m_rbl)
            m_rbl = node;
    } else {
        linkBlockAfter(anchor, node, node);
    }
    m_pos = select ? node : anchor;
}

void IRbl::insert(const IRb& source, bool before, bool select)
{
    IRb copy(source);
    insert(&copy, before, select);
}

void IRbl::insertat(const IRb& value, int n, bool before)
{
    if (m_rbl) {
        m_pos = rblat(m_rbl, n);
        // With n below 1 and no row found, insert falls back to the first row. An index past the
        // end appends: on three rows, n = 7 adds the row at index 3.
        if (n < 1 || m_pos) {
            insert(value, before, true);
            return;
        }
    }
    append(value);
    m_pos = m_rbl->prev;
}

// Moves the nodes of other in and leaves the cursor where it was. With rows A B C and the cursor
// on B, inserting X Y before gives A X Y B C.
void IRbl::insert(IRbl* other, bool before, bool)
{
    if (!other || other == this || !other->m_rbl)
        return;
    rblist* head = other->m_rbl;
    rblist* tail = head->prev;
    other->m_rbl = other->m_pos = nullptr;
    if (!m_rbl) {
        m_rbl = head;
        return;
    }
    // The first row stays first: a row moved in before it lands at the end of the ring.
    rblist* anchor = m_pos ? m_pos : m_rbl->prev;
    linkBlockAfter(before && m_pos ? anchor->prev : anchor, head, tail);
}

// ---- Changing rows -----------------------------------------------------------------------------

void IRbl::set(const IRb& value, bool merge)
{
    if (!m_rbl || !m_pos)
        return;
    if (!merge) {
        iads_relrb(m_pos->rb);
        m_pos->rb = rbdupall(value.m_rb);
        return;
    }
    // Lends the row to a temporary IRb to use setall. It must be taken back with getrb(true):
    // setall may have given an empty row its first record, and the destructor would free the
    // chain.
    IRb row(&m_pos->rb);
    row.setall(value);
    m_pos->rb = row.getrb(true);
}

void IRbl::set(IRb* value)
{
    if (!m_rbl || !m_pos || !value)
        return;
    iads_relrb(m_pos->rb);
    m_pos->rb = value->m_rb;
    value->m_rb = nullptr;
}

void IRbl::replace(resbuf** row)
{
    if (!m_pos)
        return;
    iads_relrb(m_pos->rb);
    m_pos->rb = row ? *row : nullptr;
    if (row)
        *row = nullptr;
}

void IRbl::replace(IRb* row)
{
    replace(row ? &row->m_rb : nullptr);
}

void IRbl::setat(int n, const IRb& value, bool grow)
{
    // Grows by one row at most: with three rows, n = 3 adds a fourth, while n = 4 finds no row,
    // stores nothing and clears the cursor.
    if (grow && n == count())
        rblappend(&m_rbl, nullptr);
    m_pos = rblat(m_rbl, n);
    if (m_pos) {
        iads_relrb(m_pos->rb);
        m_pos->rb = rbdupall(value.m_rb);
    }
}

void IRbl::setvoids(bool compress) { rblvoids(m_rbl, compress); }

// ---- Removing rows -----------------------------------------------------------------------------

bool IRbl::del(bool back, IRb* receiver)
{
    if (receiver)
        receiver->empty();
    if (!m_pos)
        return false;
    rblist* node = m_pos;
    // The result and the next cursor are worked out while node still exists. Deleting C from A B C
    // going forward puts the cursor on A and returns false, which tells a loop that it has passed
    // the end.
    bool wrapped = back ? node == m_rbl : node == m_rbl->prev;
    rblist* target = back ? node->prev : node->next;
    if (receiver) {
        receiver->m_rb = node->rb;
        node->rb = nullptr;
    }
    rbldel(&m_rbl, &node);
    m_pos = m_rbl ? target : nullptr;
    return !wrapped;
}

bool IRbl::delat(int n, IRb* receiver)
{
    if (receiver)
        receiver->empty();
    rblist* node = rblat(m_rbl, n);
    if (!node)
        return false;
    m_pos = node;
    // Removing row 0 moves the cursor to the new first row; removing a later one moves it to the
    // row before.
    return del(n != 0, receiver);
}

// Detaches the node and hands it over as a one-row table with its cursor on that row. Without a
// receiver, or when that is this table, the node is released.
bool IRbl::del(IRbl* receiver)
{
    if (!m_pos)
        return false;
    rblist* node = m_pos;
    unlinkNode(&m_rbl, node);
    m_pos = nullptr;
    if (receiver && receiver != this) {
        receiver->empty();
        receiver->m_rbl = receiver->m_pos = node;
    } else {
        rblist* ring = node;
        rblrel(&ring);
    }
    return true;
}

// ---- Key/value rows ----------------------------------------------------------------------------

bool IRbl::propfind(const IRb& key, short code)
{
    rblist* node = matchKey(m_rbl, keyRecord(key, code), true);
    if (!node)
        return false;
    m_pos = node;
    return true;
}

int IRbl::propfindi(const IRb& key, short code)
{
    rblist* node = matchKey(m_rbl, keyRecord(key, code), false);
    if (!node)
        return -1;
    int n = 0;
    for (const rblist* p = m_rbl; p != node; p = p->next)
        ++n;
    return n;
}

IRb IRbl::propget(const IRb& key, short code)
{
    // A miss clears the cursor, whereas propfind leaves it where it was.
    m_pos = matchKey(m_rbl, keyRecord(key, code), false);
    return IRb(static_cast<const resbuf*>(m_pos ? m_pos->rb : nullptr));
}

// Returns true when a row with the key existed and was updated. False means that the property was
// appended, with the cursor unmoved, or that it has no key record.
bool IRbl::propset(const IRb& property, short code, bool replace)
{
    const resbuf* key = keyRecord(property, code);
    if (!key)
        return false;
    rblist* node = matchKey(m_rbl, key, false);
    if (!node) {
        append(property);
        return false;
    }
    m_pos = node;
    if (replace) {
        iads_relrb(node->rb);
        node->rb = rbdupall(property.m_rb);
        return true;
    }
    // Merge the property's values into the row around its key record: merging the key record too
    // would set every record of the key's type code, the key itself included, to the value.
    resbuf* rowKey = rbfind(node->rb, key->type);
    int keyAt = rbindex(rowKey, node->rb, false);
    resbuf* removedKey = nullptr;
    rbdelat(&node->rb, keyAt, false, &removedKey);
    // key points into the original property, so its index there is used to remove the same record
    // from the copy.
    resbuf* values = rbdupall(property.m_rb);
    rbdelat(&values, rbindex(key, property.m_rb, false), false);
    IRb row(&node->rb);
    row.setall(IRb(&values));
    resbuf* merged = row.getrb(true);
    // With row (K 1)(A 2)(B 3) and property (K 1)(B 9), the rest merges to (A 2)(B 9), and keyAt 0
    // puts the key back in front. For a later keyAt, it is linked after record keyAt - 1.
    if (keyAt == 0 || !merged) {
        removedKey->next = merged;
        merged = removedKey;
    } else {
        resbuf* before = rbfindnth(merged, keyAt - 1, false);
        if (!before)
            before = rblast(merged);
        removedKey->next = before->next;
        before->next = removedKey;
    }
    node->rb = merged;
    return true;
}

bool IRbl::propsetkey(const IRb& newKey, const IRb& oldKey, short code)
{
    if (code == RTNONE)
        return false;
    const resbuf* kn = rbfind(newKey.m_rb, code);
    const resbuf* ko = rbfind(oldKey.m_rb, code);
    if (!kn || !ko)
        return false;
    // A row that already has the new key blocks the change, which keeps keys distinct; the cursor
    // is left on that row.
    if (rblist* existing = matchKey(m_rbl, kn, false)) {
        m_pos = existing;
        return false;
    }
    rblist* node = matchKey(m_rbl, ko, false);
    if (!node)
        return false;
    if (rbsetn(node->rb, kn, static_cast<unsigned>(-1)) == 0) {
        resbuf* copy = rbdup1(kn);
        rbadd(&node->rb, &copy);
    }
    m_pos = node;
    return true;
}

bool IRbl::propclear(const IRb& key, short code)
{
    rblist* node = matchKey(m_rbl, keyRecord(key, code), false);
    if (!node)
        return false;
    // Read before rbldel frees the node. After the last row the cursor comes round to the first;
    // after a sole row it is null.
    rblist* after = node->next == node ? nullptr : node->next;
    rbldel(&m_rbl, &node);
    m_pos = after;
    return true;
}

// ---- Other -------------------------------------------------------------------------------------

void IRbl::print() const
{
    if (!m_rbl)
        return;
    const rblist* node = m_rbl;
    do {
        rbprint(node->rb);
        node = node->next;
    } while (node != m_rbl);
}

bool IRbl::operator==(const IRbl& other) const { return rbleq(m_rbl, other.m_rbl, false, true, false); }
bool IRbl::operator!=(const IRbl& other) const { return !(*this == other); }

void IRbl::Serialize(CArchive& ar)
{
    Serialize(ar, -1, nullptr);
}

void IRbl::Serialize(CArchive& ar, int columns, SerializedShape* shape)
{
    SerializedShape measured;
    measured.columns = columns;
    struct Report { // the shape of what streamed, even when a row throws
        SerializedShape& measured;
        SerializedShape* shape;
        ~Report()
        {
            if (shape)
                *shape = measured;
        }
    } report{measured, shape};
    long long span = 0;
    long long* spanOut = shape ? &span : nullptr;
    auto measure = [&] {
        ++measured.rows;
        // One mismatch settles it: with 5 columns, spans of 5, 4 and 5 leave allSpanned false.
        measured.allSpanned = measured.allSpanned && span == columns;
    };
    if (ar.IsStoring()) {
        int number = 0;
        if (m_rbl) {
            // Stands in for null rows, because a null chain is what the closing call below passes
            // to end the table.
            static const resbuf nil = {nullptr, RBNIL, {}};
            const rblist* node = m_rbl;
            do {
                // A null row is written as a nil element but spans nothing, as a walk of the ring
                // measures it.
                arprintrb(ar, node->rb ? node->rb : &nil, 3, -1, "\r\n", true, spanOut);
                if (!node->rb)
                    span = 0;
                measure();
                ++number;
                // number counts the rows done, this one included; the second argument is false for
                // storing and true for loading. A true result aborts by exception, before the
                // closing element is written.
                if (m_pcbSerializeCancel && m_pcbSerializeCancel(number, false))
                    AfxThrowArchiveException(CArchiveException::genericException);
                node = node->next;
            } while (node != m_rbl);
        }
        // Marks the end of the table; the loading loop stops when arscanrb returns null.
        arprintrb(ar, nullptr, 3, -1, "\r\n", false);
        return;
    }
    empty();
    int number = 0;
    std::vector<char> lines;
    for (;;) {
        resbuf* row = arscanrb(ar, "\n", 268435456u, false, &lines, spanOut);
        if (!row)
            break;
        measure();
        // The row joins the table before the callback can cancel, so it has an owner when the
        // exception leaves, and the rows read so far stay in the table.
        rblappend(&m_rbl, &row);
        ++number;
        if (m_pcbSerializeCancel && m_pcbSerializeCancel(number, true))
            AfxThrowArchiveException(CArchiveException::genericException);
    }
}
