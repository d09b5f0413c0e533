#!/usr/bin/env bash
# Installs Corvane for the current user, or removes exactly what it installs:
#
#   home-install.sh install ARTEFACTS   the plug-ins, the standalone, its menu entry and icons
#   home-install.sh uninstall           removes those, and nothing else
#
# ARTEFACTS is a build's Corvane_artefacts/<config> folder. The user's USER bank and the
# standalone's settings (both under ~/.config) are never touched.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data="${XDG_DATA_HOME:-$HOME/.local/share}"
icons="$data/icons/hicolor"

vst3="$HOME/.vst3/Corvane.vst3"
lv2="$HOME/.lv2/Corvane.lv2"
standalone="$HOME/.local/bin/Corvane"
desktop="$data/applications/corvane.desktop"

# The icon sizes are those committed under resources/icons.
icon_sizes=()
for dir in "$root"/resources/icons/hicolor/*/apps; do
    icon_sizes+=("$(basename "$(dirname "$dir")")")
done

# Tells desktops that look icons up through a cache that the theme folder changed.
refresh_icons() {
    [[ -d "$icons" ]] || return 0
    touch "$icons"
    if [[ -f "$icons/icon-theme.cache" ]] && command -v gtk-update-icon-cache >/dev/null; then
        gtk-update-icon-cache -q -f -t "$icons" || true
    fi
}

# A desktop entry's Exec argument for a path: quoted, with what is special inside quotes
# escaped, then with every backslash doubled as the entry's strings want.
exec_argument() {
    local path=$1
    path=${path//\\/\\\\\\\\}
    path=${path//\"/\\\\\"}
    path=${path//\`/\\\\\`}
    path=${path//\$/\\\\\$}
    printf '"%s"' "$path"
}

install_home() {
    local artefacts=$1
    mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin" "$data/applications"
    rm -rf "$vst3" "$lv2"
    cp -R "$artefacts/VST3/Corvane.vst3" "$vst3"
    cp -R "$artefacts/LV2/Corvane.lv2" "$lv2"
    install -m 755 "$artefacts/Standalone/Corvane" "$standalone"

    # The package's menu entry, started by its full path: ~/.local/bin need not be on PATH.
    local line
    while IFS= read -r line; do
        case "$line" in
            Exec=*)    printf 'Exec=%s\n' "$(exec_argument "$standalone")" ;;
            TryExec=*) printf 'TryExec=%s\n' "${standalone//\\/\\\\}" ;;
            *)         printf '%s\n' "$line" ;;
        esac
    done < "$root/packaging/corvane.desktop" > "$desktop.tmp"
    mv "$desktop.tmp" "$desktop"

    for size in "${icon_sizes[@]}"; do
        install -D -m 644 "$root/resources/icons/hicolor/$size/apps/corvane.png" "$icons/$size/apps/corvane.png"
    done
    refresh_icons

    echo "Installed:"
    echo "  VST3        $vst3"
    echo "  LV2         $lv2"
    echo "  Standalone  $standalone"
    echo "  Menu entry  $desktop"
    echo "  Icons       $icons/{$(IFS=,; echo "${icon_sizes[*]}")}/apps/corvane.png"
}

uninstall_home() {
    rm -rf "$vst3" "$lv2"
    rm -f "$standalone" "$desktop"
    for size in "${icon_sizes[@]}"; do
        rm -f "$icons/$size/apps/corvane.png"
    done
    refresh_icons
    echo "Removed Corvane's plug-ins, standalone, menu entry and icons."
    echo "Kept your USER bank and settings in $HOME/.config."
}

case "${1:-}" in
    install)
        [[ $# -eq 2 ]] || { echo "usage: $0 install ARTEFACTS" >&2; exit 2; }
        install_home "$2" ;;
    uninstall)
        uninstall_home ;;
    *)
        echo "usage: $0 install ARTEFACTS | uninstall" >&2
        exit 2 ;;
esac
