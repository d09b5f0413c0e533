#!/usr/bin/env bash
# The Windows packages on a fresh Windows user (a Wine prefix made for this test): the zip holds
# the VST3 bundle alone; the installer, run silently, puts the VST3 in the common VST3 folder, the
# standalone in Program Files with a Start-menu entry and an entry among the installed programs,
# the host finds the installed VST3 there; the uninstaller, run silently, leaves the prefix's
# files and that entry exactly as they were before.
#   installer.sh PREFIX WINE_RUN SETUP_EXE BUNDLE_ZIP WINDOWS_HOST
set -euo pipefail
prefix=$1 wine_run=$2 setup=$3 zip=$4 host=$5

fail() { echo "FAIL: $*"; exit 1; }
windows() { "$wine_run" "$prefix" "$@"; }
unix_path() { windows winepath -u "$1"; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# Everything in the prefix's C: drive but the temporary folders and Wine's own logs.
files() { (cd "$prefix/drive_c" && find . \( -path '*/Temp' -o -path './windows/temp' -o -path './windows/logs' \) -prune -o -print | sort); }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'

members=$(python3 -c 'import sys, zipfile; print("\n".join(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")))' "$zip")
[[ "$(LC_ALL=C sort <<< "$members")" == $'Corvane.vst3/Contents/x86_64-win/Corvane.vst3\nCorvane.vst3/Plugin.ico\nCorvane.vst3/desktop.ini' ]] \
    || fail "the zip holds: $members"
echo "the zip holds the bundle:" $members

rm -rf "$prefix"
windows cmd /c ver >/dev/null
export WINEPREFIX=$prefix
before=$(files)

windows "$setup" /S
"$wineserver" --wait

vst3_folder=$(windows cmd /c echo %CommonProgramFiles%\\VST3)
program_folder=$(windows cmd /c echo %ProgramFiles%\\Corvane)
start_menu=$(windows cmd /c echo %ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs)
for installed in "$vst3_folder\\Corvane.vst3\\Contents\\x86_64-win\\Corvane.vst3" "$vst3_folder\\Corvane.vst3\\desktop.ini" \
                 "$vst3_folder\\Corvane.vst3\\Plugin.ico" "$program_folder\\Corvane.exe" \
                 "$program_folder\\Uninstall.exe" "$start_menu\\Corvane.lnk"; do
    [[ -f "$(unix_path "$installed")" ]] || fail "the installer placed no $installed"
    echo "installed: $installed"
done
python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).read("Corvane.vst3/Contents/x86_64-win/Corvane.vst3") != open(sys.argv[2], "rb").read())' \
    "$zip" "$(unix_path "$vst3_folder\\Corvane.vst3\\Contents\\x86_64-win\\Corvane.vst3")" \
    || fail "the installed VST3 is not the one in the zip"
windows reg query "$uninstall_key" /v DisplayVersion | grep -q '1\.0\.0' || fail "no entry among the installed programs"
echo "listed among the installed programs: $(windows reg query "$uninstall_key" /v DisplayName | grep DisplayName)"

# A host finds the installed plug-in where hosts look for it.
windows "$host" "--vst3-bundle=$vst3_folder\\Corvane.vst3" \
    --gtest_filter='Formats/PluginHost.describesAnInstrumentWithStereoOutputAndNoInputs/VST3:Formats/PluginHost.listsThreeHundredNamedPrograms/VST3' \
    | tail -n 3

windows "$program_folder\\Uninstall.exe" /S
"$wineserver" --wait
after=$(files)
if [[ "$before" != "$after" ]]; then
    diff <(echo "$before") <(echo "$after") || true
    fail "the uninstaller left the files above different from before the install"
fi
if windows reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the uninstaller left the entry among the installed programs"
fi
echo "uninstalled: every file and the entry are gone"
