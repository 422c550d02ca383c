// IRbl: cursor, rows, key/value rows.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "irbl.h"

#include <functional>
#include <memory>

namespace {

// A table of rows [5010 i] for i in values.
void fill(IRbl& t, std::initializer_list<int> values)
{
    // The cast to long is needed because a plain int does not convert to IRb.
    for (int v : values)
        t.append(IRb(static_cast<long>(v)));
}

int cursorValue(const IRbl& t)
{
    // Returns -1 when there is no current row or it has no records, so the tables here use values
    // from 0 up.
    return t.getrb() ? t.getrb()->value.i32 : -1;
}

std::vector<int> rowValues(const IRbl& t)
{
    std::vector<int> v;
    for (int i = 0; i < t.count(); ++i) {
        // Reads the ring directly by index and leaves the cursor alone, so it can be called
        // between two cursor checks.
        const resbuf* rb = rblat(t.m_rbl, i)->rb;
        v.push_back(rb ? rb->value.i32 : -1);
    }
    return v;
}

} // namespace

TEST(IRbl, CursorWalk)
{
    IRbl t;
    // An empty table reports index 0, while a table with rows but no current one reports -1. The
    // index alone does not prove that a row exists.
    EXPECT_EQ(t.getindex(), 0);
    fill(t, {0, 1, 2});
    EXPECT_EQ(t.getindex(), -1);
    t.reset();
    EXPECT_TRUE(t.next());
    EXPECT_TRUE(t.next());
    EXPECT_TRUE(t.next());
    // After reset the first next goes to row 0. The fourth runs off the end of three rows: it
    // returns false but wraps to row 0, so a loop must stop on the result and not on the cursor.
    EXPECT_FALSE(t.next());
    EXPECT_EQ(cursorValue(t), 0);

    t.reset();
    IRb out;
    EXPECT_TRUE(t.getnext(&out));
    EXPECT_TRUE(t.getnext(&out));
    EXPECT_TRUE(t.getnext(&out));
    EXPECT_EQ(out.m_rb->value.i32, 2);
    // At the end getnext behaves differently from next: it clears the cursor and empties the
    // receiver.
    EXPECT_FALSE(t.getnext(&out));
    EXPECT_EQ(t.getpos(), nullptr);
    EXPECT_TRUE(out.isempty());

    t.top();
    // Going back from the first row returns false and wraps to the last.
    EXPECT_FALSE(t.prev());
    EXPECT_EQ(cursorValue(t), 2);
    EXPECT_TRUE(t.isbottom());
    EXPECT_TRUE(t.prev());
    EXPECT_EQ(t.getindex(), 1);
    // Three rows have indexes 0 to 2. A failed setindex drops the current position.
    EXPECT_FALSE(t.setindex(3));
    EXPECT_EQ(t.getpos(), nullptr);
    EXPECT_TRUE(t.istop());
    // With no current row in a table that has rows, prev returns true yet leaves the cursor unset.
    // In an empty table it returns false.
    EXPECT_TRUE(t.prev());
    EXPECT_EQ(t.getpos(), nullptr);
    IRbl empty;
    EXPECT_FALSE(empty.prev());
    EXPECT_FALSE(empty.next());
    EXPECT_FALSE(empty.setindex(0));
}

