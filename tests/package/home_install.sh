#!/usr/bin/env bash
# run.sh's installation in a home folder, and run.sh --uninstall: the plug-ins, the standalone,
# its menu entry and icons arrive, the menu entry validates and starts the installed standalone,
# and the uninstall leaves the home folder file for file as it found it, the USER bank, the
# standalone's settings and other programs' plug-ins and icons included.
#
#   home_install.sh REPOSITORY ARTEFACTS
set -uo pipefail
repo=$1
artefacts=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: a home folder, where XDG_DATA_HOME points (empty: unset), and the Exec line the menu
# entry must then carry for the standalone in that home.
cases=(
    "player|"
    "a player's \$HOME \"here\"|"
    "player|elsewhere/data"
)
expected_exec=(
    "Exec=\"$work/player/.local/bin/Corvane\""
    "Exec=\"$work/a player's \\\\\$HOME \\\\\"here\\\\\"/.local/bin/Corvane\""
    "Exec=\"$work/player/.local/bin/Corvane\""
)

files_in() { (cd "$1" && find . \( -type f -o -type l \) -print | LC_ALL=C sort); }

for i in "${!cases[@]}"; do
    IFS='|' read -r name xdg <<< "${cases[$i]}"
    home="$work/$name"
    rm -rf "$home" "$work/elsewhere"
    mkdir -p "$home"
    env=(HOME="$home")
    data="$home/.local/share"
    if [[ -n "$xdg" ]]; then
        env+=(XDG_DATA_HOME="$work/$xdg")
        data="$work/$xdg"
    fi
    echo "== home '$name', data in ${data#"$work/"}"

    # What a player already has: a USER bank, the standalone's settings, another plug-in and icon.
    bank="$home/.config/Application Support/Hollowmere/Corvane/User Bank.json"
    mkdir -p "$(dirname "$bank")" "$home/.vst3/Other.vst3" "$data/icons/hicolor/48x48/apps"
    echo '{"voices": []}' > "$bank"
    echo '<settings/>' > "$home/.config/Corvane.settings"
    echo other > "$home/.vst3/Other.vst3/module"
    echo other > "$data/icons/hicolor/48x48/apps/other.png"
    files_in "$home" > "$work/before"
    [[ -n "$xdg" ]] && files_in "$data" > "$work/before-data"

    env -u XDG_DATA_HOME "${env[@]}" "$repo/scripts/home-install.sh" install "$artefacts" >/dev/null \
        || fail "home-install.sh install"

    for path in "$home/.vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so" "$home/.lv2/Corvane.lv2/manifest.ttl" \
                "$home/.local/bin/Corvane" "$data/applications/corvane.desktop"; do
        [[ -f "$path" ]] || fail "missing ${path#"$work/"}"
    done
    [[ -x "$home/.local/bin/Corvane" ]] || fail "the standalone is not executable"
    for size in 16 22 24 32 48 64 128 256 512; do
        cmp -s "$repo/resources/icons/hicolor/${size}x${size}/apps/corvane.png" \
               "$data/icons/hicolor/${size}x${size}/apps/corvane.png" || fail "the ${size}x${size} icon is not installed"
    done
    entry="$data/applications/corvane.desktop"
    if [[ -f "$entry" ]]; then
        desktop-file-validate "$entry" || fail "the installed menu entry does not validate"
        grep -qxF "${expected_exec[$i]}" "$entry" || fail "the menu entry has '$(grep '^Exec=' "$entry")', not '${expected_exec[$i]}'"
        grep -qx 'Icon=corvane' "$entry" || fail "the menu entry names another icon"
    fi

    # Twice: removing what is already gone changes nothing and fails nothing.
    for _ in 1 2; do
        env -u XDG_DATA_HOME "${env[@]}" "$repo/scripts/run.sh" --uninstall >/dev/null || fail "run.sh --uninstall"
    done
    files_in "$home" > "$work/after"
    diff "$work/before" "$work/after" > "$work/diff" || { fail "the home folder differs after uninstalling:"; cat "$work/diff"; }
    if [[ -n "$xdg" ]]; then
        files_in "$data" > "$work/after-data"
        diff "$work/before-data" "$work/after-data" || fail "XDG_DATA_HOME differs after uninstalling"
    fi
    grep -q voices "$bank" || fail "the USER bank changed"
done

if [[ $failures -ne 0 ]]; then
    echo "$failures checks failed"
    exit 1
fi
echo "installed and uninstalled in ${#cases[@]} home folders, leaving each as it was"
