#!/usr/bin/env bash
# Builds Corvane with every test and runs them all: the whole suite; the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, with each fuzz target run for a few
# seconds over its seed corpus; the processor's threaded tests under ThreadSanitizer; the
# Windows build under Wine (scripts/windows.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# ccache reuses objects across clones of the repository: paths are taken relative to the
# clone, and the build folder is left out of the hash (the test builds carry debug information,
# which would otherwise tie every object to the folder it was built in).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/scripts/deps.sh"

# The standalone and editor tests need a display; give them a virtual one when there is none.
# It must not reset: by default the server resets whenever its last client leaves, and a test
# connecting at that moment (ctest runs two at once) loses its connection or its windows.
run=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24 -noreset")
fi

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs"
"${run[@]}" ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"

# The unit tests, the host tests (with the plug-ins they load) and the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer, built with clang (its libFuzzer drives the
# fuzz targets). The suppressions cover leaks of the framework's LV2 host, not of Corvane.
asan="$root/build/asan"
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE=address -DCORVANE_WITH_FUZZ=ON -DCORVANE_WITH_BENCH=OFF
cmake --build "$asan" -j"$jobs" --target corvane_engine_tests corvane_filter_tests corvane_plugin_tests \
    corvane_host_tests corvane_fuzz_state corvane_fuzz_midi_stream corvane_fuzz_user_bank \
    corvane_fuzz_midi_file corvane_fuzz_vst3_state corvane_fuzz_lv2_state
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/tests/fuzz/host-leaks.supp" \
    "${run[@]}" ctest --test-dir "$asan" --output-on-failure --no-tests=error -j"$jobs" \
        -L '^(unit|threads|fuzz|host)$'

# Everything the audio thread shares with other threads, under ThreadSanitizer.
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=thread -DCORVANE_WITH_BENCH=OFF
cmake --build "$tsan" -j"$jobs" --target corvane_plugin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "${run[@]}" ctest --test-dir "$tsan" --output-on-failure --no-tests=error -j"$jobs" -L '^threads$'

# The Windows build: cross-built with MinGW-w64 and run under Wine next to the test build above.
"$root/scripts/windows.sh"
