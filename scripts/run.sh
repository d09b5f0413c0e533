#!/usr/bin/env bash
# Builds Corvane, installs the VST3 into ~/.vst3, the LV2 into ~/.lv2, the standalone
# instrument into ~/.local/bin with its menu entry and icons under ~/.local/share,
# then starts the standalone.
#
#   run.sh               build, install and start
#   run.sh --uninstall   remove what run.sh installed (never the USER bank or settings)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

case "${1:-}" in
    "") ;;
    --uninstall) exec "$root/scripts/home-install.sh" uninstall ;;
    *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac

build="$root/build/release"
export CCACHE_BASEDIR="$root"   # lets ccache reuse objects across clones of the repository

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANE_WITH_TESTS=OFF -DCORVANE_WITH_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target Corvane_VST3 Corvane_LV2 Corvane_Standalone

"$root/scripts/home-install.sh" install "$build/Corvane_artefacts/Release"

standalone="$HOME/.local/bin/Corvane"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "There is no display here, so the standalone instrument was not started."
    echo "On a desktop, start it from the menu (Corvane) or with: $standalone"
    exit 0
fi

exec "$standalone"
