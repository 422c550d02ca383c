// The library's host services for the drawing database engine and the library's process-wide state.
#pragma once

#include "acdb.h"

namespace kvdbx {

// Bits of the init flags word.
constexpr int kRefuseEnablers = 1;  // the two object enabler modules are not found
constexpr int kResolveByExistence = 2; // a requested file is found when it exists as named

// Installs the host services and validates the engine's set-up; on success keeps flags as the init
// flags word. False leaves nothing kept, so that a later call tries again.
bool hostStart(int flags);
// Notes that the caller ended its use cleanly; the services stay installed. Always false.
bool hostEnd();
// Whether hostEnd ran in this process.
bool cleanEnd();
// Whether a file (not a folder) exists at the path.
bool isExistingFile(const wchar_t* path);
// Whether a file name names one of the two object enabler modules that the library refuses.
bool isEnablerRequest(const wchar_t* name);

} // namespace kvdbx
