// The exported interface of the core library (korvane.dll): include this header and link the
// import library libkorvane.dll.a.
#pragma once

#include "kvlibapi.h"
#include "MoxelDwgCatalogue.h"
