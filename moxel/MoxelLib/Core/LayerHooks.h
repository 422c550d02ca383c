// Private to the library: the steps of Core's operations that belong to folders above it. Core
// cannot name them, so each folder installs its step when the library loads (a static object of the
// source that owns the step).
#pragma once

#include "kvafx.h"

namespace kvcore {

// Run last by CiMoxelEngine::Clear: the repository layout forgets its remembered working folder and
// handle seeds.
using ClearStep = void (*)();
void setEngineClearStep(ClearStep step);

// The text PrintError shows for a failure code: the data engine's, read with the thread's error
// records. Without one installed a code prints no text of its own.
using ErrorText = CString (*)(long hr);
void setErrorText(ErrorText text);

} // namespace kvcore
