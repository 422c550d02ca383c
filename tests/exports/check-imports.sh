#!/usr/bin/env bash
# Fails when a module imports one of the named system libraries at its load: those serve one road each
# and are delay-loaded (cmake/KvDelayImport.cmake), so that a process of the engine alone (a console
# command) does not load them; the common controls would start Wine's desktop process besides.
#   check-imports.sh <module> <objdump> <library>...
set -euo pipefail
dll=$1 objdump=$2
shift 2
imports=$("$objdump" -p "$dll" | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$imports" ] || { echo "no imports read from $dll" >&2; exit 1; }
status=0
for lib in "$@"; do
    if echo "$imports" | grep -qxF "$(echo "$lib" | tr '[:upper:]' '[:lower:]')"; then
        echo "$(basename "$dll") imports $lib at its load: it is to be delay-loaded" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "$(basename "$dll"): none of $* imported at load"
exit $status
