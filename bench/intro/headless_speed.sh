#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole intro headless on the virtual clock with a key at 20 s: wall time
# and CPU, without recording and with frames and audio recorded.
# Usage: bash bench/intro/headless_speed.sh [path/to/intro]
set -eu
intro=${1:-build/bench/entry/intro}
[ -x "$intro" ] || { echo "headless_speed.sh: no intro at $intro (build the bench preset)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TIMEFORMAT='%R %U %S'

measure() {
  local label=$1
  shift
  { time "$intro" --headless --seed 1 --key-at 20 --dir "$out" "$@" >/dev/null 2>"$out/stderr"; } \
    2>"$out/times" || { cat "$out/stderr" >&2; exit 1; }
  local machine
  machine=$(grep -o 'after [0-9.]* s of machine time' "$out/stderr" | awk '{print $2}')
  read -r wall user sys <"$out/times"
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$machine" 'BEGIN {
    printf "%-18s wall %6.2f s, cpu %6.2f s, %6.1f x real time (%.1f s of machine time)\n",
           l, w, u + s, m / w, m }'
}

measure "without recording"
measure "recording" --record "$out/recording"
echo "targets: at least 50 x real time without recording, at least 5 x with frames and audio"
