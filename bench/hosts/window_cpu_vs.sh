#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Two builds of the intro side by side in its window: window_cpu.sh for one,
# then for the other, in turn, so that both meet the same load on a shared
# machine. Prints each round's figures and, at the end, each build's least
# CPU in the effect.
#
# Usage: bash bench/hosts/window_cpu_vs.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]   (3)
set -eu

old=$1
new=$2
rounds=${3:-3}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq "$rounds"); do
  for side in old new; do
    build=$old
    [ "$side" = new ] && build=$new
    echo "round $round of $rounds, $side build ($build) ..."
    bash "$here/window_cpu.sh" "$build" 1 >"$work/$side-$round"
    grep -E '^(intro CPU|frame interval)' "$work/$side-$round" | sed 's/^/  /'
    awk '/^intro CPU/ { print $6 }' "$work/$side-$round" >>"$work/$side"
  done
done
echo
for side in old new; do
  printf '%s build: intro CPU in the effect %s %% of one core (least of %d rounds)\n' "$side" \
    "$(sort -n "$work/$side" | head -1)" "$rounds"
done
