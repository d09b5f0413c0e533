#!/usr/bin/env bash
# Builds Corvane, installs the VST3 into ~/.vst3, the LV2 into ~/.lv2 and the
# standalone instrument into ~/.local/bin, then starts the standalone.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
export CCACHE_BASEDIR="$root"   # lets ccache reuse objects across clones of the repository

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANE_WITH_TESTS=OFF -DCORVANE_WITH_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target Corvane_VST3 Corvane_LV2 Corvane_Standalone

artefacts="$build/Corvane_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Corvane.vst3" "$HOME/.lv2/Corvane.lv2"
cp -R "$artefacts/VST3/Corvane.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Corvane.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Corvane" "$HOME/.local/bin/Corvane"

echo "Installed:"
echo "  VST3        $HOME/.vst3/Corvane.vst3"
echo "  LV2         $HOME/.lv2/Corvane.lv2"
echo "  Standalone  $HOME/.local/bin/Corvane"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "There is no display here, so the standalone instrument was not started."
    echo "On a desktop, start it with: $HOME/.local/bin/Corvane"
    exit 0
fi

exec "$HOME/.local/bin/Corvane"
