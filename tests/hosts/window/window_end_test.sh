#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Ending the run from outside while the window shows the effect: closing the
# window ends it at once with exit code 0; Ctrl+C in the terminal ends it at
# once with 130 (SDL must not turn it into a window close). "At once": the
# effect, which lasts until a key, is the last thing the window showed, with
# no fade-out and no credits after it.
#
#   window_end_test.sh INTRO X_WINDOW LSAN_SUPPRESSIONS close|interrupt
set -u

intro=$1
x_window=$2
suppressions=$3
case $4 in
  close) expected=0 ;;
  interrupt) expected=130 ;;
  *) echo "window_end_test.sh: unknown way of ending '$4'"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; x_window=$3; how=$4
. "$5"
SDL_AUDIODRIVER=dummy SDL_FRAMEBUFFER_ACCELERATION=0 INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --dir "$work/dir" 2>"$work/window.log" &
pid=$!
if ! wait_for_frame "$work/trace/frames.tsv" "$pid" '$2 == "13h"' >/dev/null; then
  echo "the window never showed the effect" >"$work/window-failure"
  kill -KILL "$pid"
  exit 1
fi
if [ "$how" = close ]; then "$x_window" close "intro: any key ends the effect, close the window to quit"; else kill -INT "$pid"; fi
wait_for_end "$pid" 30
echo $? >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
"$(dirname "$0")/../../support/with_x_server.sh" "-screen 0 1024x768x24 -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$x_window" "$4" "$(dirname "$0")/window_trace.sh"

if [ -s "$work/window-failure" ]; then
  cat "$work/window-failure"
  cat "$work/window.log"
  exit 1
fi
read -r code <"$work/window-exit" || { echo "the window run did not report back"; exit 1; }
if [ "$code" = 124 ]; then
  echo "the run had not ended 30 s after the $4"
  exit 1
fi
if [ "$code" != "$expected" ]; then
  echo "$4 ended the window run with exit code $code, not $expected:"
  cat "$work/window.log"
  exit 1
fi
last=$(awk -F'\t' 'END { print $2 }' "$work/trace/frames.tsv")
if [ "$last" != 13h ]; then
  echo "after the $4 the run went on to the credits: its last frame was in $last mode"
  exit 1
fi
echo "$4 during the effect: exit code $code, the effect the last thing shown"