TEST(IRbl, Deleting)
{
    IRbl t;
    fill(t, {0, 1, 2});
    t.bottom();
    // Deleting the last row returns false although the row is gone: the result tells whether a row
    // followed it. The cursor wraps to row 0.
    EXPECT_FALSE(t.del(false, nullptr));
    EXPECT_EQ(cursorValue(t), 0);
    EXPECT_EQ(t.count(), 2);

    IRbl one;
    fill(one, {5});
    one.top();
    EXPECT_FALSE(one.del(false, nullptr));
    EXPECT_TRUE(one.isempty());
    EXPECT_EQ(one.getpos(), nullptr);

    IRbl a;
    fill(a, {0, 1, 2});
    IRb receiver(7L);
    // The receiver's old 7 is replaced by the deleted row, and the cursor lands on the row that
    // moved into its place.
    EXPECT_TRUE(a.delat(0, &receiver));
    EXPECT_EQ(receiver.m_rb->value.i32, 0);
    EXPECT_EQ(cursorValue(a), 1);
    EXPECT_EQ(a.getindex(), 0);
    IRbl b;
    fill(b, {0, 1, 2});
    EXPECT_TRUE(b.delat(2, nullptr));
    // Unlike del, delat on the last row steps back to the new last row, index 1, instead of
    // wrapping.
    EXPECT_EQ(b.getindex(), 1);
    // An index out of range deletes nothing but still empties the receiver.
    EXPECT_FALSE(b.delat(5, &receiver));
    EXPECT_TRUE(receiver.isempty());

    IRbl c, moved;
    fill(c, {0, 1, 2});
    fill(moved, {8, 9});
    c.top();
    // Moving a row into a table replaces what that table held: 8 and 9 are gone. The source cursor
    // is cleared, so the second del finds no current row and fails.
    EXPECT_TRUE(c.del(&moved));
    EXPECT_EQ(rowValues(c), (std::vector<int>{1, 2}));
    EXPECT_EQ(rowValues(moved), (std::vector<int>{0}));
    EXPECT_EQ(moved.getindex(), 0);
    EXPECT_EQ(c.getpos(), nullptr);
    EXPECT_FALSE(c.del(&moved));
}

