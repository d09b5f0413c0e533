#!/usr/bin/env bash
# Builds the release and makes the Debian package from it: build/release/corvane_<version>_<arch>.deb.
# Install it with: sudo apt-get install ./build/release/corvane_<version>_<arch>.deb
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
export CCACHE_BASEDIR="$root"   # lets ccache reuse objects across clones of the repository

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANE_WITH_TESTS=OFF -DCORVANE_WITH_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target Corvane_VST3 Corvane_LV2 Corvane_Standalone
rm -f "$build"/corvane_*.deb
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/corvane_*.deb)
echo "Built $deb"
echo "Install it with: sudo apt-get install $deb"
