// Values between the provider's cells and the clients' bindings, and ODBC types as OLE DB types.
#pragma once
#include "RowData.h"

namespace kvoledb {

// Writes column of row into a client's value buffer as wType; returns the status for the binding.
DBSTATUS cellToClient(const Row& row, size_t column, DBTYPE wType, void* value, DBLENGTH maxLength,
                      DBLENGTH* length, DWORD memOwner);

// Reads a client's value of wType into column of row (status DBSTATUS_S_ISNULL gives a null cell).
DBSTATUS clientToCell(DBTYPE wType, const void* value, DBLENGTH length, DBSTATUS status, Row* row, size_t column);

// The cell as a VARIANT (the caller clears it).
HRESULT cellToVariant(const Row& row, size_t column, VARIANT* out);

// The cell as text, as a literal would show it (dates in ISO form, numbers in invariant form).
std::wstring cellText(const Row& row, size_t column);

// The OLE DB type of an ODBC column, with the flags the type implies.
// radix is the size's NUM_PREC_RADIX: a FLOAT's precision is counted in bits (2) or digits (10).
DBTYPE dbTypeOfSql(SQLSMALLINT sqlType, bool isUnsigned, DBLENGTH size, DBCOLUMNFLAGS* flags, int radix = 10);

// The fixed size of a DBTYPE's value (0 for variable-length types).
DBLENGTH fixedSizeOf(DBTYPE type);

} // namespace kvoledb
