// Raising the working drawing's handle seed (KVBASE, -HANDSEED and (kvhs n)).
#pragma once

class AcDbDatabase;

// Raises the seed by offset. An offset <= 0, one that would overflow, or a seed the database
// refuses changes nothing: false, with a message for the last two.
bool RaiseHandseed(AcDbDatabase& db, long long offset);
// Raises the working drawing's seed by offset; offset 0 asks for it. verbose: the KVBASE message.
void OffsetHandseed(long long offset, bool verbose);
