#!/bin/bash
# Ending the run from outside while the window shows the effect: closing the
# window ends it at once with exit code 0; Ctrl+C in the terminal ends it at
# once with 130 (SDL must not turn it into a window close).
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
SDL_AUDIODRIVER=dummy SDL_FRAMEBUFFER_ACCELERATION=0 INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --dir "$work/dir" 2>"$work/window.log" &
pid=$!
sleep 3
if [ "$how" = close ]; then "$x_window" close "intro: any key ends the effect, close the window to quit"; else kill -INT "$pid"; fi
sent=$(date +%s%N)
wait "$pid"
echo "$? $(( ($(date +%s%N) - sent) / 1000000 ))" >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$x_window" "$4"

read -r code ms <"$work/window-exit" || { echo "the window run did not report back"; exit 1; }
if [ "$code" != "$expected" ]; then
  echo "$4 ended the window run with exit code $code, not $expected:"
  cat "$work/window.log"
  exit 1
fi
grep -v '^frame' "$work/trace/frames.tsv" | awk '$2 == "13h" { found = 1 } END { exit !found }' || {
  echo "the window never showed the effect before the $4"
  exit 1
}
# "At once": well within a second, allowing for a slow sanitizer build.
if [ "$ms" -gt 1000 ]; then
  echo "the run took $ms ms to end after the $4"
  exit 1
fi
echo "$4 during the effect: exit code $code after $ms ms"
