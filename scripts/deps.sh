#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build and test, only those missing.
# Works as root or, for anyone else, through sudo.
#   deps.sh            the Linux build and its tests
#   deps.sh --windows  also the Windows build (scripts/windows.sh): the MinGW-w64 cross compilers,
#                      Wine, NSIS, zlib for MinGW-w64, and the archive's source packages (for
#                      libpng and libjpeg, built for Windows from them)
set -euo pipefail

windows=0
case "${1:-}" in
    "") ;;
    --windows) windows=1 ;;
    *) echo "usage: deps.sh [--windows]" >&2; exit 2 ;;
esac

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

if (( windows )); then
    packages+=(
        # the cross compilers (posix threads), and zlib built for them
        g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
        # Wine to run what they build, its fonts for the windows' own text, and the screenshots
        # and image comparison of the standalone's window
        wine64 fonts-wine imagemagick
        # the installer, and apt-get source's unpacking of the libraries' source packages
        nsis dpkg-dev
    )
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
as_root() {
    if (( ${#sudo[@]} )) && ! command -v sudo >/dev/null; then
        echo "Need root or sudo for: $*" >&2
        exit 1
    fi
    "${sudo[@]}" "$@"
}
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages come from the archive the system's packages come from: its entries again, as
# deb-src, in a sources file of Corvane's own. Only the main archive: the security archive's
# sources are not mirrored everywhere its packages are.
if (( windows )) && [[ -z "$(apt-cache showsrc libpng1.6 2>/dev/null)" ]]; then
    echo "Adding the archive's source packages to apt's sources (corvane-deb-src)"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        awk -v RS= -v ORS='\n\n' '/(^|\n)Types:[ a-z-]*deb/ && !/security/' /etc/apt/sources.list.d/debian.sources \
            | sed -E 's/^Types:.*/Types: deb-src/' \
            | as_root tee /etc/apt/sources.list.d/corvane-deb-src.sources >/dev/null
    elif [[ -f /etc/apt/sources.list ]]; then
        grep -E '^deb ' /etc/apt/sources.list | grep -v security | sed 's/^deb /deb-src /' \
            | as_root tee /etc/apt/sources.list.d/corvane-deb-src.list >/dev/null
    fi
    as_root apt-get update -qq
    [[ -n "$(apt-cache showsrc libpng1.6 2>/dev/null)" ]] || { echo "The archive offers no source packages" >&2; exit 1; }
fi
