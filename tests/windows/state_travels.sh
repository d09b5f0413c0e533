#!/usr/bin/env bash
# A project moved between Windows and Linux: one build of the VST3 saves its state (with the
# sound it makes) through the host tests' exchange mode, the other restores and checks it.
#   state_travels.sh windows-to-linux|linux-to-windows FOLDER WINE_RUN PREFIX WINDOWS_HOST
#                    WINDOWS_VST3 LINUX_HOST LINUX_VST3
set -euo pipefail
direction=$1 folder=$2 wine_run=$3 prefix=$4
windows=("$wine_run" "$prefix" "$5" "--vst3-bundle=$6")
linux=("$7" "--vst3-bundle=$8")

rm -rf "$folder"
mkdir -p "$folder"
# Windows programs reach the folder through Wine's Z: drive.
case $direction in
    windows-to-linux)
        "${windows[@]}" "--save-state-to=Z:$folder"
        "${linux[@]}" "--restore-state-from=$folder" ;;
    linux-to-windows)
        "${linux[@]}" "--save-state-to=$folder"
        "${windows[@]}" "--restore-state-from=Z:$folder" ;;
    *)
        echo "unknown direction $direction" >&2
        exit 2 ;;
esac
