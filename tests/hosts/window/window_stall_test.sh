#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The display server stops three times for 150 ms while the music plays (as
# it does while screenshots are taken): the machine, on a thread of its own,
# keeps its time and its sound, and the sound stays close behind it. The
# sound is what SDL's disk driver took from the device's queue at the
# device's pace; the queue running dry would show as silence in the music,
# which has no rest of even 2 ms, and as a reset in the host's trace.
#
#   window_stall_test.sh INTRO LSAN_SUPPRESSIONS
set -u
intro=$1
. "$(dirname "$0")/window_trace.sh"
export LSAN_OPTIONS="suppressions=$2${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && { kill -CONT "$xvfb"; kill "$xvfb"; wait "$xvfb"; } 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "needs Xvfb (Debian package xvfb)"; exit 1; }
# A server of its own, so that it is the one stopped.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }

# The stalls are to be the display's alone: other programs keeping the CPUs
# busy would starve the run's sound (and SDL's disk driver, which takes the
# sound at the pace of its own sleeps) and pass for one. Where the system
# allows it, the run is given a real-time priority above them.
realtime=""
if chrt -f 10 true 2>/dev/null; then realtime="chrt -f 10"; fi
# shellcheck disable=SC2086
DISPLAY=:$(cat "$work/display") SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  SDL_FRAMEBUFFER_ACCELERATION=0 INTRO_SDL_TRACE="$work/trace" \
  $realtime "$intro" --seed 1 --key-at 7 --dir "$work" 2>"$work/window.log" &
intro_pid=$!
# The effect and its music start at 2.8 s. Each stall comes once the window
# has drawn again after the one before.
shown=$(wait_for_frame "$work/trace/frames.tsv" "$intro_pid" '$2 == "13h"') ||
  { echo "the window never showed the effect:"; cat "$work/window.log"; exit 1; }
stalls_from_ns=$(echo "$shown" | cut -f3)
for _ in 1 2 3; do
  kill -STOP "$xvfb"
  sleep 0.15
  kill -CONT "$xvfb"
  shown=$(wait_for_frame "$work/trace/frames.tsv" "$intro_pid" "\$1 > ${shown%%$'\t'*}") ||
    { echo "the window did not draw again after a stall:"; cat "$work/window.log"; exit 1; }
done
wait_for_end "$intro_pid"
code=$?
[ "$code" = 0 ] || { echo "the window run ended with $code:"; cat "$work/window.log"; exit 1; }

rate=$(awk -F'\t' 'NR == 2 { print $5 }' "$work/trace/window.tsv")
[ "${rate:-0}" -gt 0 ] || { echo "the run had no sound device"; exit 1; }
# The longest silence between the first and the last sound, in stereo frames,
# and the frames where the sound began and where that silence began.
read -r longest first_frame gap_frame < <(od -An -v -td2 -w4 "$work/sound.raw" | awk '
  $1 != 0 || $2 != 0 {
    if (!heard) first = NR
    if (heard && run > longest) { longest = run; at = NR - run }
    heard = 1; run = 0; next
  }
  heard { run++ }
  END { print longest + 0, first + 0, at + 0 }')
gap_ms=$(awk -v frames="$longest" -v rate="$rate" 'BEGIN { printf "%.1f", frames / rate * 1000 }')
if [ "$longest" -ge $((rate * 2 / 1000)) ]; then
  after_s=$(awk -v at="$gap_frame" -v first="$first_frame" -v rate="$rate" \
    'BEGIN { printf "%.2f", (at - first) / rate }')
  echo "the sound has a gap of $gap_ms ms, $after_s s after the music began" \
    "(the stalls from $((stalls_from_ns / 1000000)) ms of machine time, the music at about 2800)"
  exit 1
fi
# From the first stall on, every hand-over found the queue neither dry nor
# past its bound of 60 ms, and the sound was never more than that behind the
# machine. (Before it the pacer may still be learning the disk driver's pace,
# which SDL keeps with whole-millisecond sleeps between blocks of 21.3 ms:
# some per cent off real time on a machine whose sleeps run long, so the queue
# can be started again once while the pacer settles on it.)
read -r resets deepest_ms < <(awk -F'\t' -v rate="$rate" -v from="$stalls_from_ns" '
  NR > 1 && $1 < from { before = $5 }
  NR > 1 && $1 >= from { resets = $5 - before; depth = ($2 + $3) / rate * 1000; if (depth > deepest) deepest = depth }
  END { printf "%d %.1f\n", resets, deepest }' "$work/trace/audio.tsv")
if [ "$resets" != 0 ]; then
  echo "the sound's queue was reset $resets times during the stalls"; exit 1
fi
echo "three stalls of the display: no gap (longest silence $gap_ms ms), queue at most $deepest_ms ms"
