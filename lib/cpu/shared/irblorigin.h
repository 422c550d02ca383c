// IRblOrigin: what the reader of a row table keeps with the rows about how they were read (the data
// engine's digest of each cell read, so that a later write-back can tell the user's edits from other
// users' changes). The table holds it only while it holds those rows: held by the rows themselves, it
// can neither outlive them nor be taken for the record of another table's rows. A table saved to a
// file carries it as a record of rows (store), which the file's reader hands back as an
// IRblStoredOrigin (irbl.h) until the origin's own reader, which alone knows the record's form, takes
// it up again (storedRecord).
#pragma once

class IRbl;

class IRblOrigin {
public:
    virtual ~IRblOrigin() = default;
    // The origin as rows to save with the table; false (record untouched) when it is not kept in files.
    virtual bool store(IRbl* record) const { return false; }
    // The record a loaded table carried (IRblStoredOrigin); null for an origin of this session.
    virtual const IRbl* storedRecord() const { return nullptr; }

protected:
    IRblOrigin() = default;
    IRblOrigin(const IRblOrigin&) = default;
    IRblOrigin& operator=(const IRblOrigin&) = default;
};
