// The connections between the core library's folders. A folder calls only the folders below it, and
// what it needs of a folder above it comes as an interface that the library's start (MoxelLib.cpp)
// hands in before any operation runs. The program's start-up check asks for what was not made.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

namespace kvlib {

// Appends to names each connection between the library's folders that its start did not make (none
// in a working build); a call that needs one of them reports it and fails.
KVLIB_API void missingConnections(CStringArray& names);

} // namespace kvlib
