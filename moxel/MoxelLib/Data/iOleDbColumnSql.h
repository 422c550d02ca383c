// Column descriptions as column definitions in the dialect of the connected database, and the
// constraint list that carries table-level constraints and follow-up statements from a column's
// definition to the statement that creates or alters the table.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include <oledb.h>

enum eUpdateFlag : int;

// The column definition: quoted name, one blank, type text and attributes. The five arrays are the
// provider's type list (parallel, one entry per type). oldCol (may be null) is the column as the table
// has it when altering (its default decides the default-constraint statements). typeText gets the
// text after the name, baseType the bare type chosen for a column without a type name. Without a
// constraint list, key constraints are written inline and follow-up statements are dropped.
// Text that travels in files and grids never reaches the statement as it stands: a type name must
// be one of the list's (with an optional "(n[,m])"), a default a literal or an allowed expression, a
// name a quotable identifier. Otherwise the result is empty and *refusal (may be null) says why.
KVLIB_API CString iOleDbRbToColumnSql(const IRb& col, const IRb* oldCol, const CArray<DBTYPEENUM>* types,
                                      const CStringArray* typeNames, const CArray<DBCOLUMNFLAGSENUM>* typeFlags,
                                      const CDWordArray* typeSizes, const CStringArray* typeParams,
                                      CString* typeText, CString* baseType, bool alter, CStringArray* constraints,
                                      CString* refusal = nullptr);
// Adds an entry of four texts (tag, clause, column list, statement) to the constraint list; a second
// "PK" entry joins the first one's column list instead. False, nothing added, without a list.
KVLIB_API bool iOleDbConstraintAdd(const wchar_t* tag, CStringArray* list, const wchar_t* clause,
                                   const wchar_t* column, const wchar_t* statement);
// A column description's default (code 410) as SQL: a number, a text literal in the dialect's
// quoting, NULL, TRUE, FALSE or one of the allowed expressions (the current date and time). Empty,
// with the reason in *refusal, for anything else; empty without a reason when there is no default.
KVLIB_API CString iOleDbDefaultSql(const IRb& col, CString* refusal);
// Ordinal (-1 absent; the bookmark's 0 as -2 with ufNoBookmarkOrdinal), name and type of a column
// description; true when it has a type.
KVLIB_API bool iOleDbColumnInfo(long* ordinal, CString* name, DBTYPEENUM* type, const IRb& col, eUpdateFlag mode);
// The statement that renames a column (names unquoted, the table quoted). MySQL before 8.0 and
// MariaDB before 10.5 (dbmsVersion major * 100 + minor) rename only by CHANGE with the column's whole
// definition under its new name.
KVLIB_API CString iOleDbRenameColumnSql(const CString& quotedTable, const CString& oldName, const CString& newName,
                                        const CString& definition, int dbmsVersion);
// The column description as an OLE DB column descriptor with one column property set (auto-increment,
// default, description, nullable, fixed length, long, primary key, unique as the description says);
// typeName (may be null) gets the type name written, descFlags (may be null) the DBCOLUMNDESCFLAGS
// filled. A default travels as its value: false, nothing to free, for a default that is an expression
// or no literal. Release with iOleDbFreeColumndesc.
KVLIB_API bool iOleDbRbToColumndesc(DBCOLUMNDESC* desc, const IRb& col, CString* typeName, ULONG* descFlags);
KVLIB_API void iOleDbFreeColumndesc(DBCOLUMNDESC* desc);
