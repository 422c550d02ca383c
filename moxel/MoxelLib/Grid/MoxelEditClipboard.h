// The clipboard handlers of the system's edit controls (the grid's cell editor and the Unicode
// edit): Unicode text through the shared clipboard functions. Internal to the core library.
#pragma once

#include "kvafx.h"

namespace moxeledit {

// WM_COPY: the selected part of the edit's text to the clipboard; 0.
LRESULT copySelection(CWnd* edit);
// WM_CUT: as WM_COPY, then the selection is removed (not undoable); 0.
LRESULT cutSelection(CWnd* edit);
// WM_PASTE: the clipboard's text replaces the selection (not undoable); 0.
LRESULT pasteText(CWnd* edit);

} // namespace moxeledit
