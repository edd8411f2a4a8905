#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Two builds of the intro in their windows at the same time, each under an
# Xvfb of its own, in pairs: both meet the same load on a shared machine at
# the same moment, so the difference within a pair is steadier than figures
# taken one after the other (window_cpu_vs.sh). Prints each pair's CPU in the
# effect, in per cent of one core, and the mean difference.
#
# Usage: bash bench/hosts/window_cpu_pairs.sh OLD_BUILD_DIR NEW_BUILD_DIR [PAIRS]   (5)
# OLD_OPTIONS and NEW_OPTIONS in the environment add options to each build's
# command line (for example NEW_OPTIONS="--scaling nearest").
set -eu

old=$1
new=$2
pairs=${3:-5}
key_at=20
# The program of a build; builds from before the entry folder had it in intro/.
program_of() {
  if [ -x "$1/entry/intro" ]; then echo "$1/entry/intro"; else echo "$1/intro/intro"; fi
}
for build in "$old" "$new"; do
  [ -x "$(program_of "$build")" ] || { echo "window_cpu_pairs.sh: no $build/entry/intro" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "window_cpu_pairs.sh: Xvfb not found (package xvfb)" >&2; exit 1; }
x_server=$(cd "$(dirname "$0")/../../tests/support" && pwd)/with_x_server.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs build $1 with options $3 as run $2; leaves its CPU in the effect in $work/cpu-$2.
window_run() {
  local build=$1 run=$2 options=$3
  mkdir -p "$work/dir-$run"
  if ! SDL_AUDIODRIVER=dummy INTRO_SDL_TRACE="$work/trace-$run" \
      "$x_server" "-screen 0 1024x768x24 -nolisten tcp" \
      "$(program_of "$build")" --seed 1 --key-at "$key_at" --dir "$work/dir-$run" $options \
      2>"$work/stderr-$run"; then
    echo "window_cpu_pairs.sh: $(program_of "$build") failed:" >&2
    cat "$work/stderr-$run" >&2
    return 1
  fi
  # From the effect's first mode 13h frame until the key.
  awk -v key_ns="$((key_at * 1000000000))" -F'\t' '
    NR > 1 && $2 == "13h" && $3 < key_ns { if (n++ == 0) { wall0 = $4; cpu0 = $5 } wall = $4; cpu = $5 }
    END { if (n < 2) exit 1; printf "%.3f\n", (cpu - cpu0) / (wall - wall0) * 100 }' \
    "$work/trace-$run/frames.tsv" >"$work/cpu-$run"
}

# The second run of a pair starts a second later; the builds take turns to go
# first.
for pair in $(seq "$pairs"); do
  if [ $((pair % 2)) = 1 ]; then
    window_run "$old" "old-$pair" "${OLD_OPTIONS:-}" &
    sleep 1
    window_run "$new" "new-$pair" "${NEW_OPTIONS:-}" &
  else
    window_run "$new" "new-$pair" "${NEW_OPTIONS:-}" &
    sleep 1
    window_run "$old" "old-$pair" "${OLD_OPTIONS:-}" &
  fi
  wait "$!" && wait || exit 1
  echo "pair $pair of $pairs: old $(cat "$work/cpu-old-$pair") %, new $(cat "$work/cpu-new-$pair") %"
  paste "$work/cpu-old-$pair" "$work/cpu-new-$pair" >>"$work/pairs"
done
awk '{ old += $1; new += $2; d = $2 - $1; diff += d; square += d * d }
  END {
    n = NR; mean = diff / n
    spread = n > 1 ? sqrt((square - n * mean * mean) / (n - 1)) : 0
    printf "\nintro CPU in the effect, mean of %d pairs: old %.2f %%, new %.2f %% of one core\n", n, old / n, new / n
    printf "new less old: %+.2f points (standard deviation of a pair %.2f)\n", mean, spread
  }' "$work/pairs"
