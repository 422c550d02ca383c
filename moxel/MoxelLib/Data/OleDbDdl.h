// What table, column and index definition share: statements run or recorded, one transaction over
// several statements, the table's current columns and indexes, the provider's type list. Private to
// the data engine.
#pragma once

#include "kvafx.h"
#include "OleDbRef.h"
#include "irbl.h"
#include <oledb.h>

enum eUpdateFlag : int;

namespace oledbddl {

using oledbref::Ref;

// Runs one statement, or in preview and script mode adds it to the engine's SQL lines. A failure is
// recorded (ghriOleDbError) and, unless quiet, printed with the statement.
bool run(IUnknown* dataSource, const CString& sql, bool quiet, eUpdateFlag mode);

// Whether the table exists (by opening it); false when that cannot be told.
bool tableExists(IUnknown* dataSource, const CString& table, bool* exists);

// The table's columns as column descriptions (name, column id name, type, ordinal, flags, size,
// precision, scale, and the provider's type name); false after recording the failure.
bool tableColumns(IUnknown* dataSource, const CString& table, IRbl* columns);

// The table's indexes, one row per index column (430 table, 431 column, 415 index name, 450 ordinal,
// 452 unique, 451 primary key); false after recording the failure.
bool tableIndexes(IUnknown* dataSource, const CString& table, IRbl* rows);

// The provider's type list (its own, else the engine's table of the product).
struct TypeList {
    CArray<DBTYPEENUM> types;
    CStringArray names, localNames, params;
    CArray<DBCOLUMNFLAGSENUM> flags;
    CDWordArray sizes;
    void read(IUnknown* dataSource);
};

// Every statement run on the data source while it lives goes through one session in one local
// transaction, committed by commit() and rolled back otherwise. active() is false when the session
// offers no transaction (statements then run one by one) or in preview and script mode.
class Transaction {
public:
    Transaction(IUnknown* dataSource, eUpdateFlag mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool active() const { return m_transaction != nullptr; }
    bool commit();

private:
    void end(bool commit);
    IUnknown* m_session = nullptr;
    IUnknown* m_previousSingle = nullptr;
    ITransactionLocal* m_transaction = nullptr;
};

} // namespace oledbddl
