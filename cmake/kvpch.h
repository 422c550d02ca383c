// The Windows SDK headers that nearly every C++ unit of the tree reads, precompiled once per build
// tree and taken first by every unit (cmake/KvPch.cmake). Outside headers only, and none of the C++
// library: GCC 12 does not keep "#pragma GCC diagnostic" in a precompiled header, and the C++
// library's headers silence warnings of their own inline code with it.
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <commctrl.h>
