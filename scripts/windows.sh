#!/usr/bin/env bash
# Builds Corvane for 64-bit Windows on Debian (MinGW-w64 cross compilers) and tests it under Wine,
# headless, next to the Linux test build in build/test (scripts/test.sh builds it first; this
# script builds what it needs of it when run alone, or takes the RelWithDebInfo build that
# CORVANE_LINUX_BUILD names).
#
#   windows.sh              build the Windows VST3, standalone, renderer, bank tool, host tests and
#                           installer in build/windows, then run the Windows tests (ctest label
#                           "windows")
#   windows.sh --installer  build only the installer and the VST3 zip, no tests:
#                           build/windows/corvane/installer/Corvane-<version>-windows-x64-setup.exe
#                           and Corvane-<version>-windows-x64-vst3.zip
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

installer_only=0
case "${1:-}" in
    "") ;;
    --installer) installer_only=1 ;;
    *) echo "usage: windows.sh [--installer]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh" --windows

windows="$root/build/windows"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
mkdir -p "$windows"

# libpng and libjpeg for Windows, static, from the archive's source packages, into
# build/windows/deps; built again only when the archive has other versions.
libraries="$windows/deps"
stamp="$libraries/.sources"
wanted=$(for p in libpng1.6 libjpeg-turbo; do apt-cache showsrc --only-source "$p" | sed -n "s/^Version: /$p /p" | sort -V | tail -n 1; done)
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    echo "Building for Windows from their Debian sources: $(echo $wanted)"
    rm -rf "$windows/src" "$windows/deps-build" "$libraries"
    mkdir -p "$windows/src" "$libraries/lib" "$libraries/include"
    if ! (cd "$windows/src" && apt-get source -qq libpng1.6 libjpeg-turbo >apt-source.log 2>&1); then
        cat "$windows/src/apt-source.log" >&2
        exit 1
    fi
    png_source=$(ls -d "$windows"/src/libpng1.6-*/)
    jpeg_source=$(ls -d "$windows"/src/libjpeg-turbo-*/)
    common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER_LAUNCHER=ccache)

    cmake -S "$png_source" -B "$windows/deps-build/png" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$libraries" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >/dev/null
    nice -n 10 cmake --build "$windows/deps-build/png" -j"$jobs" >/dev/null
    cmake --install "$windows/deps-build/png" >/dev/null

    # Only the library (no SIMD: that wants an assembler, and Corvane decodes no JPEG images).
    cmake -S "$jpeg_source" -B "$windows/deps-build/jpeg" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$libraries" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
    nice -n 10 cmake --build "$windows/deps-build/jpeg" -j"$jobs" --target jpeg-static >/dev/null
    cp "$windows/deps-build/jpeg/libjpeg.a" "$libraries/lib/"
    cp "$jpeg_source"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$windows/deps-build/jpeg/jconfig.h" "$libraries/include/"

    echo "$wanted" > "$stamp"
fi

# The Windows build. The Linux build it is compared with must be of the same build type.
linux=${CORVANE_LINUX_BUILD:-$root/build/test}
build="$windows/corvane"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_WINDOWS_DEPS="$libraries" -DCORVANE_LINUX_BUILD="$linux"
if (( installer_only )); then
    nice -n 10 cmake --build "$build" -j"$jobs" --target corvane_windows_installer
    ls -l "$build"/installer/*.exe "$build"/installer/*.zip
    exit 0
fi
nice -n 10 cmake --build "$build" -j"$jobs" --target Corvane_VST3 Corvane_Standalone corvane-render corvane-bank \
    corvane_host_tests corvane_windows_installer

# What the tests compare with, from the Linux test build (nothing to do after scripts/test.sh).
if [[ ! -f "$linux/build.ninja" ]]; then
    cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
nice -n 10 cmake --build "$linux" -j"$jobs" --target Corvane_VST3 Corvane_Standalone corvane-render corvane-bank \
    corvane_host_tests

# The standalone's window needs a display: a virtual one when there is none, which must not
# reset between tests, as for the Linux tests (scripts/test.sh).
run=()
if [[ -z "${DISPLAY:-}" ]]; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24 -noreset")
fi
"${run[@]}" ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" -L '^windows$'
