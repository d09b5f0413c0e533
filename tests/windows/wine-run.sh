#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, as a Windows user of the build's own:
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# PREFIX is the Wine prefix (that user's C: drive, registry and application data folder), made on
# first use. The exit status is the program's; its standard output comes with Unix line ends
# (Windows programs end their text lines with CR LF), for the tools that read it.
set -euo pipefail

prefix=$1
shift
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a web view, and installing them would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

if [[ ! -f "$prefix/system.reg" ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [[ ! -f "$prefix/system.reg" ]]; then
            "$wine" wineboot --init >/dev/null 2>&1 || true
            "$wineserver" --wait
            [[ -f "$prefix/system.reg" ]] || { echo "wine-run.sh: could not make the Wine prefix $prefix" >&2; exit 1; }
        fi
    ) 9>"$prefix.lock"
fi

"$wine" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
