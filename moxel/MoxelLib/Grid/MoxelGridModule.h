// Private to the core library's dialogs: the library's own module (its resources) and window
// placement the framework has no member for.
#pragma once

#include <windows.h>

namespace moxeldlg {

// The core library's module, which holds the dialogs' templates and icons.
HINSTANCE coreModule();

// Centres a window over its owner (the work area when it has none), kept on the owner's monitor.
void centerOverOwner(HWND hWnd);

} // namespace moxeldlg
