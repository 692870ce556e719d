#!/bin/sh
# The installed program: `cmake --install` gives a complete tree, bin/korvane is a relative link
# to the executable beside its resources, and the installed program, started from another
# directory after the whole tree has been moved, finds its resources and draws a molecule.
# Needs an X display. Usage: install.sh <build directory> <source directory> <version>
set -u

build=$1
source=$2
version_expected=$3
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "all passed"
    exit 0
}

# A prefix with a blank in it, as users' directories have.
prefix="$work/first prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install failed"
    finish
fi

# ---- the tree ----
for f in lib/korvane/korvane lib/korvane/config lib/korvane/selected.bmp \
    lib/korvane/License.txt lib/korvane/whatsnew.txt lib/korvane/shaders/sphere.vert.spv \
    lib/korvane/shaders/main.frag.spv lib/korvane/shaders/poly.vert.spv \
    share/applications/org.korvane.Korvane.desktop share/mime/packages/org.korvane.Korvane.xml \
    share/metainfo/org.korvane.Korvane.metainfo.xml share/man/man1/korvane.1.gz \
    share/icons/hicolor/scalable/apps/org.korvane.Korvane.svg \
    share/icons/hicolor/scalable/mimetypes/application-x-korvane.svg; do
    [ -f "$prefix/$f" ] && [ -s "$prefix/$f" ] || fail "missing or empty: $f"
done
[ -x "$prefix/lib/korvane/korvane" ] || fail "the program is not executable"
[ -L "$prefix/bin/korvane" ] || fail "bin/korvane is not a symbolic link"
[ "$(readlink "$prefix/bin/korvane")" = "../lib/korvane/korvane" ] ||
    fail "bin/korvane points to '$(readlink "$prefix/bin/korvane")'"
# Shaders only in their subdirectory.
[ ! -e "$prefix/lib/korvane/sphere.vert.spv" ] || fail "shaders beside the program"

# ---- installing again over the same tree works (the link is replaced) ----
cmake --install "$build" --prefix "$prefix" >"$work/install2.log" 2>&1 ||
    fail "a second install into the same prefix failed"

# ---- the tree keeps working when moved as a whole ----
moved="$work/moved tree"
mv "$prefix" "$moved"
exe="$moved/bin/korvane"
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
cp "$source/tests/fixtures/ethanol.kv" "$elsewhere/ethanol.kv"
cd "$elsewhere" || exit 1

version=$(env -u DISPLAY "$exe" --version 2>&1)
[ "$version" = "Korvane $version_expected" ] || fail "installed --version printed '$version'"

# A later start (no tool windows, no tutorial question), with private settings.
HOME="$work/home"
export HOME
unset XDG_CONFIG_HOME
mkdir -p "$HOME/.Korvane"
printf '[frame]\nmaximized=0\n' >"$HOME/.Korvane/Korvane.conf"

"$exe" ethanol.kv >"$work/out" 2>"$work/err" &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^ethanol\.kv - Korvane$' |
    head -n1)
if [ -z "$window" ]; then
    fail "no window with the molecule appeared: $(cat "$work/err")"
    finish
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
# The middle of the window is drawing panel; the molecule is drawn there as shaded spheres, so
# it shows many colours where an empty panel shows one.
colours=0
for _ in $(seq 1 60); do
    import -window root -crop "400x300+$((X + WIDTH / 2 - 200))+$((Y + HEIGHT / 2 - 150))" \
        "$work/shot.png" 2>/dev/null
    colours=$(convert "$work/shot.png" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -ge 20 ] && break
    sleep 0.5
done
[ "$colours" -ge 20 ] || fail "the installed program drew no molecule ($colours colours)"

finish
