#!/bin/sh
# Command-line behaviour of the korvane executable: switches, and start-up failures caused by
# the configuration file. Usage: cli.sh <path of korvane>
set -u

exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Never touch the real user's settings.
HOME=$work/home
XDG_CONFIG_HOME=$work/home/.config
export HOME XDG_CONFIG_HOME
mkdir -p "$HOME"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# True when the last run ended normally with a non-zero status (no time-out, no signal).
failed_cleanly() {
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && { [ "$status" -le 128 ] || [ "$status" -ge 192 ]; }
}

# Runs the program with a time limit; sets out, err and status.
run() {
    timeout 60 "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

# A copy of the program in its own directory, with the given config text ("-" for none).
prepare() {
    dir=$work/$1
    mkdir -p "$dir"
    cp "$exe" "$dir/korvane"
    if [ "$2" != "-" ]; then
        printf '%s\n' "$2" >"$dir/config"
    fi
}

# ---- version, both spellings: exactly one line, no window, the program ends ----
for switch in -v --version; do
    run "$exe" "$switch"
    [ "$status" -ne 124 ] || fail "$switch did not end"
    both=$(cat "$work/out" "$work/err")
    [ "$both" = "Korvane 2.0.0" ] || fail "$switch printed '$both'"
done

# ---- help: usage with both switches and the optional, repeatable input file ----
for switch in -h --help; do
    run "$exe" "$switch"
    [ "$status" -ne 124 ] || fail "$switch did not end"
    both=$(cat "$work/out" "$work/err")
    for word in "-h" "--help" "Print usage." "-v" "--version" "Print version." "[input file...]"; do
        case "$both" in
        *"$word"*) ;;
        *) fail "$switch usage lacks '$word': $both" ;;
        esac
    done
done

# ---- an unknown switch stops start-up with the usage ----
run "$exe" --no-such-switch
failed_cleanly || fail "unknown switch: status $status"

# ---- no configuration file beside the program ----
prepare noconfig -
run "$dir/korvane"
failed_cleanly || fail "missing config: status $status"
[ "$err" = "Cannot open config file" ] || fail "missing config: stderr '$err'"

# ---- a duplicate element: its message on standard output, non-zero status ----
prepare duplicate "Element H 1.20 0xFFFFFF 1 1.008
Element h 1.20 0xFFFFFF 1 1.008
Element C 1.70 0x909090 4 12.011"
run "$dir/korvane"
failed_cleanly || fail "duplicate element: status $status"
[ "$out" = "Element is already present: Element h 1.20 0xFFFFFF 1 1.008" ] ||
    fail "duplicate element: stdout '$out'"

# ---- a duplicate bond likewise ----
prepare duplicatebond "Element C 1.70 0x909090 4 12.011
Element H 1.20 0xFFFFFF 1 1.008
Bond 1 C H 1.09
Bond 1 H C 1.10"
run "$dir/korvane"
failed_cleanly || fail "duplicate bond: status $status"
[ "$out" = "Bond is already present: Bond 1 H C 1.10" ] || fail "duplicate bond: stdout '$out'"

# ---- a line the reader cannot use: quoted on standard error, non-zero status, no crash ----
for line in "Element C 1.70" "Element N wide 0x3050F8 4 14.007" "Bond 4 C C 1.2" "Bond 1 C Xx 1.2"; do
    prepare badline "Element C 1.70 0x909090 4 12.011
$line"
    run "$dir/korvane"
    failed_cleanly || fail "bad line '$line': status $status"
    case "$err" in
    *"$line"*) ;;
    *) fail "bad line '$line': stderr '$err'" ;;
    esac
done

# ---- a file without any element ----
prepare noelement "# nothing but a comment"
run "$dir/korvane"
failed_cleanly || fail "no element: status $status"
[ -n "$err" ] || fail "no element: nothing on stderr"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
