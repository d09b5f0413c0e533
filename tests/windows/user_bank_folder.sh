#!/usr/bin/env bash
# The USER bank on Windows: in the user's application data folder (%APPDATA%\Application Support\
# Hollowmere\Corvane\User Bank.json), filled by an import and read back by an export there with
# the plug-in's own bank code (corvane-bank), and played from there by the plug-in's processor
# (corvane-render) with the same sound as the Linux build playing the same bank.
#   user_bank_folder.sh FOLDER WINE_RUN PREFIX WINDOWS_BANK WINDOWS_RENDER LINUX_BANK LINUX_RENDER
set -euo pipefail
folder=$1 wine_run=$2 prefix=$3 windows_bank=$4 windows_render=$5 linux_bank=$6 linux_render=$7

fail() { echo "FAIL: $*"; exit 1; }
# Windows programs reach FOLDER through Wine's Z: drive.
windows() { "$wine_run" "$prefix" "$@"; }

rm -rf "$folder"
mkdir -p "$folder/home"

appdata=$(windows cmd /c echo %APPDATA%)
where=$(windows "$windows_bank" where)
[[ "$where" == "$appdata\\Application Support\\Hollowmere\\Corvane\\User Bank.json" ]] \
    || fail "the bank is at \"$where\", not in %APPDATA% (\"$appdata\")"
# The prefix's drive_c is C: (read directly: a winepath run once printed nothing here).
[[ "$where" == 'C:\'* ]] || fail "the bank \"$where\" is not on drive C:"
rest=${where#C:\\}
bank="$prefix/drive_c/${rest//\\//}"
echo "the USER bank: $where"
rm -rf "$(dirname "$bank")"
trap 'rm -rf "$(dirname "$bank")"' EXIT

# A voice line: the INIT voice (what an empty slot holds) with reverb and the lower sub-octave on.
windows "$windows_bank" export "Z:$folder/empty.json" >/dev/null
init=$(windows "$windows_bank" voice "Z:$folder/empty.json" 0)
[[ "$init" =~ ^corvane-voice/1\ ([0-9a-f]{64})\ 00\ INIT$ ]] || fail "an empty slot reads \"$init\""
line="corvane-voice/1 ${BASH_REMATCH[1]} 09 WINE SUB"

windows "$windows_bank" put "Z:$folder/import.json" 7 "$line"
windows "$windows_bank" import "Z:$folder/import.json" | grep -q "^imported 100 slots" || fail "the import was refused"
[[ -f "$bank" ]] || fail "the import wrote no $bank"
[[ -f "$(dirname "$bank")/User Bank backup.json" ]] || fail "the import kept no backup beside the bank"
"$linux_bank" list "$bank" | grep -q "^07  WINE SUB" || fail "slot 7 of the bank is not the imported voice"

windows "$windows_bank" export "Z:$folder/exported.json" >/dev/null
[[ "$("$linux_bank" voice "$folder/exported.json" 7)" == "$line" ]] || fail "the export does not hold the voice"
echo "imported and exported: slot 7 holds $line"

# The plug-in plays slot 7 from that bank as the Linux build plays it from its own: the same
# sound but for the last bits of what the output's soft clip computes (the two C libraries' tanh).
windows "$windows_render" -v 207 -f -o "Z:$folder/windows.wav" >/dev/null
env -u XDG_CONFIG_HOME HOME="$folder/home" "$linux_bank" import "$folder/exported.json" >/dev/null
env -u XDG_CONFIG_HOME HOME="$folder/home" "$linux_render" -v 207 -f -o "$folder/linux.wav" >/dev/null
env -u XDG_CONFIG_HOME HOME="$folder/home" "$linux_render" -v 200 -f -o "$folder/linux-init.wav" >/dev/null
compare=$(dirname "$0")/wav_compare.py
"$compare" "$folder/linux.wav" "$folder/linux-init.wav" 0.01 >/dev/null && fail "slot 7 sounds like an empty slot"
verdict=$("$compare" "$folder/linux.wav" "$folder/windows.wav" 1e-6) \
    || fail "Windows plays slot 7 differently from Linux: $verdict"
echo "USER 07 on Windows against Linux: $verdict"
