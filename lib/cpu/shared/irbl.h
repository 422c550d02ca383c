// IRbl: a table of rows (a row ring) with a cursor on one row. Copies are deep; the overloads taking
// IRb*, IRbl*, resbuf** or rblist** move rows and clear the source.
#pragma once

#include "irb.h"
#include "irblorigin.h"
#include "rblist.h"

#include <memory>
#include <utility>

class KVSHARED_API IRbl : public CObject {
    DECLARE_SERIAL(IRbl)
public:
    IRbl();
    IRbl(const IRbl& other);
    ~IRbl() override;

    // Ownership
    void copy(const IRbl& other);
    void empty();
    void attach(rblist** ring);             // takes the ring over, clears *ring; no cursor
    void attach(IRbl* other);               // takes the other's rows; the other becomes empty
    void attachdirect(rblist* ring);        // cursor on the first row
    void setrbl(rblist** ring);             // as attach; null empties
    rblist* detach();                       // the caller owns the ring; the table becomes empty
    rblist* getrbl() const;
    operator const rblist*() const;
    operator rblist**();
    rblist* getpos() const;
    rblist* setpos(const rblist* node);     // returns the previous cursor

    // Size and tests
    int count() const;
    bool isempty() const;
    bool istop() const;
    bool isbottom() const;
    bool bfind(short code) const;
    bool isvoid(bool countRuns = false);
    int getindex() const;

    // Cursor
    void reset();
    void top();
    void bottom();
    bool next();
    bool prev();
    bool setindex(int n);

    // Reading rows
    resbuf* getrb() const;                  // the cursor row, still owned by the table
    IRb get() const;
    bool get(IRb* out);                     // moves the cursor row's chain out
    void take(IRb* out);
    bool getnext(IRb* out);
    IRb getat(int n, bool unused = false);
    IRb getatk(int n) const;
    bool findval(const IRb& value, bool whole = false, bool exact = false, bool atType = false);

    // Adding rows
    void append(const IRb& row);
    void append(resbuf** row);
    void append(IRb* row);
    void append(IRbl* other);
    void insert(IRb* source, bool before = false, bool select = true);
    void insert(const IRb& source, bool before = false, bool select = true);
    void insertat(const IRb& value, int n, bool before = true);
    void insert(IRbl* other, bool before, bool unused = false);

    // Changing rows
    void set(const IRb& value, bool merge = false);
    void set(IRb* value);
    void replace(resbuf** row);
    void replace(IRb* row);
    void setat(int n, const IRb& value, bool grow = false);
    void setvoids(bool compress);

    // Removing rows
    bool del(bool back = false, IRb* receiver = nullptr);
    bool delat(int n, IRb* receiver = nullptr);
    bool del(IRbl* receiver);

    // Key/value rows: the key record is key's first record of code (of its first record's code for 5000).
    bool propfind(const IRb& key, short code = RTNONE);
    int propfindi(const IRb& key, short code = RTNONE);
    IRb propget(const IRb& key, short code = RTNONE);
    bool propset(const IRb& property, short code = RTNONE, bool replace = false);
    bool propsetkey(const IRb& newKey, const IRb& oldKey, short code);
    bool propclear(const IRb& key, short code = RTNONE);

    void print() const;
    bool operator==(const IRbl& other) const;
    bool operator!=(const IRbl& other) const;

    void Serialize(CArchive& ar) override;
    // The rows as a table's shape sees them, measured while they stream.
    struct SerializedShape {
        int columns = -1;       // the positions each row was measured against
        int rows = 0;           // rows stored or loaded
        bool allSpanned = true; // every row spans columns positions (void runs by their length)
    };
    // As Serialize, measuring every row against columns positions on the way: a table checked after
    // a save or load needs no second walk over its rows.
    void Serialize(CArchive& ar, int columns, SerializedShape* shape);

    // How the rows were read, set by their reader. A copy shares it, attach (IRbl*) takes it with the
    // rows, and it ends whenever the rows are freed or replaced from elsewhere (empty, detach, attach
    // of a ring, loading).
    const std::shared_ptr<const IRblOrigin>& origin() const { return m_origin; }
    void setorigin(std::shared_ptr<const IRblOrigin> origin) { m_origin = std::move(origin); }

    rblist* m_rbl;                          // the owned row ring; null for an empty table
    rblist* m_pos;                          // the cursor; null is before the first row
    // Called after every row stored or loaded with (row number from 1, loading); true cancels.
    static bool (*m_pcbSerializeCancel)(int row, bool loading);

private:
    std::shared_ptr<const IRblOrigin> m_origin;
};

// The origin of a table as a file carried it (IRblOrigin::store), kept unread until the origin's own
// reader takes it up (IRblOrigin::storedRecord); saved again as it came.
class IRblStoredOrigin final : public IRblOrigin {
public:
    // Takes the record's rows over.
    explicit IRblStoredOrigin(IRbl* record) { m_record.attach(record); }
    bool store(IRbl* record) const override
    {
        record->copy(m_record);
        return !m_record.isempty();
    }
    const IRbl* storedRecord() const override { return &m_record; }

private:
    IRbl m_record;
};
