// The indexes of a table as its column descriptions carry them: one entry per index a column is in,
// the k-th entry made of the k-th Index Name (415), Index Expression (413), Index Ordinal (450),
// Primary Key (451), Index Unique (452) and Index Collation (453) of the column. Only columns with a
// type have entries.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irbl.h"
#include <oledb.h>

// The distinct index names of the columns, in order of first appearance (case ignored); true when
// there is at least one. names may be null.
KVLIB_API bool iOleDbIndexNames(CStringArray* names, const IRbl& columns);
// The row positions of the index's columns in index order, and whether the index is the primary key,
// is unique and its expression (read from its first column). False, rows unchanged, when no column
// is in the index or its ordinals are not 1 to n. Every output may be null.
KVLIB_API bool iOleDbIndexInfo(CUIntArray* rows, bool* primary, bool* unique, CString* expression,
                               const CString& name, const IRbl& columns);

// ---- Entries of one column ----------------------------------------------------------------------
// Appends an entry (name, expression, ordinal, primary, unique, collation: 1 ascending, 2 descending).
KVLIB_API void iOleDbAddIndex(IRb* column, const CString& name, int ordinal, unsigned short collation, bool primary,
                              bool unique, const CString& expression);
// Removes every entry named name (with case); an empty name removes them all.
KVLIB_API void iOleDbDeleteIndex(IRb* column, const CString& name);
// The k-th entry (from 0); false for a column without type or with fewer entries. Missing parts read
// as empty name, not primary, not unique, collation 1, empty expression. Every output may be null.
KVLIB_API bool iOleDbIndexItem(CString* name, ULONG_PTR* ordinal, bool* primary, bool* unique, short* collation,
                               CString* expression, int k, const IRb& column);
// The first entry named name (with case) and its position k; false for an empty name or none.
KVLIB_API bool iOleDbIndexName(int* k, ULONG_PTR* ordinal, bool* primary, bool* unique, short* collation,
                               CString* expression, const CString& name, const IRb& column);

// ---- Entries of a column list -------------------------------------------------------------------
// Makes the index name of the named columns (Name, with case), in order, replacing an index of that
// name; collations[i] is the i-th column's.
KVLIB_API bool iOleDbAddIndex(IRbl* columns, const CString& name, const CStringArray& columnNames,
                              const CWordArray& collations, bool primary, bool unique, const CString& expression);
KVLIB_API bool iOleDbDeleteIndex(IRbl* columns, const CString& name);
// Gives every column as many occurrences of each of the six codes as it has index names, so that
// the k-th occurrences form one entry.
KVLIB_API bool iOleDbNormalizeIndex(IRbl* columns);
// Whether the list's indexes can be made: complete ordinals, one primary key at most, no empty name,
// entries whole. With fix, what can be mended (MySQL and PostgreSQL's primary key named PRIMARY,
// SQLite's key flags left to the index) is mended in *fixed (may be null) and the result is false.
// message (may be null) gets the reason.
KVLIB_API bool iOleDbIndexValidate(const IRbl& columns, CString* message, bool fix, IRbl* fixed);
// The OLE DB form of one index; false when its ordinals have a gap. Release with iOleDbFreeIndex.
KVLIB_API bool iOleDbRblToIndex(DBID* indexId, ULONG_PTR* columnCount, DBINDEXCOLUMNDESC** columnDescs,
                                DBPROPSET* properties, const wchar_t* name, const IRbl& columns);
KVLIB_API void iOleDbFreeIndex(DBID* indexId, ULONG_PTR* columnCount, DBINDEXCOLUMNDESC** columnDescs,
                               DBPROPSET* properties);
