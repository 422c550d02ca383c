// One property of a data source read or written through its IDBProperties, and the programmatic
// identifier of its class. Private to the data engine; failures leave the value empty.
#pragma once

#include "kvafx.h"
#include <oledb.h>

namespace oledbprop {

// The property's value in *value (VT_EMPTY when it cannot be read); false when it cannot.
bool get(IUnknown* source, const GUID& set, DBPROPID id, VARIANT* value);
// Its text; empty when it cannot be read or is no text.
CString text(IUnknown* source, const GUID& set, DBPROPID id);
// Its integer; false (and *value untouched) when it cannot be read or converted.
bool integer(IUnknown* source, const GUID& set, DBPROPID id, long* value);
// Its boolean; false (and *value untouched) when it cannot be read or converted.
bool boolean(IUnknown* source, const GUID& set, DBPROPID id, bool* value);
// Writes the property (an empty variant removes the value); false when the source refuses it.
bool put(IUnknown* source, const GUID& set, DBPROPID id, const VARIANT& value);
bool putText(IUnknown* source, const GUID& set, DBPROPID id, const CString& value);
bool putEmpty(IUnknown* source, const GUID& set, DBPROPID id);
// The ProgID of the source's class, else its class id in registry form; empty without IPersist.
CString classId(IUnknown* source);

} // namespace oledbprop
