#!/usr/bin/env bash
# Time from a mouse-wheel step over a program's window until what the window shows changes: the
# median of three, in seconds. Runs on the display given (an Xvfb of its own is best).
#   bench/wheel_latency.sh NAME COMMAND [ARGS...]
# with DISPLAY set; NAME labels the output line. The program is started with its arguments, its
# window waited for (up to 120 s), sized WINDOW_WIDTH x WINDOW_HEIGHT (1200 x 800 unless set), given
# time to settle, and ended afterwards.
# A structure of many atoms for it: bench/wheel_latency.sh --tile IN.pdb TIMES OUT.pdb writes IN
# repeated TIMES times side by side (chains renamed, serial numbers renewed).
set -euo pipefail

if [ "${1:-}" = "--tile" ]; then
  in=$2 times=$3 out=$4
  awk -v times="$times" '
    /^(ATOM  |HETATM)/ { lines[n++] = $0; x = substr($0, 31, 8) + 0;
                         if (n == 1 || x < lo) lo = x; if (n == 1 || x > hi) hi = x }
    END {
      chains = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; serial = 0; shift = hi - lo + 10
      for (t = 0; t < times; t++)
        for (i = 0; i < n; i++) {
          l = lines[i]; serial++
          printf "%s%5d%s%s%s%8.3f%s\n", substr(l, 1, 6), serial % 100000, substr(l, 12, 10),
                 substr(chains, t % 26 + 1, 1), substr(l, 23, 8),
                 substr(l, 31, 8) + t * shift, substr(l, 39)
        }
      print "END"
    }' "$in" > "$out"
  exit 0
fi

name=$1
shift
"$@" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# The program's largest window is its main one (tool windows are smaller).
largest() {
  local best= area=0 w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null || echo WIDTH=0 HEIGHT=0)"
    if [ $((WIDTH * HEIGHT)) -gt "$area" ]; then area=$((WIDTH * HEIGHT)); best=$w; fi
  done
  echo "$best"
}
window=
for _ in $(seq 1 240); do
  window=$(largest)
  [ -n "$window" ] && break
  sleep 0.5
done
sleep 3
window=$(largest)
if [ -z "$window" ]; then
  echo "$name: no window appeared" >&2
  exit 1
fi

# The same size for every program measured.
xdotool windowsize "$window" "${WINDOW_WIDTH:-1200}" "${WINDOW_HEIGHT:-800}" 2>/dev/null || true

shot() { import -window "$window" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

# Settled: the same picture twice, two seconds apart.
previous=
for _ in $(seq 1 60); do
  sleep 2
  current=$(shot)
  [ "$current" = "$previous" ] && break
  previous=$current
done

eval "$(xdotool getwindowgeometry --shell "$window")"
# A real pointer over the middle of the window: toolkits ignore sent events.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5

times=()
for run in 1 2 3; do
  before=$(shot)
  start=$(date +%s.%N)
  # One way, back, and the first way again, so that the picture changes each time even when a
  # fitted view starts at the zoom-out bound.
  if [ "$run" -eq 2 ]; then button=4; else button=5; fi
  xdotool click "$button"
  for _ in $(seq 1 600); do
    [ "$(shot)" != "$before" ] && break
  done
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc -l)")
  sleep 2
done
median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
printf '%s: wheel zoom shown after %.2f s (runs: %s)\n' "$name" "$median" "${times[*]}"
