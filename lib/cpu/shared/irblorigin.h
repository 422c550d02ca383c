// IRblOrigin: what the reader of a row table keeps with the rows about how they were read (the data
// engine's digest of each cell read, so that a later write-back can tell the user's edits from other
// users' changes). The table holds it only while it holds those rows: held by the rows themselves, it
// can neither outlive them nor be taken for the record of another table's rows.
#pragma once

class IRblOrigin {
public:
    virtual ~IRblOrigin() = default;

protected:
    IRblOrigin() = default;
    IRblOrigin(const IRblOrigin&) = default;
    IRblOrigin& operator=(const IRblOrigin&) = default;
};
