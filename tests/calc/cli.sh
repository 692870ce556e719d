#!/bin/sh
# Calculations on the command line: --convert with --optimise prints the energy as xtb computes
# it, writes the optimised molecule (and with --frequencies the vibrations), refuses what cannot
# be computed, and a run stopped by SIGINT or SIGTERM leaves no process, no folder and no output.
# Usage: cli.sh <path of korvane>
set -u

exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME=$work/home
XDG_CONFIG_HOME=$work/home/.config
TMPDIR=$work/tmp
export HOME XDG_CONFIG_HOME TMPDIR
mkdir -p "$HOME" "$TMPDIR"

if ! command -v xtb >/dev/null 2>&1; then
    echo "xtb is not installed; skipped"
    exit 0
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

run() {
    timeout 120 "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

cat >"$work/water.xyz" <<'XYZ'
3
water
O 0.0 0.0 0.1
H 0.0 0.77 -0.45
H 0.0 -0.77 -0.45
XYZ

# The energy line, and the same energy as xtb run by hand.
run "$exe" --convert "$work/water.xyz" "$work/opt.xyz" --optimise gfn2 --solvent water
[ "$status" -eq 0 ] || fail "optimising water: status $status: $err"
line=$(echo "$out" | grep '^E = ')
echo "$line" | grep -Eq '^E = -[0-9]+\.[0-9]{10} Eh$' || fail "energy line: '$line'"
[ -s "$work/opt.xyz" ] || fail "no optimised geometry written"
mkdir -p "$work/plain" && cp "$work/water.xyz" "$work/plain/in.xyz"
(cd "$work/plain" && xtb in.xyz --opt --alpb water >out.txt 2>err.txt)
plain=$(grep 'TOTAL ENERGY' "$work/plain/out.txt" | tail -n 1 | awk '{print $4}')
mine=$(echo "$line" | awk '{print $3}')
awk -v a="$mine" -v b="$plain" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 1e-5) }' ||
    fail "energy $mine differs from xtb's $plain"
[ -z "$(ls -A "$TMPDIR")" ] || fail "a folder was left in TMPDIR: $(ls "$TMPDIR")"

# Vibrations into Chemical JSON.
run "$exe" --convert "$work/water.xyz" "$work/water.cjson" --optimise --frequencies
[ "$status" -eq 0 ] || fail "frequencies: status $status: $err"
for key in '"vibrations"' '"frequencies"' '"intensities"' '"modes"'; do
    grep -q "$key" "$work/water.cjson" || fail "Chemical JSON without $key"
done

# What cannot be computed is refused, and nothing is written.
run "$exe" --convert "$work/water.xyz" "$work/odd.xyz" --optimise --charge 1 --multiplicity 1
[ "$status" -eq 1 ] || fail "odd electrons in a singlet: status $status"
echo "$err" | grep -q "cannot have multiplicity 1" || fail "odd electrons: '$err'"
[ ! -e "$work/odd.xyz" ] || fail "an output was written for a failed calculation"
run "$exe" --convert "$work/water.xyz" "$work/x.xyz" --frequencies
[ "$status" -eq 2 ] || fail "--frequencies without --optimise: status $status"
run "$exe" --convert "$work/water.xyz" "$work/x.xyz" --optimise --solvent syrup
[ "$status" -eq 1 ] || fail "unknown solvent: status $status"
echo "$err" | grep -q "syrup" || fail "unknown solvent: xtb's words missing: '$err'"

# A long run stopped by a signal.
run "$exe" --convert "smiles:CCCCCCCCCCCCCCCCCCCCCCCC" "$work/chain.xyz"
[ "$status" -eq 0 ] || fail "building the chain: $err"
for signal in INT TERM; do
    rm -f "$work/stopped.xyz"
    "$exe" --convert "$work/chain.xyz" "$work/stopped.xyz" --optimise --frequencies \
        >"$work/out" 2>"$work/err" &
    pid=$!
    child=
    for _ in $(seq 200); do
        child=$(pgrep -P "$pid" xtb)
        [ -n "$child" ] && break
        sleep 0.05
    done
    [ -n "$child" ] || fail "$signal: xtb never started"
    sleep 0.3
    start=$(date +%s%N)
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    took=$((($(date +%s%N) - start) / 1000000))
    case $signal in INT) want=130 ;; TERM) want=143 ;; esac
    [ "$status" -eq "$want" ] || fail "$signal: status $status, not $want: $(cat "$work/err")"
    [ "$took" -lt 2000 ] || fail "$signal: took $took ms"
    [ ! -e "$work/stopped.xyz" ] || fail "$signal: an output was written"
    [ -z "$child" ] || ! kill -0 "$child" 2>/dev/null || fail "$signal: xtb $child still runs"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$signal: a folder was left: $(ls "$TMPDIR")"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
