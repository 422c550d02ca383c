// Private helpers of the document and frame sources: the framework's own resources (prompts, the
// new-type dialog) live in this DLL; a program's string table may override the prompts.
#pragma once

#include "kvafx.h"

// This DLL's module handle.
HINSTANCE kvFrameworkModule();
// The string nID of the program's resources, else of this DLL; empty when neither has it.
CString kvFrameworkString(UINT nID);
// The prompt nID with %1 replaced by lpsz1.
CString kvFormatPrompt(UINT nID, LPCWSTR lpsz1);
// Shows the prompt nID (with %1) through AfxMessageBox; the answer.
int kvPromptBox(UINT nID, LPCWSTR lpsz1, UINT nType);
// A full path for a path (the path itself when it cannot be made full).
CString kvFullPath(LPCWSTR lpszPath);
// Whether two paths name the same file (full paths compared ignoring case).
bool kvSamePath(LPCWSTR a, LPCWSTR b);
// The last view object destroyed on this thread (lets a creator tell whether a failed view is gone).
extern thread_local const void* kvLastDeletedView;
// The window class of frames with the icon of a resource id (0: the default icon), registered once.
LPCWSTR kvFrameClassName(UINT nIDIcon);
// Sent to an MDI main frame when its children came, went, were shown, hidden, activated or retitled.
UINT kvChildChangedMessage();
