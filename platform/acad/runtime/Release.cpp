// The release a build of the run-time library stands in for (acdb<NN>.dll), and whether its
// sessions take handles of their own.
#include "acstandin.h"

int kvstandin::release() { return KV_ACAD_RELEASE; }

namespace {
bool g_sessionHandles = true;
}

void kvstandin::setSessionHandles(bool on) { g_sessionHandles = on; }
bool kvstandin::sessionHandles() { return g_sessionHandles; }
