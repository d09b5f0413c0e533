#!/usr/bin/env bash
# Builds Corvane with every test and runs them all.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test"
jobs=$(nproc)

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs"

# The standalone and editor tests need a display; give them a virtual one when there is none.
run=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24")
fi
"${run[@]}" ctest --test-dir "$build" --output-on-failure -j"$jobs"
