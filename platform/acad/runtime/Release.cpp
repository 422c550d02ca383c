// The release a build of the run-time library stands in for (acdb<NN>.dll).
#include "acstandin.h"

int kvstandin::release() { return KV_ACAD_RELEASE; }
