#!/bin/bash
# The intro in its real window under Xvfb, with SDL's dummy sound: a key
# (--key-at, which the window host sends through SDL's event queue like a
# typed one) ends the effect, the run ends by itself with exit code 0, and
# the window's last picture on the X screen matches the last frame of a
# headless run of the same program.
#
#   window_run_test.sh INTRO WINDOW_COMPARE LSAN_SUPPRESSIONS framebuffer|renderer [SCALING]
#
# "framebuffer" draws the way the host takes without a GPU (its own scaling
# into the window's framebuffer), "renderer" the way it takes with one
# (a texture scaled by an SDL renderer; here SDL's software one). SCALING is
# --scaling's value, sharp by default.
set -u

intro=$1
compare=$2
suppressions=$3
case $4 in
  framebuffer) drawing="SDL_FRAMEBUFFER_ACCELERATION=0" ;;
  renderer) drawing="SDL_RENDER_DRIVER=software" ;;
  *) echo "window_run_test.sh: unknown way of drawing '$4'"; exit 2 ;;
esac
scaling=${5:-sharp}
key_at=3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/headless-dir" "$work/window-dir" "$work/fb" "$work/snapshots"

# Libraries that SDL loads keep a few allocations until exit.
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

if ! "$intro" --headless --seed 7 --key-at "$key_at" --record "$work/headless" \
    --dir "$work/headless-dir" 2>"$work/headless.log"; then
  echo "the headless run failed:"
  cat "$work/headless.log"
  exit 1
fi
last_frame=$(ls "$work/headless"/frame-*.png | sort | tail -n 1)

# The screen's file is copied a few times a second while the window is open;
# the last few copies are kept for the comparison.
cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; key_at=$3; drawing=$4; scaling=$5
env SDL_AUDIODRIVER=dummy "$drawing" INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --key-at "$key_at" --scaling "$scaling" --dir "$work/window-dir" \
  2>"$work/window.log" &
pid=$!
n=0
while kill -0 "$pid" 2>/dev/null; do
  n=$((n + 1))
  cp "$work/fb/Xvfb_screen0" "$work/snapshots/$(printf 'snap-%06d.xwd' "$n")" 2>/dev/null
  rm -f "$work/snapshots/$(printf 'snap-%06d.xwd' $((n - 6)))"
  sleep 0.2
done
wait "$pid"
echo $? >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
xvfb-run -a -s "-screen 0 1024x768x24 -fbdir $work/fb -br -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$key_at" "$drawing" "$scaling"

code=$(cat "$work/window-exit" 2>/dev/null || echo "none")
if [ "$code" != 0 ]; then
  echo "the window run ended with exit code $code, not 0:"
  cat "$work/window.log"
  exit 1
fi
grep -v '^frame' "$work/trace/frames.tsv" | awk '$2 == "13h" { found = 1 } END { exit !found }' || {
  echo "the window never showed mode 13h: the effect did not run"
  exit 1
}
# shellcheck disable=SC2046
"$compare" "$scaling" "$work/trace/window.tsv" "$last_frame" $(ls "$work/snapshots"/snap-*.xwd | sort)
