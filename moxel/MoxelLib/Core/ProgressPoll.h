// Private to the library: when a long loop asks the window system for Escape.
#pragma once

#include "kvafx.h"

namespace kvcore {

// Whether a long loop's poll is due after rows of total, at every rows: a poll asks the window
// system for Escape, which costs as much as a few hundred rows' work, so between the first row and
// the last it runs at most every 100 ms (*last holds the time of the last one, or of the loop's start).
bool progressPollDue(ULONGLONG* last, size_t rows, size_t total, size_t every);

} // namespace kvcore
