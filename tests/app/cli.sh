#!/bin/sh
# Command-line behaviour of the korvane executable: switches, and start-up failures caused by
# the configuration file. Usage: cli.sh <path of korvane> <the project's version>
set -u

exe=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Never touch the real user's settings.
HOME=$work/home
XDG_CONFIG_HOME=$work/home/.config
XDG_DATA_HOME=$work/home/.local/share
export HOME XDG_CONFIG_HOME XDG_DATA_HOME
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

# Runs the program as run() does, without a display.
run_headless() {
    run env -u DISPLAY -u WAYLAND_DISPLAY "$@"
}

# ---- version, both spellings, with and without a display: exactly one line on standard
# error, nothing on standard output, status 0, no window ----
for runner in run run_headless; do
    for switch in -v --version; do
        $runner "$exe" "$switch"
        [ "$status" -eq 0 ] || fail "$runner $switch: status $status"
        [ -z "$out" ] || fail "$runner $switch: stdout '$out'"
        [ "$err" = "Korvane $version" ] || fail "$runner $switch printed '$err'"
    done
done
# Version wins over a file name and over the window.
run_headless "$exe" --version somefile.kv
[ "$status" -eq 0 ] && [ "$err" = "Korvane $version" ] || fail "version with a file: $status '$err'"

# ---- help: usage listing every option and the optional, repeatable input file, on standard
# output with status 0 (so it can be paged); the same text with and without a display ----
run "$exe" --help
usage_with_display=$out
for runner in run run_headless; do
    for switch in -h --help; do
        $runner "$exe" "$switch"
        [ "$status" -eq 0 ] || fail "$runner $switch: status $status"
        [ -z "$err" ] || fail "$runner $switch: stderr '$err'"
        [ "$out" = "$usage_with_display" ] || fail "$runner $switch: usage differs: $out"
        for word in "Usage: korvane " "-h, --help" "Print usage." "-v, --version" "Print version." \
            "[input file...]" "--convert INPUT OUTPUT" "--charge N" "--multiplicity M" \
            "--keywords TEXT" "--clean"; do
            case "$out" in
            *"$word"*) ;;
            *) fail "$runner $switch usage lacks '$word': $out" ;;
            esac
        done
    done
done
# Every option line of the usage has a description after a tab.
printf '%s\n' "$usage_with_display" | grep '^  -' | grep -qv "$(printf '\t')." &&
    fail "an option without a description: $usage_with_display"

# ---- a command line that cannot be used: the reason and the usage on standard error, non-zero
# status, no window, with or without a display ----
for args in "--no-such-switch" "-x" "-vx" "--convert onlyone.kv" "--charge 1" "--clean" \
    "--convert a.kv b.mol --charge many" "--convert a.kv b.mol --multiplicity" \
    "--help=yes" "-h --convert"; do
    for runner in run run_headless; do
        # shellcheck disable=SC2086
        $runner "$exe" $args
        failed_cleanly || fail "$runner '$args': status $status"
        [ -z "$out" ] || fail "$runner '$args': stdout '$out'"
        case "$err" in
        *"Usage: korvane "*) ;;
        *) fail "$runner '$args': no usage: '$err'" ;;
        esac
        case "$(printf '%s\n' "$err" | head -n1)" in
        "Usage:"*) fail "$runner '$args': no reason given" ;;
        esac
    done
done
run_headless "$exe" --no-such-switch
[ "$(printf '%s\n' "$err" | head -n1)" = "Unknown long option 'no-such-switch'" ] ||
    fail "unknown switch: '$err'"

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
