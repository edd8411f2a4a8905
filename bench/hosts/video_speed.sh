#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole intro headless on the virtual clock with a key at 20 s, recorded
# as a lossless .mkv and as an .mp4, beside the plain run: wall time, CPU and
# speed against real time, and what each recording costs over the plain run.
# Usage: bash bench/hosts/video_speed.sh [path/to/intro]
set -eu
intro=${1:-build/bench/entry/intro}
[ -x "$intro" ] || { echo "video_speed.sh: no intro at $intro (build the bench preset)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TIMEFORMAT='%R %U %S'
plain_wall=""

measure() {
  local label=$1
  shift
  { time "$intro" --headless --seed 1 --key-at 20 --dir "$out" "$@" >/dev/null 2>"$out/stderr"; } \
    2>"$out/times" || { cat "$out/stderr" >&2; exit 1; }
  local machine wall user sys
  machine=$(grep -o 'after [0-9.]* s of machine time' "$out/stderr" | awk '{print $2}')
  read -r wall user sys <"$out/times"
  [ -n "$plain_wall" ] || plain_wall=$wall
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$machine" -v p="$plain_wall" 'BEGIN {
    printf "%-12s wall %6.2f s, cpu %6.2f s, %6.1f x real time (%.1f s of machine time), %5.2f x the plain run'"'"'s wall time\n",
           l, w, u + s, m / w, m, w / p }'
}

measure "plain"
measure ".mkv" --record "$out/run.mkv"
measure ".mp4" --record "$out/run.mp4"
ls -l "$out"/run.mkv "$out"/run.mp4 | awk '{printf "%-12s %6.1f MB\n", $NF, $5 / 1e6}' | sed "s|$out/||"
echo "targets: .mkv at least 10 x real time, .mp4 at least 5 x"
