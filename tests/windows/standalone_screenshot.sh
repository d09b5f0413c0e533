#!/usr/bin/env bash
# The standalone application on both systems, on the same virtual display: the Windows build
# under Wine and the Linux build each start and show their window titled "Corvane", which is
# screenshotted (window-windows.png, window-linux.png and side-by-side.png in FOLDER). The two
# windows, the framework's own title bar and the editor, must look the same (compared below).
#   standalone_screenshot.sh FOLDER WINE_RUN PREFIX WINDOWS_EXE LINUX_STANDALONE
set -uo pipefail
folder=$1 wine_run=$2 prefix=$3 windows_exe=$4 linux_app=$5

[[ -n "${DISPLAY:-}" ]] || { echo "no display: run under xvfb-run (scripts/windows.sh does)"; exit 1; }
for tool in xwininfo import compare convert; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
rm -rf "$folder"
mkdir -p "$folder"

# The largest window titled "Corvane": its id and size.
largest_window() {
    xwininfo -root -tree 2>/dev/null \
        | awk '/"Corvane"/ { for (i = 1; i <= NF; ++i)
                                 if ($i ~ /^[0-9]+x[0-9]+[+-]/) { split($i, s, /[x+-]/); size = s[1] * s[2]; geometry = $i }
                             if (size > best) { best = size; found = $1 " " geometry } }
               END { print found }'
}

# The id of the application's window, once it is shown and has stayed the same for two seconds
# (Wine may replace a window while it is being shown).
window_of() {
    local pid=$1 seen= now
    for _ in $(seq 1 30); do
        kill -0 "$pid" 2>/dev/null || { echo "the application ended before showing its window" >&2; return 1; }
        now=$(largest_window)
        if [[ -n "$now" && "$now" == "$seen" ]]; then
            echo "${now%% *}"
            return 0
        fi
        seen=$now
        sleep 2
    done
    echo "no window titled \"Corvane\" that stayed shown within 60 s" >&2
    return 1
}

# The window as the screen shows it: cut out of a picture of the whole screen (Wine's windows are
# not all X drawables that can be captured on their own).
shoot() {
    local name=$1 pid=$2 id geometry
    id=$(window_of "$pid") || return 1
    geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                         /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
    [[ "$geometry" =~ ^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$ ]] || { echo "window $id has gone" >&2; return 1; }
    timeout 60 import -window root -crop "$geometry" +repage "$folder/$name.png" || return 1
    echo "$name: window $id at $geometry"
}

home=$(mktemp -d)
HOME="$home" "$linux_app" >"$folder/linux.log" 2>&1 &
linux_pid=$!
shoot window-linux $linux_pid
linux_ok=$?
kill $linux_pid 2>/dev/null; wait $linux_pid 2>/dev/null
rm -rf "$home"

"$wine_run" "$prefix" "$windows_exe" >"$folder/windows.log" 2>&1 &
windows_pid=$!
shoot window-windows $windows_pid
windows_ok=$?
# Ended inside Wine: other programs may be running in the same prefix.
"$wine_run" "$prefix" taskkill /f /im Corvane.exe >/dev/null 2>&1
wait $windows_pid 2>/dev/null

(( linux_ok == 0 && windows_ok == 0 )) || exit 1

# Both windows side by side, for a person to look at.
convert "$folder/window-linux.png" "$folder/window-windows.png" +append "$folder/side-by-side.png"

# Compared at a quarter of their size, where the glyphs of the two font engines (FreeType on
# Linux, GDI under MinGW-w64) blur into the same grey while a moved, missing or miscoloured part
# of the editor still shows: at most 4% of the pixels may differ by more than a tenth of full scale.
for system in linux windows; do
    convert "$folder/window-$system.png" -scale 25% "$folder/quarter-$system.png"
done
pixels=$(identify -format '%[fx:w*h]' "$folder/quarter-linux.png")
differing=$(compare -metric AE -fuzz 10% "$folder/quarter-linux.png" "$folder/quarter-windows.png" \
                    "$folder/quarter-difference.png" 2>&1)
echo "the windows at a quarter of their size: $differing of $pixels pixels differ by more than 10%"
[[ "$differing" =~ ^[0-9]+$ ]] && (( differing * 25 <= pixels ))
