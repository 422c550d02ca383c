// The result type in which a grid row carries a value of an OLE DB type. Private to the grid
// documents, until the data engine exports its own type table: every use goes through here.
#pragma once

#include "kvafx.h"

namespace moxelgrid {

// The resbuf type of an OLE DB type (by its low byte, as the data engine reads it); text (5059)
// for a type the table lacks, 0 for type 0 (no data type).
short oleDbResultType(DWORD oleType);

} // namespace moxelgrid
