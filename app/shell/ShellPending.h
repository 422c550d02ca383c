// ShellPending: the body of a shell function whose real work is not built yet. It says so on the
// standard error stream and the debugger ("not built: NAME"); the caller then returns its failure
// value, so nothing unbuilt ever answers success.
#pragma once

void ShellPending(const char* name);
