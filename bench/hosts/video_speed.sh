#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole intro headless on the virtual clock with a key at 20 s, recorded
# as a lossless .mkv and as an .mp4, beside the plain run, side by side: wall
# time, CPU, speed against real time, peak memory, what each recording costs
# over the plain run, and the file's size. The machine's load goes with the
# figures: the encoders use every core they get.
# Usage: bash bench/hosts/video_speed.sh [path/to/intro]
set -eu
intro=${1:-build/bench/entry/intro}
[ -x "$intro" ] || { echo "video_speed.sh: no intro at $intro (build the bench preset)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
plain_wall=""

# Runs the intro and prints its wall time, CPU time and peak resident memory.
run_measured() {
  python3 - "$out/stderr" "$@" <<'PY'
import resource, subprocess, sys, time
with open(sys.argv[1], "w") as err:
    start = time.monotonic()
    code = subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=err).returncode
    wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss / 1024:.0f}")
sys.exit(code)
PY
}

measure() {
  local label=$1 file=$2
  shift 2
  local figures
  figures=$(run_measured "$intro" --headless --seed 1 --key-at 20 --dir "$out" "$@") ||
    { cat "$out/stderr" >&2; exit 1; }
  local machine size=0
  machine=$(grep -o 'after [0-9.]* s of machine time' "$out/stderr" | awk '{print $2}')
  [ -z "$file" ] || size=$(stat -c %s "$file")
  read -r wall cpu peak <<<"$figures"
  [ -n "$plain_wall" ] || plain_wall=$wall
  awk -v l="$label" -v w="$wall" -v c="$cpu" -v p="$peak" -v m="$machine" -v pw="$plain_wall" \
    -v z="$size" 'BEGIN {
    printf "%-6s %4.1f s of machine time  wall %6.2f s  cpu %6.2f s  %6.1f x real time  peak %5d MB  %6.2f x the plain wall  %s\n",
           l, m, w, c, m / w, p, w / pw, (z > 0 ? sprintf("%.1f MB", z / 1e6) : "") }'
}

echo "load (1 min) before: $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"
measure "plain" ""
measure ".mkv" "$out/run.mkv" --record "$out/run.mkv"
measure ".mp4" "$out/run.mp4" --record "$out/run.mp4"
echo "load (1 min) after: $(cut -d' ' -f1 /proc/loadavg)"
echo "targets: .mkv at least 10 x real time and at most 200 MB peak; .mp4 at least 5 x real time and at most 12 MB"
