#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# `sh intro.sh` started from another directory: the intro's relative paths
# (--dir, --record) are the caller's, and nothing lands in the checkout.
# INTRO_PROGRAM stands in for the script's set-up and build.
#
#   start_from_caller_test.sh INTRO_SH INTRO
set -u
script=$1
intro=$2
checkout=$(cd "$(dirname "$script")" && pwd)
caller=$(mktemp -d)
trap 'rm -rf "$caller"' EXIT

if [ -e "$checkout/out" ] || [ -e "$checkout/dos" ]; then
  echo "the checkout has an out or dos of its own: this test could not tell where files go"
  exit 1
fi
mkdir "$caller/dos"
cd "$caller"
INTRO_PROGRAM=$intro sh "$script" --headless --seed 1 --key-at 3 --dir dos --record out \
  2>"$caller/run.log"
code=$?
if [ "$code" -ne 0 ]; then
  echo "the run ended with exit code $code:"
  cat "$caller/run.log"
  exit 1
fi
for file in out/audio.wav out/frame-000000.png out/frames.tsv out/screen.txt; do
  [ -s "$caller/$file" ] || { echo "the run did not write $file in the caller's directory"; exit 1; }
done
if [ -e "$checkout/out" ]; then
  echo "the run wrote into the checkout ($checkout/out)"
  rm -rf "$checkout/out"
  exit 1
fi
echo "the recording went to the caller's directory: $(ls out | wc -l) files"
