// The CSV file prompt of the export commands, in its smallest form until the patch-file prompt of
// the merge commands is in this build (it then takes CSV mode there).
#pragma once

#include <string>

// Asks for a CSV file on the command line; false on a cancel or an answer too long to be a path.
bool PromptCsvFile(std::wstring* path);
