#!/usr/bin/env bash
# Looks inside the Debian package: every file where hosts and desktops look for it and nothing
# else, binaries stripped, each icon the size its folder names, a dependency for every shared
# library the binaries link, and the licences and changelog Debian asks for.
set -uo pipefail
deb=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: cannot unpack $deb"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Version: $version"
echo "Depends: $depends"
echo "Recommends: $recommends"

required=(
    usr/lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so
    usr/lib/lv2/Corvane.lv2/libCorvane.so
    usr/lib/lv2/Corvane.lv2/manifest.ttl
    usr/bin/corvane
    usr/share/applications/corvane.desktop
    usr/share/man/man1/corvane.1.gz
    usr/share/doc/corvane/copyright
    usr/share/doc/corvane/changelog.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
    required+=("usr/share/icons/hicolor/${size}x${size}/apps/corvane.png")
done
for path in "${required[@]}"; do
    [[ -f "$work/root/$path" ]] || fail "missing /$path"
done

# Anything else must belong to one of the plug-in bundles.
while IFS= read -r path; do
    path=${path#"$work/root/"}
    case "$path" in
        usr/lib/vst3/Corvane.vst3/* | usr/lib/lv2/Corvane.lv2/*) ;;
        *) printf '%s\n' "${required[@]}" | grep -qxF "$path" || fail "unexpected /$path" ;;
    esac
done < <(find "$work/root" -type f -o -type l)

# Sets package to the one that holds a shared library, found by its soname (empty when none
# does); each soname is looked up once.
declare -A holder
libraries=$(ldconfig -p)
find_package() {
    if [[ -z "${holder[$1]+found}" ]]; then
        local library found=""
        library=$(awk -v n="$1" '$1 == n && /x86-64/ { print $NF; exit }' <<< "$libraries")
        if [[ -n "$library" ]]; then
            found=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -n1 | cut -d: -f1)
            [[ -n "$found" ]] || found=$(dpkg -S "$library" 2>/dev/null | head -n1 | cut -d: -f1)
        fi
        holder[$1]=$found
    fi
    package=${holder[$1]}
    [[ -n "$package" ]]
}
# Whether a relationship field ("a (>= 1), b | c") names the package.
names() { tr ',|' '\n\n' <<< "$2" | awk '{ print $1 }' | grep -qxF "$1"; }

# Binaries: stripped; every library they link comes with a dependency on its package, and every
# library they name for opening at run time with a dependency or a recommendation.
elves=()
while IFS= read -r path; do
    [[ "$(file -b "$path")" == ELF* ]] && elves+=("$path")
done < <(find "$work/root" -type f)
[[ ${#elves[@]} -eq 3 ]] || fail "${#elves[@]} binaries instead of the two plug-in modules and the standalone"
for elf in "${elves[@]}"; do
    name=${elf#"$work/root"}
    readelf -S "$elf" | grep -q '\.symtab' && fail "$name keeps its symbol table"
    readelf -S "$elf" | grep -q '\.debug_' && fail "$name keeps debugging information"
    needed=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    while IFS= read -r soname; do
        find_package "$soname" || { fail "no package holds $soname, needed by $name"; continue; }
        names "$package" "$depends" || fail "$name links $soname from $package, which Depends does not name"
    done <<< "$needed"
    while IFS= read -r soname; do
        grep -qxF "$soname" <<< "$needed" && continue
        find_package "$soname" || { fail "no package holds $soname, opened by $name"; continue; }
        names "$package" "$depends" || names "$package" "$recommends" \
            || fail "$name opens $soname from $package, which neither Depends nor Recommends names"
    done < <(strings -a "$elf" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u)
done

for size in 16 22 24 32 48 64 128 256 512; do
    icon="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/corvane.png"
    [[ -f "$icon" ]] || continue
    file -b "$icon" | grep -q "PNG image data, $size x $size," || fail "${size}x${size} icon is $(file -b "$icon")"
done

copyright="$work/root/usr/share/doc/corvane/copyright"
if [[ -f "$copyright" ]]; then
    grep -q '^License: GPL-3$' "$copyright" || fail "copyright names no GPL-3 licence"
    grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright does not point at the GPL-3 text"
    grep -q '^ SIL OPEN FONT LICENSE Version 1.1' "$copyright" || fail "copyright lacks the fonts' OFL text"
fi
changelog="$work/root/usr/share/doc/corvane/changelog.gz"
if [[ -f "$changelog" ]]; then
    head=$(zcat "$changelog" | head -n1)
    [[ "$head" == "corvane ($version) "* ]] || fail "changelog starts with '$head', not version $version"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures problems in $deb"
    exit 1
fi
echo "$deb holds ${#required[@]} files where they belong, stripped binaries and their dependencies"
