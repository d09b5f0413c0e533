#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build and test, only those missing.
# Works as root or, for anyone else, through sudo.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config ccache patch
    # the framework and what it links
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
    libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libgl-dev
    # tests and benchmarks; clang and its runtimes for the sanitizer build and the fuzz targets
    googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    # a real LV2 host's tools, the LV2 standard's validator, and a display server for the
    # standalone and editor tests
    lilv-utils lv2-dev sordi xvfb xauth x11-utils
    # a real DAW for the host-level tests (played headless through ardour7-lua), and the
    # Python that drives it and measures its exports
    ardour python3
    # plots of the measurement tools
    gnuplot-nox
    # the Debian package: its dependencies computed, the package and the menu entry checked
    dpkg-dev file lintian desktop-file-utils libxss1
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
