#!/bin/sh
# The installed desktop files pass their validators and agree with each other and with the
# program: the desktop entry, the MIME package (and what it makes of Korvane's files), the
# AppStream data, the icons and the manual page. Needs no display.
# Usage: desktop.sh <build directory> <source directory>
set -u

build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
id=org.korvane.Korvane
entry="$prefix/share/applications/$id.desktop"
package="$prefix/share/mime/packages/$id.xml"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
manual="$prefix/share/man/man1/korvane.1.gz"

# Sorted, one a line.
lines() { tr ';' '\n' | sed '/^$/d' | sort; }

# ---- desktop entry: valid (hints allowed), and what it must say ----
if ! desktop-file-validate "$entry" >"$work/validate" 2>&1; then
    fail "desktop-file-validate: $(cat "$work/validate")"
fi
grep -E 'error|warning' "$work/validate" && fail "desktop entry has errors or warnings"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "korvane %F" ] || fail "Exec='$(key Exec)'"
[ "$(key Icon)" = "$id" ] || fail "Icon='$(key Icon)'"
[ "$(key Type)" = "Application" ] || fail "Type='$(key Type)'"
for category in Education Science Chemistry; do
    key Categories | lines | grep -qx "$category" || fail "category $category missing"
done
key MimeType | lines >"$work/entry-types"
grep -qx application/x-korvane "$work/entry-types" || fail "the entry does not open .kv files"

# ---- MIME package: every type the entry opens is declared, and nothing else ----
sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$package" | sort >"$work/package-types"
cmp -s "$work/entry-types" "$work/package-types" ||
    fail "entry and package types differ: $(diff "$work/entry-types" "$work/package-types")"

# The database built from the package alone: no complaint, and the types it should know.
mime="$work/data/mime"
mkdir -p "$mime/packages"
cp "$package" "$mime/packages/"
XDG_DATA_DIRS="$work/data:/usr/share" XDG_DATA_HOME="$work/none"
export XDG_DATA_DIRS XDG_DATA_HOME
if ! update-mime-database "$mime" >"$work/mime.log" 2>&1 || [ -s "$work/mime.log" ]; then
    fail "update-mime-database: $(cat "$work/mime.log")"
fi
while read -r type; do
    [ -f "$mime/$type.xml" ] || fail "the database lacks $type"
done <"$work/package-types"
grep -qx '50:application/x-korvane:\*\.kv' "$mime/globs2" || fail "*.kv is not application/x-korvane"

# What the system makes of Korvane's files: by name, and by the first line "Korvane" alone.
samples="$work/samples"
mkdir -p "$samples"
cp "$source/tests/fixtures/ethanol.kv" "$samples/ethanol.kv"
cp "$source/tests/fixtures/ethanol.kv" "$samples/no-extension"
printf 'Korvane\r\nFileFormatVersion 1\r\n' >"$samples/crlf.dat"
printf 'Korvanes are not here\n' >"$samples/other.dat"
for case in ethanol.kv:application/x-korvane no-extension:application/x-korvane \
    crlf.dat:application/x-korvane other.dat:text/plain; do
    file=${case%%:*}
    want=${case#*:}
    got=$(gio info -a standard::content-type "$samples/$file" |
        sed -n 's/.*standard::content-type: //p')
    [ "$got" = "$want" ] || fail "$file is '$got', not '$want'"
done
unset XDG_DATA_DIRS XDG_DATA_HOME

# ---- AppStream data: valid, and about the same application ----
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream")"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream data does not launch $id.desktop"
grep -q "<id>$id</id>" "$metainfo" || fail "AppStream id is not $id"
sed -n 's/.*<mediatype>\(.*\)<\/mediatype>.*/\1/p' "$metainfo" | sort >"$work/appstream-types"
cmp -s "$work/entry-types" "$work/appstream-types" ||
    fail "entry and AppStream types differ: $(diff "$work/entry-types" "$work/appstream-types")"

# ---- icons: scalable sources and every fixed size, of that size ----
# Width and height of a PNG, from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for icon in apps/$id mimetypes/application-x-korvane; do
    [ -s "$prefix/share/icons/hicolor/scalable/$icon.svg" ] || fail "no scalable $icon"
    for px in 16 22 24 32 48 64 128 256; do
        png="$prefix/share/icons/hicolor/${px}x${px}/$icon.png"
        if [ ! -s "$png" ]; then
            fail "no ${px}x${px} $icon"
        elif [ "$(png_size "$png")" != "${px}x${px}" ]; then
            fail "$png is $(png_size "$png")"
        fi
    done
done

# ---- manual page: renders without a warning and names every option of --help ----
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings: $warnings"
warnings=$(zcat "$manual" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null)
options=$(env -u DISPLAY "$prefix/bin/korvane" --help 2>&1 | grep -o -- '--[a-z]*' | sort -u)
[ -n "$options" ] || fail "no options in the installed program's help"
for option in $options; do
    case "$page" in
    *"$option"*) ;;
    *) fail "the manual page does not describe $option" ;;
    esac
done
# ... and every file extension of the formats it lists.
extensions=$(env -u DISPLAY "$prefix/bin/korvane" --help 2>&1 | sed -n '/^Formats/,$p' |
    grep -o '\*\.[a-z0-9]*' | sed 's/^\*//' | sort -u)
[ -n "$extensions" ] || fail "no formats in the installed program's help"
for extension in $extensions; do
    printf '%s\n' "$page" | grep -q -- "$extension\b" || fail "the manual page lacks $extension files"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FORMATS FILES; do
    printf '%s\n' "$page" | grep -qx "$section" || fail "manual page without $section"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
