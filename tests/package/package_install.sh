#!/usr/bin/env bash
# Installs the Debian package with apt as a player would, checks that an LV2 host and JUCE's
# own hosting find Corvane in the system folders and that the standalone starts, then removes
# the package and checks that none of its files is left. The machine is restored even when a
# check fails. Exits 77 (skipped) where it may not install packages.
#
#   package_install.sh DEB HOST_TESTS LV2_URI STANDALONE_WINDOW_SCRIPT
set -uo pipefail
deb=$(readlink -f "$1")
host_tests=$2
uri=$3
window_check=$4

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    else
        echo "skipped: installing a package needs root or passwordless sudo"
        exit 77
    fi
fi
if [[ "$(dpkg-query -W -f='${Status}' corvane 2>/dev/null)" != "" &&
      "$(dpkg-query -W -f='${Status}' corvane 2>/dev/null)" != "unknown ok not-installed" ]]; then
    echo "skipped: a corvane package is already on this machine; this test does not replace it"
    exit 77
fi
for path in /usr/lib/vst3/Corvane.vst3 /usr/lib/lv2/Corvane.lv2 /usr/bin/corvane; do
    if [[ -e "$path" ]]; then
        echo "skipped: $path exists outside any package; this test does not overwrite it"
        exit 77
    fi
done

apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)
installed() { [[ "$(dpkg-query -W -f='${Status}' corvane 2>/dev/null)" == "install ok installed" ]]; }
work=$(mktemp -d)
cleanup() {
    if installed; then
        echo "removing the package after a failed check"
        "${apt[@]}" purge corvane >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== apt-get install $deb"
"${apt[@]}" install --no-install-recommends "$deb" || { echo "FAIL: apt-get install"; exit 1; }
installed || { echo "FAIL: the package is not installed after apt-get install"; exit 1; }
dpkg-query -L corvane > "$work/files"

echo "== an LV2 host searching /usr/lib/lv2 only"
LV2_PATH=/usr/lib/lv2 lv2ls | tee "$work/lv2ls"
grep -qxF "$uri" "$work/lv2ls" || fail "lv2ls does not list $uri from /usr/lib/lv2"
LV2_PATH=/usr/lib/lv2 lv2info "$uri" > "$work/lv2info" 2>&1
grep -Eq '^[[:space:]]*Name:[[:space:]]+Corvane$' "$work/lv2info" || fail "lv2info does not name Corvane"
grep -q 'file:///usr/lib/lv2/Corvane.lv2/' "$work/lv2info" || fail "lv2info does not place the bundle in /usr/lib/lv2"

# JUCE's LV2 hosting also searches ~/.lv2 first: an empty home keeps a user's own copy out.
echo "== JUCE's hosting, loading the VST3 from /usr/lib/vst3 and the LV2 from /usr/lib/lv2"
mkdir -p "$work/home"
filter=()
[[ -n "${DISPLAY:-}" ]] || filter=(--gtest_filter=-*Editor*)   # an editor needs a display
HOME="$work/home" LV2_PATH=/usr/lib/lv2 "$host_tests" "${filter[@]}" \
    --vst3-bundle=/usr/lib/vst3/Corvane.vst3 --lv2-folder=/usr/lib/lv2 \
    || fail "the host tests on the installed plug-ins"

echo "== the standalone from the menu entry"
[[ "$(command -v corvane)" == /usr/bin/corvane ]] || fail "corvane is not /usr/bin/corvane on PATH"
desktop-file-validate /usr/share/applications/corvane.desktop || fail "the installed menu entry does not validate"
"$window_check" /usr/bin/corvane
case $? in
    0) ;;
    77) echo "(no display: the standalone's window was not checked)" ;;
    *) fail "/usr/bin/corvane shows no window" ;;
esac

echo "== apt-get purge corvane"
"${apt[@]}" purge corvane || fail "apt-get purge"
installed && fail "the package is still installed"
while IFS= read -r path; do
    if [[ -L "$path" || -f "$path" ]]; then
        fail "left behind: $path"
    elif [[ -d "$path" ]]; then
        # A folder may stay only while something else owns it or lies in it.
        if [[ -z "$(ls -A "$path")" ]] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
            fail "left behind an empty folder: $path"
        fi
    fi
done < "$work/files"
for path in /usr/lib/vst3/Corvane.vst3 /usr/lib/lv2/Corvane.lv2 /usr/share/doc/corvane /usr/bin/corvane; do
    [[ -e "$path" ]] && fail "left behind: $path"
done

if [[ $failures -ne 0 ]]; then
    echo "$failures checks failed"
    exit 1
fi
echo "installed, found by lv2ls and by JUCE's hosting in the system folders, and removed without a trace"
