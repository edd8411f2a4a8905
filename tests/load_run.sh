#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole test suite under load: stress-ng keeps every CPU busy beside it,
# and the suite runs RUNS times in a row, each run's result on a line of its
# own, so that a test that depends on how fast the machine is shows itself.
#
#   sh tests/load_run.sh [-n RUNS] [-j JOBS] [-p PRESET] [-R REGEX]
#
# RUNS: 3 by default; JOBS: ctest's parallel jobs, LOAD_RUN_JOBS or the number
# of CPUs; PRESET: the configured test preset, sanitize by default; REGEX:
# only the tests it matches. Each run's log is kept in build/load-run/. Exits
# 0 only when every run passed. Needs stress-ng (Debian package stress-ng).
set -eu
checkout=$(cd "$(dirname "$0")/.." && pwd)
runs=3
jobs=${LOAD_RUN_JOBS:-$(nproc)}
preset=sanitize
regex=""
while getopts n:j:p:R: option; do
  case $option in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    p) preset=$OPTARG ;;
    R) regex=$OPTARG ;;
    *) echo "usage: sh tests/load_run.sh [-n RUNS] [-j JOBS] [-p PRESET] [-R REGEX]" >&2; exit 2 ;;
  esac
done
command -v stress-ng >/dev/null ||
  { echo "load_run.sh: needs stress-ng (Debian package stress-ng)" >&2; exit 1; }
[ -d "$checkout/build/$preset" ] ||
  { echo "load_run.sh: build/$preset is not built (cmake --preset $preset)" >&2; exit 1; }

logs="$checkout/build/load-run"
mkdir -p "$logs"
cpus=$(nproc)
stress-ng --cpu "$cpus" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT INT TERM
echo "load_run.sh: $runs runs of the $preset tests at -j $jobs beside stress-ng --cpu $cpus"

failed_runs=0
run=1
while [ "$run" -le "$runs" ]; do
  log="$logs/run-$run.log"
  started=$(date +%s)
  status=0
  (cd "$checkout" && ctest --preset "$preset" -j "$jobs" ${regex:+-R "$regex"}) >"$log" 2>&1 ||
    status=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (ctest exit code $status)")
  echo "run $run: $summary, $(($(date +%s) - started)) s (log: $log)"
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true
  fi
  run=$((run + 1))
done
echo "load_run.sh: $((runs - failed_runs)) of $runs runs passed"
[ "$failed_runs" -eq 0 ]