TEST(IRbl, Inserting)
{
    IRbl t;
    fill(t, {0, 1});
    // Positions are clamped: 5 in a two-row table appends, and -1 below inserts at the front.
    t.insertat(IRb(5L), 5, true);
    EXPECT_EQ(rowValues(t), (std::vector<int>{0, 1, 5}));
    EXPECT_EQ(t.getindex(), 2);
    t.insertat(IRb(9L), -1, true);
    EXPECT_EQ(rowValues(t), (std::vector<int>{9, 0, 1, 5}));
    EXPECT_EQ(t.getindex(), 0);
    t.setindex(1);
    // The first flag chooses before or after the current row, the second whether the cursor moves
    // to the new row. Here 7 goes after 0 and the cursor stays on 0.
    t.insert(IRb(7L), false, false);
    EXPECT_EQ(rowValues(t), (std::vector<int>{9, 0, 7, 1, 5}));
    EXPECT_EQ(cursorValue(t), 0);
    t.insert(IRb(6L), true, true);
    EXPECT_EQ(rowValues(t), (std::vector<int>{9, 6, 0, 7, 1, 5}));
    EXPECT_EQ(cursorValue(t), 6);
    t.reset();
    IRb src(4L);
    // With no current row, inserting before puts the row at the front, and the cursor ends on the
    // former first row, 9.
    t.insert(&src, true, false);
    EXPECT_TRUE(src.isempty());
    EXPECT_EQ(rowValues(t), (std::vector<int>{4, 9, 6, 0, 7, 1, 5}));
    EXPECT_EQ(cursorValue(t), 9);

    IRbl e;
    e.insert(IRb(1L), true, false);
    EXPECT_EQ(e.count(), 1);
    EXPECT_EQ(e.getpos(), nullptr);
    IRbl f;
    // In an empty table, inserting after makes the new row current even with the last flag false;
    // inserting before, as above, leaves no current row.
    f.insert(IRb(1L), false, false);
    EXPECT_EQ(cursorValue(f), 1);

    // A row moved in before the first row lands at the end: the first row stays first.
    IRbl g, single;
    fill(g, {0, 1});
    fill(single, {3});
    g.top();
    g.insert(&single, true);
    EXPECT_EQ(rowValues(g), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(single.isempty());
    IRbl h, single2;
    fill(h, {0, 1});
    fill(single2, {3});
    h.top();
    h.insert(&single2, false);
    EXPECT_EQ(rowValues(h), (std::vector<int>{0, 3, 1}));
}

TEST(IRbl, MovingAndReadingRows)
{
    IRbl a, b;
    fill(a, {0, 1});
    fill(b, {2, 3});
    a.append(&b);
    EXPECT_EQ(rowValues(a), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(b.isempty());
    IRb row(5L);
    a.append(&row);
    EXPECT_TRUE(row.isempty());
    // A null pointer adds nothing, but an empty IRb adds a row without records: the count stays 5
    // here and becomes 6 below.
    a.append(static_cast<IRb*>(nullptr));
    EXPECT_EQ(a.count(), 5);
    IRb none;
    a.append(&none);
    EXPECT_EQ(a.count(), 6);
    EXPECT_EQ(a.getatk(5).length(), 0);

    EXPECT_EQ(a.getat(1).m_rb->value.i32, 1);
    EXPECT_EQ(a.getindex(), 1);
    IRb out;
    // get moves the records out of the current row but keeps the row itself, so the count stays 6
    // and the row is now empty.
    EXPECT_TRUE(a.get(&out));
    EXPECT_EQ(out.m_rb->value.i32, 1);
    EXPECT_EQ(a.getrb(), nullptr);
    EXPECT_EQ(a.count(), 6);

    IRbl copy(a);
    EXPECT_TRUE(copy == a);
    copy.setat(0, IRb(L"x"));
    EXPECT_TRUE(copy != a);
    // Setting at index count with the flag true extends the table by one row, from 6 to 7.
    copy.setat(copy.count(), IRb(L"y"), true);
    EXPECT_EQ(copy.count(), 7);
    EXPECT_TRUE(copy.bfind(RTSTR));
    EXPECT_TRUE(copy.findval(IRb(L"y")));
    EXPECT_EQ(copy.getindex(), 6);
    EXPECT_FALSE(copy.findval(IRb(L"q")));

    // detach gives up ownership of the ring. attachdirect makes owner responsible for it and puts
    // the cursor on row 0.
    rblist* ring = copy.detach();
    EXPECT_TRUE(copy.isempty());
    IRbl owner;
    owner.attachdirect(ring);
    EXPECT_EQ(owner.getindex(), 0);
    EXPECT_EQ(owner.count(), 7);

    IRbl voids;
    voids.append(IRb(RBVOID, RBVOID, 0));
    voids.append(IRb());
    // A row without records counts as void here, and so does a table without rows, although an
    // empty IRb on its own does not.
    EXPECT_TRUE(voids.isvoid(false));
    voids.setvoids(true);
    EXPECT_FALSE(voids.isvoid(false));
    EXPECT_TRUE(voids.isvoid(true));
    EXPECT_EQ(voids.getindex(), 0);
    EXPECT_TRUE(IRbl().isvoid(false));
}

TEST(IRbl, PropertyRows)
{
    IRbl t;
    IRb a(RTSTR, L"Name", RTSTR, L"A", 0);
    IRb b(RTSTR, L"Name", RTSTR, L"B", 0);
    // The result tells whether the key was there already: false means a new row was added, true
    // that an existing one was changed.
    EXPECT_FALSE(t.propset(a, RTNONE, false));
    EXPECT_EQ(t.count(), 1);
    // Merging keeps the key record: the row stays findable by its key.
    EXPECT_TRUE(t.propset(b, RTNONE, false));
    IRb row = t.propget(IRb(L"Name"), RTNONE);
    ASSERT_EQ(row.length(), 2);
    EXPECT_STREQ(row.m_rb->value.text, L"Name");
    EXPECT_STREQ(row.m_rb->next->value.text, L"B");
    EXPECT_TRUE(t.propset(IRb(RTSTR, L"Name", RTSTR, L"C", 0), RTNONE, true));
    EXPECT_STREQ(t.getrb()->next->value.text, L"C");

    EXPECT_FALSE(t.propset(IRb(RTSTR, L"Size", RTLONG, 1, 0), RTNONE, false));
    // Merging goes by type: the long 2 replaces the long 1, so the row keeps two records instead
    // of growing to three.
    EXPECT_TRUE(t.propset(IRb(RTSTR, L"Size", RTLONG, 2, 0), RTNONE, false));
    IRb size = t.propget(IRb(L"Size"), RTNONE);
    EXPECT_EQ(types(size), (std::vector<int>{RTSTR, RTLONG}));
    EXPECT_EQ(size.m_rb->next->value.i32, 2);
    // The key may stand anywhere in the row.
    EXPECT_FALSE(t.propset(IRb(RTLONG, 7, RTSTR, L"Color", RTSTR, L"red", 0), RTSTR, false));
    // With RTSTR the first text is the key. The long 7 becomes 8 and "red" becomes "blue", while
    // "Color" keeps its place between them.
    EXPECT_TRUE(t.propset(IRb(RTLONG, 8, RTSTR, L"Color", RTSTR, L"blue", 0), RTSTR, false));
    IRb color = t.propget(IRb(L"Color"), RTNONE);
    EXPECT_EQ(color.m_rb->value.i32, 8);
    EXPECT_STREQ(color.m_rb->next->value.text, L"Color");
    EXPECT_STREQ(color.m_rb->next->next->value.text, L"blue");

    EXPECT_EQ(t.propfindi(IRb(L"Size")), 1);
    EXPECT_EQ(t.propfindi(IRb(L"None")), -1);
    EXPECT_TRUE(t.propfind(IRb(L"Name")));
    EXPECT_EQ(t.getindex(), 0);
    // A failed propfind keeps the cursor where it was, but a failed propget clears it.
    EXPECT_FALSE(t.propfind(IRb(L"None")));
    EXPECT_EQ(t.getindex(), 0);
    EXPECT_TRUE(t.propget(IRb(L"None")).isempty());
    EXPECT_EQ(t.getpos(), nullptr);

    // Renaming to a key that another row uses is refused, which keeps keys unique. The arguments
    // are the new key, then the old one.
    EXPECT_FALSE(t.propsetkey(IRb(L"Size"), IRb(L"Name"), RTSTR));
    EXPECT_EQ(t.propget(IRb(L"Name")).length(), 2);
    EXPECT_FALSE(t.propsetkey(IRb(L"Title"), IRb(L"Name"), RTNONE));
    EXPECT_TRUE(t.propsetkey(IRb(L"Title"), IRb(L"Name"), RTSTR));
    EXPECT_EQ(t.propfindi(IRb(L"Title")), 0);

    EXPECT_TRUE(t.propclear(IRb(L"Color")));
    // Color was the last row, so the cursor wraps to row 0 as it does after del.
    EXPECT_EQ(t.getindex(), 0);
    EXPECT_FALSE(t.propclear(IRb(L"Color")));
    EXPECT_TRUE(t.propclear(IRb(L"Title")));
    EXPECT_TRUE(t.propclear(IRb(L"Size")));
    EXPECT_TRUE(t.isempty());
    EXPECT_EQ(t.getpos(), nullptr);
}

TEST(IRbl, ConstructionClearsCancelHook)
{
    // The hook is static and shared by all tables, and constructing one resets it. It must
    // therefore be set after the table is built.
    IRbl::m_pcbSerializeCancel = [](int, bool) { return true; };
    IRbl t;
    EXPECT_EQ(IRbl::m_pcbSerializeCancel, nullptr);
}

TEST(IRbl, RunTimeClasses)
{
    CObject* rb = RUNTIME_CLASS(IRb)->CreateObject();
    CObject* rbl = CRuntimeClass::FromName("IRbl")->CreateObject();
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(rbl, nullptr);
    EXPECT_TRUE(rbl->IsKindOf(RUNTIME_CLASS(IRbl)));
    // CArchive stores the schema number with each object and checks it on reading, so changing it
    // affects archives already written.
    EXPECT_EQ(RUNTIME_CLASS(IRb)->m_wSchema, 1u);
    delete rb;
    delete rbl;
}

namespace {

// Adds nothing to its base: the test compares only which object a table holds.
class ReadRecord : public IRblOrigin {};

} // namespace

// The record a reader keeps with the rows stays with those rows: a copy shares it, a move takes it
// along, edits of single rows keep it, and whatever frees or replaces the rows from elsewhere ends it,
// so that no other rows are ever taken for the ones it describes.
TEST(IRbl, ReadRecordStaysWithItsRows)
{
    struct Case {
        const char* name;
        std::function<void(IRbl& read, IRbl& other)> step;
        bool readKeeps;  // the read table still holds the record
        bool otherHolds; // the other table holds it now
    };
    const std::vector<Case> cases{
        {"a row edited, appended and deleted", [](IRbl& read, IRbl&) {
             read.setat(0, IRb(9L));
             read.append(IRb(3L));
             read.delat(1);
         }, true, false},
        {"the read table's own ring attached again", [](IRbl& read, IRbl&) {
             // The ring is already the table's own, so attaching it must neither free the rows nor
             // end the record.
             rblist* ring = read.m_rbl;
             read.attach(&ring);
         }, true, false},
        {"copied by construction", [](IRbl& read, IRbl& other) {
             IRbl copy(read);
             // Checks two steps at once: the copy shares the record, and moving the copy into
             // other carries it along.
             other.attach(&copy);
         }, true, true},
        {"copied into another table", [](IRbl& read, IRbl& other) { other.copy(read); }, true, true},
        {"moved to another table", [](IRbl& read, IRbl& other) { other.attach(&read); }, false, true},
        {"another table's rows moved in", [](IRbl& read, IRbl& other) {
             fill(other, {7});
             read.attach(&other);
         }, false, false},
        {"another table copied in", [](IRbl& read, IRbl& other) {
             fill(other, {7});
             read.copy(other);
         }, false, false},
        {"emptied", [](IRbl& read, IRbl&) { read.empty(); }, false, false},
        {"handed out as a ring", [](IRbl& read, IRbl&) {
             rblist* ring = read.detach();
             // After detach the caller owns the ring and must release it.
             rblrel(&ring);
         }, false, false},
        {"a ring from elsewhere attached", [](IRbl& read, IRbl& other) {
             fill(other, {7});
             rblist* ring = other.detach();
             read.attach(&ring);
         }, false, false},
        {"a ring from elsewhere set", [](IRbl& read, IRbl& other) {
             fill(other, {7});
             read.attachdirect(other.detach());
         }, false, false},
        {"set to no ring", [](IRbl& read, IRbl&) { read.setrbl(nullptr); }, false, false},
        {"the last row moved out", [](IRbl& read, IRbl& other) {
             read.top();
             read.del(&other);
             // Moving a row out clears the cursor, so top is needed before each del. The record
             // stays with the emptied table and does not follow the single rows.
             read.top();
             read.del(&other);
         }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = std::make_shared<const ReadRecord>();
        IRbl read, other;
        fill(read, {1, 2});
        read.setorigin(record);
        c.step(read, other);
        // Compares pointers, so an equal but different record would not pass.
        EXPECT_EQ(c.readKeeps ? record : nullptr, read.origin());
        EXPECT_EQ(c.otherHolds ? record : nullptr, other.origin());
    }
    // The record ends with the last table that holds it.
    std::weak_ptr<const IRblOrigin> watched;
    {
        IRbl read;
        fill(read, {1});
        const auto record = std::make_shared<const ReadRecord>();
        // The weak pointer watches without holding. The record must expire once the local pointer
        // and both tables are destroyed; a table that failed to let go would keep it alive.
        watched = record;
        read.setorigin(record);
        IRbl copy(read);
    }
    EXPECT_TRUE(watched.expired());
}
