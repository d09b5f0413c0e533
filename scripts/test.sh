#!/usr/bin/env bash
# Builds Corvane with every test and runs them all: the whole suite, then the
# processor's threaded tests again under ThreadSanitizer.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
export CCACHE_BASEDIR="$root"   # lets ccache reuse objects across clones of the repository

"$root/scripts/deps.sh"

# The standalone and editor tests need a display; give them a virtual one when there is none.
run=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24")
fi

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs"
"${run[@]}" ctest --test-dir "$build" --output-on-failure -j"$jobs"

# Everything the audio thread shares with other threads, under ThreadSanitizer.
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=thread -DCORVANE_WITH_BENCH=OFF
cmake --build "$tsan" -j"$jobs" --target corvane_plugin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "${run[@]}" ctest --test-dir "$tsan" --output-on-failure -j"$jobs" -R '^(Threads|Processor|State|UserBankFile)\.'
