#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The intro in its real window under Xvfb, with SDL's dummy sound: a key
# (--key-at, which the window host sends through SDL's event queue like a
# typed one) ends the effect, the run ends by itself with exit code 0, and
# the window's picture on the X screen late in the credits matches the same
# frame of a headless replay of the run's key log.
#
#   window_run_test.sh INTRO WINDOW_COMPARE X_WINDOW LSAN_SUPPRESSIONS framebuffer|renderer [SCALING]
#
# "framebuffer" draws the way the host takes without a GPU (its own scaling
# into the window's framebuffer), "renderer" the way it takes with one
# (a texture scaled by an SDL renderer; here SDL's software one). SCALING is
# --scaling's value, sharp by default.
set -u

intro=$1
compare=$2
x_window=$3
suppressions=$4
case $5 in
  framebuffer) drawing="SDL_FRAMEBUFFER_ACCELERATION=0" ;;
  renderer) drawing="SDL_RENDER_DRIVER=software" ;;
  *) echo "window_run_test.sh: unknown way of drawing '$5'"; exit 2 ;;
esac
scaling=${6:-sharp}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/headless-dir" "$work/window-dir" "$work/fb"

# Libraries that SDL loads keep a few allocations until exit.
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The screen is copied once, held, when the window has shown the credits'
# 15.5th second (the credits follow the key at 3 s and end at 16.5 s); the
# trace's last frame then is the one it was showing, unless the next one was
# already on its way to the screen.
cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; x_window=$3; drawing=$4; scaling=$5
. "$6"
env SDL_AUDIODRIVER=dummy "$drawing" INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --key-at 3 --keys-out "$work/keys.txt" --scaling "$scaling" \
  --dir "$work/window-dir" 2>"$work/window.log" &
pid=$!
if wait_for_frame "$work/trace/frames.tsv" "$pid" '$2 == "text" && $3 >= 15500000000' >/dev/null; then
  kill -STOP "$pid"
  "$x_window" screen >/dev/null && cp "$work/fb/Xvfb_screen0" "$work/snapshot.xwd"
  awk -F'\t' 'END { print $1 }' "$work/trace/frames.tsv" >"$work/held-at"
  kill -CONT "$pid"
fi
wait_for_end "$pid"
echo $? >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
"$(dirname "$0")/../../support/with_x_server.sh" "-screen 0 1024x768x24 -fbdir $work/fb -br -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$x_window" "$drawing" "$scaling" \
  "$(dirname "$0")/window_trace.sh"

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
[ -s "$work/snapshot.xwd" ] || { echo "the window never reached the credits' end"; exit 1; }

if ! "$intro" --headless --keys "$work/keys.txt" --record "$work/headless" \
    --dir "$work/headless-dir" 2>"$work/headless.log"; then
  echo "the headless replay failed:"
  cat "$work/headless.log"
  exit 1
fi
# The frame on the screen: the last one presented by the time the run was
# held, or the first presented after it, if that one was being drawn.
held_at=$(cat "$work/held-at")
for frame in $(awk -F'\t' -v held="$held_at" '
    FNR > 1 && $6 == 1 { if ($1 <= held) shown = $1; else if (next_shown == "") next_shown = $1 }
    END { print shown, next_shown }' "$work/trace/frames.tsv"); do
  png=$(printf '%s/headless/frame-%06d.png' "$work" "$frame")
  if "$compare" "$scaling" "$work/trace/window.tsv" "$png" "$work/snapshot.xwd"; then
    echo "the window showed frame $frame as the headless replay recorded it"
    exit 0
  fi
done
echo "the window's picture matches neither frame it may have shown when held at frame $held_at"
exit 1
