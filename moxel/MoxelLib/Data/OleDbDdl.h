// What table, column and index definition share: one transaction over several statements, the
// table's current columns, the provider's type list. Private to the data engine.
#pragma once

#include "kvafx.h"
#include "OleDbRef.h"
#include "irbl.h"
#include <oledb.h>

enum eUpdateFlag : int;

namespace oledbddl {

using oledbref::Ref;

// The table's columns as column descriptions read from the table (without rows), with their index
// entries and the provider's type names; false after reporting the failure.
bool tableColumns(IUnknown* dataSource, const CString& table, IRbl* columns);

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
