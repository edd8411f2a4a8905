#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The intro in its real window under Xvfb for 20 s, with a key at the end,
# then the credits. From each run (the SDL host's trace) it measures:
# - the intro process's CPU use during the effect, in per cent of one core;
# - what the chip emulator alone needs for the same seconds of sound: a run's
#   chip calls replayed into a fresh chip on this machine, at the run's pace
#   (opl_replay);
# - the interval between frames during the effect, mean and worst.
# The load on a shared machine changes from minute to minute, and memory-bound
# work such as drawing suffers from it more than the chip's arithmetic, so
# each run's replay runs at the same time as the run: a first run, not
# counted, gives the calls, and every counted run has the replay of the run
# before beside it. The ratio printed is the median of the runs' own ratios
# (target: the intro costs at most 1.3 times the chip); frames every 14.27 ms,
# the VGA's 70.086 Hz, never more than 20 ms apart.
#
# Usage: bash bench/hosts/window_cpu.sh [BUILD_DIR [RUNS]]   (build/bench, 3)
# INTRO_OPTIONS in the environment adds options to the intro's command line
# (for example --scaling nearest).
# Needs Xvfb (Debian package xvfb). Sound goes to SDL's dummy driver,
# which takes it at the device's pace like a sound card would.
set -eu

build=${1:-build/bench}
runs=${2:-3}
# Builds from before the entry folder had the program in intro/.
intro=$build/entry/intro
[ -x "$intro" ] || intro=$build/intro/intro
replay=$build/bench/hosts/opl_replay
for program in "$intro" "$replay"; do
  [ -x "$program" ] || { echo "window_cpu.sh: no $program (cmake --build --preset bench)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "window_cpu.sh: Xvfb not found (package xvfb)" >&2; exit 1; }
x_server=$(cd "$(dirname "$0")/../../tests/support" && pwd)/with_x_server.sh

key_at=20
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the intro as run $1 and leaves its figures in $work/run-$1.
window_run() {
  local run=$1 trace=$work/trace-$1
  mkdir -p "$work/dir-$run"
  if ! SDL_AUDIODRIVER=dummy INTRO_SDL_TRACE="$trace" \
      "$x_server" "-screen 0 1024x768x24 -nolisten tcp" \
      "$intro" --seed 1 --key-at "$key_at" --dir "$work/dir-$run" ${INTRO_OPTIONS:-} \
      2>"$work/stderr"; then
    echo "window_cpu.sh: the intro failed:" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  local rate
  rate=$(awk -F'\t' 'NR == 2 { print $5 }' "$trace/window.tsv")
  [ "$rate" -gt 0 ] || { echo "window_cpu.sh: the run had no sound device" >&2; exit 1; }
  # The effect: from its first mode 13h frame until the key.
  { awk -v key_ns="$((key_at * 1000000000))" -F'\t' '
      NR > 1 && $2 == "13h" && $3 < key_ns {
        if (n == 0) { from = $3; wall0 = $4; cpu0 = $5 }
        else { d = $4 - wall; sum += d; if (d > worst) worst = d }
        to = $3; wall = $4; cpu = $5; n++; shown += $6
      }
      END {
        if (n < 2) exit 1
        printf "%.0f %.0f %d %d %.3f %.3f %.3f", from, to, n, shown, sum / (n - 1) / 1e6,
               worst / 1e6, (cpu - cpu0) / (wall - wall0) * 100
      }' "$trace/frames.tsv"
    awk -F'\t' -v rate="$rate" 'NR > 1 { s += $2 + $3; n++; r = $5 }
      END { printf " %d %.1f %d\n", r + 0, s / n / rate * 1000, rate }' "$trace/audio.tsv"
  } >"$work/run-$run"
  awk -F'\t' 'NR == 2 { print $6 }' "$trace/window.tsv" >"$work/drawing"
}

echo "run 0, not counted: the intro in a window under Xvfb, key at ${key_at} s, for its chip calls ..."
window_run 0
for run in $(seq "$runs"); do
  previous=$((run - 1))
  read -r from to _ _ _ _ _ _ _ rate < "$work/run-$previous"
  echo "run $run of $runs, with the replay of run $previous's chip calls beside it ..."
  "$replay" "$work/trace-$previous/opl.tsv" "$rate" "$from" "$to" >"$work/replay-$run" &
  replay_pid=$!
  window_run "$run"
  wait "$replay_pid" || { echo "window_cpu.sh: the replay failed" >&2; exit 1; }
  read -r _ chip_ns _ _ _ samples < "$work/replay-$run"
  read -r from to frames presented mean_ms worst_ms cpu_pct resets depth_ms rate < "$work/run-$run"
  chip_pct=$(awk -v ns="$chip_ns" -v samples="$samples" -v rate="$rate" \
    'BEGIN { printf "%.3f", ns / (samples / rate * 1e9) * 100 }')
  echo "$run $from $to $frames $presented $mean_ms $worst_ms $cpu_pct $chip_pct $resets $depth_ms $rate" \
    >>"$work/results"
  printf '  intro %.2f %%, chip alone %.2f %% (ratio %.2f), frames every %.3f ms (worst %.3f), %d audio resets\n' \
    "$cpu_pct" "$chip_pct" "$(awk -v a="$cpu_pct" -v b="$chip_pct" 'BEGIN { print a / b }')" \
    "$mean_ms" "$worst_ms" "$resets"
done

median=$(awk '{ print $8 / $9 }' "$work/results" | sort -n |
  awk '{ r[NR] = $1 } END { print NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
awk -v drawing="$(cat "$work/drawing")" -v median="$median" '
  {
    if (NR == 1 || $8 < cpu) cpu = $8
    if (NR == 1 || $9 < chip) chip = $9
    if ($7 > worst) worst = $7
    mean += $6; resets += $10; depth += $11; from = $2; to = $3; frames = $4; shown = $5; rate = $12
  }
  END {
    printf "\neffect: %.2f s to %.2f s of machine time, %d frames (%d drawn, the rest unchanged)\n",
           from / 1e9, to / 1e9, frames, shown
    printf "drawing: %s; sound: %d Hz, queue %.1f ms deep after each hand-over, %d resets in all\n",
           drawing, rate, depth / NR, resets
    printf "intro CPU in the effect:          %6.2f %% of one core (least of %d runs)\n", cpu, NR
    printf "chip alone for the same sound:    %6.2f %% of one core (least of %d replays)\n", chip, NR
    printf "ratio intro / chip:               %6.2f   (median of the runs; target: at most 1.3)\n", median
    printf "frame interval: mean %.3f ms (target 14.27), worst %.3f ms (target under 20)\n",
           mean / NR, worst
  }' "$work/results"
