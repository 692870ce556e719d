#!/bin/sh
# The Debian package made by CPack holds the installed tree, depends on the libraries the program
# links (worked out by dpkg-shlibdeps) and on a Vulkan driver, and its program runs.
# Usage: package.sh <build directory> <version>
set -u

build=$1
version_expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Packaged in a directory of its own, so the build directory is left as it was.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack failed"
    exit 1
fi
set -- "$work"/out/korvane_*.deb
deb=$1
[ -f "$deb" ] || {
    echo "FAIL: no package: $(ls "$work/out")"
    exit 1
}

dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I failed"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = "korvane" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version_expected" ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for library in libwxgtk3.2 libvulkan1 libgtk-3-0 libc6 libstdc++6; do
    case "$depends" in
    *"$library"*) ;;
    *) fail "Depends lacks $library: $depends" ;;
    esac
done
case "$depends" in
*"mesa-vulkan-drivers | vulkan-icd"*) ;;
*) fail "Depends lacks a Vulkan driver: $depends" ;;
esac

dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c failed"
grep -q ' \./usr/bin/korvane -> \.\./lib/korvane/korvane$' "$work/contents" ||
    fail "no link usr/bin/korvane"
for f in usr/lib/korvane/korvane usr/lib/korvane/config usr/lib/korvane/shaders/sphere.vert.spv \
    usr/lib/korvane/selected.bmp usr/share/applications/org.korvane.Korvane.desktop \
    usr/share/mime/packages/org.korvane.Korvane.xml \
    usr/share/metainfo/org.korvane.Korvane.metainfo.xml usr/share/man/man1/korvane.1.gz \
    usr/share/icons/hicolor/48x48/apps/org.korvane.Korvane.png usr/share/doc/korvane/copyright; do
    grep -q " \./$f\$" "$work/contents" || fail "the package lacks $f"
done

# The packaged program itself runs.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
version=$(env -u DISPLAY "$work/root/usr/bin/korvane" --version 2>&1)
[ "$version" = "Korvane $version_expected" ] || fail "packaged program printed '$version'"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
