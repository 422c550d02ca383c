// Private to the core grid layer: the text in which the column dialogs and the table-change question
// show an OLE DB type, the data engine's type name under its "DBTYPE_" prefix.
#pragma once

#include "kvafx.h"
#include "GridConnections.h"

namespace moxeldlg {

// "DBTYPE_I4" for 3 (and for 3 by reference); empty for 0 and for a type without a row.
inline CString typeText(DBTYPE type)
{
    const wchar_t* name = kvgrid::dataEngine().typeName(static_cast<DBTYPEENUM>(type), true);
    return name ? L"DBTYPE_" + CString(name) : CString();
}

// The type a type text names, with or without the prefix (case ignored); 0 for any other text.
inline DBTYPE typeOfText(const CString& text)
{
    const CString prefix = L"DBTYPE_";
    const bool prefixed = text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
    return static_cast<DBTYPE>(kvgrid::dataEngine().typeFromName(prefixed ? text.Mid(prefix.GetLength()) : text));
}

// The type's size is the whole value; false for a type without a row.
inline bool fixedLength(DBTYPE type)
{
    return kvgrid::dataEngine().fixedLength(static_cast<DBTYPEENUM>(type));
}

// The type has precision and scale; false for a type without a row.
inline bool hasPrecision(DBTYPE type)
{
    return kvgrid::dataEngine().precision(static_cast<DBTYPEENUM>(type));
}

} // namespace moxeldlg
