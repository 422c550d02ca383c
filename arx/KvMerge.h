// The patch-file prompt that the merge commands and the CSV export share.
#pragma once

#include "kvafx.h"

// Asks for a DWP drawing patch (mode other than "c") or a CSV file (mode "c"), on the command line
// (commandLine) or in a file dialog. True when a name was given or chosen; an answer longer than a
// path may be is refused.
bool PromptPatchFile(CString& file, bool commandLine, const wchar_t* mode);
