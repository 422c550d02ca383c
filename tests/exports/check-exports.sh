#!/usr/bin/env bash
# Lists the exports of a module (the core library korvane.dll, the drawing agent korvane-dwg.ulk) and
# fails when one of the module's own names is not in the allowed list, so that no helper slips into the
# export table unnoticed. Names of the shared value-model sources (declared in lib/cpu/shared), which
# the core library carries, are theirs to keep and are not checked; "-" for a module without them.
#   check-exports.sh <module> <allowed list> <lib/cpu/shared folder | -> [objdump] [c++filt]
set -euo pipefail
dll=$1 allowed=$2 shared=$3
objdump=${4:-x86_64-w64-mingw32-objdump}
cxxfilt=${5:-x86_64-w64-mingw32-c++filt}

exports=$("$objdump" -p "$dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF } on && /^$/ { on = 0 }' |
    "$cxxfilt")
[ -n "$exports" ] || { echo "no exports read from $dll" >&2; exit 1; }

# The words of the shared sources' declarations; one empty line without them (awk reads the first
# file by NR == FNR, which an empty file would hand to the next one).
shared_words() {
    if [ "$shared" = - ]; then
        echo
    else
        sed 's://.*$::' "$shared"/*.h | grep -owE '[A-Za-z_~][A-Za-z_0-9]*' | sort -u
    fi
}

# The leading name of each export: its class or namespace, or the function or variable itself. An
# export is the shared sources' when that name is a word of their headers' declarations. (Constructors and
# destructors are exported twice under one demangled name.)
leads=$(echo "$exports" |
    sed -E 's/^(vtable for |typeinfo for |typeinfo name for |non-virtual thunk to |guard variable for )//;
            s/^([A-Za-z_~][A-Za-z_0-9]*).*/\1/')
own=$(awk 'NR == FNR { shared[$0] = 1; next }
           FNR == 1 { file++ }
           file == 1 { lead[FNR] = $0; next }
           !(lead[FNR] in shared) { print }' \
          <(shared_words) <(echo "$leads") <(echo "$exports") |
      sort -u)
listed=$(grep -v '^#' "$allowed" | grep -v '^$' | sort -u || true)

unlisted=$(comm -23 <(echo "$own") <(echo "$listed"))
gone=$(comm -13 <(echo "$own") <(echo "$listed"))
echo "$(echo "$exports" | wc -l) exports; $(echo "$own" | wc -l) names of the module's own"
if [ -n "$gone" ]; then
    echo "Allowed but no longer exported (the list may drop them):"
    echo "$gone" | sed 's/^/  /'
fi
if [ -n "$unlisted" ]; then
    echo "Exported but not allowed: keep the helper out of the export table, or add a name the"
    echo "module's interface defines to $(basename "$allowed"):"
    echo "$unlisted" | sed 's/^/  /'
    exit 1
fi
