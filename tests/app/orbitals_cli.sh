#!/bin/sh
# Orbitals on the command line: --convert with --orbital and --grid reaches the converter from the
# program itself and writes the asked orbital or density as a cube file; a bad request writes
# nothing. Usage: orbitals_cli.sh <path of korvane> <source directory>
set -u

exe=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME=$work/home
XDG_CONFIG_HOME=$work/home/.config
export HOME XDG_CONFIG_HOME
mkdir -p "$XDG_CONFIG_HOME"
fchk=$source/tests/fixtures/qc-outputs/fchk16/water_mp2.fchk

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The grid asked for decides the number of points: a finer grid has more of them.
for grid in coarse fine; do
    env -u DISPLAY "$exe" --convert "$fchk" "$work/$grid.cube" --orbital homo --grid "$grid" \
        >"$work/out" 2>"$work/err" || fail "$grid grid: $(cat "$work/err")"
    sed -n 2p "$work/$grid.cube" | grep -q "HOMO" || fail "$grid grid: the cube is not the HOMO"
done
coarse=$(sed -n 4p "$work/coarse.cube" | awk '{print $1}')
fine=$(sed -n 4p "$work/fine.cube" | awk '{print $1}')
[ "${coarse:-0}" -lt "${fine:-0}" ] || fail "the fine grid has $fine points a side, the coarse $coarse"

env -u DISPLAY "$exe" --convert "$fchk" "$work/density.cube" --orbital density --grid coarse \
    >"$work/out" 2>"$work/err" || fail "density: $(cat "$work/err")"
[ -s "$work/density.cube" ] || fail "no density cube"

# An orbital the file does not have: a message, no file.
if env -u DISPLAY "$exe" --convert "$fchk" "$work/none.cube" --orbital 9999 >"$work/out" 2>"$work/err"; then
    fail "orbital 9999 was accepted"
fi
[ -s "$work/err" ] || fail "orbital 9999 gave no message"
[ ! -e "$work/none.cube" ] || fail "orbital 9999 left a file"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
