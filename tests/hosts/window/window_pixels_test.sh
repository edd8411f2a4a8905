#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window in the effect under Xvfb: a few snapshots of the screen (its
# -fbdir file), each taken while the run is held, then Ctrl+C; window_pixels
# checks that every pixel of the 320x200 picture has the size the scaling
# gives it.
#
#   window_pixels_test.sh INTRO WINDOW_PIXELS X_WINDOW LSAN_SUPPRESSIONS framebuffer|renderer sharp|integer
set -u

intro=$1
pixels=$2
x_window=$3
suppressions=$4
case $5 in
  framebuffer) drawing="SDL_FRAMEBUFFER_ACCELERATION=0" ;;
  renderer) drawing="SDL_RENDER_DRIVER=software" ;;
  *) echo "window_pixels_test.sh: unknown way of drawing '$5'"; exit 2 ;;
esac
scaling=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/fb" "$work/snapshots"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; x_window=$3; drawing=$4; scaling=$5
. "$6"
env SDL_AUDIODRIVER=dummy "$drawing" INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --scaling "$scaling" --dir "$work/dir" 2>"$work/window.log" &
pid=$!
# The picture has faded in by 6.2 s of machine time; the effect then lasts
# without a key. A snapshot every half second of it.
for n in 1 2 3 4 5; do
  wait_for_frame "$work/trace/frames.tsv" "$pid" \
    "\$2 == \"13h\" && \$3 >= $((6000 + 500 * n))000000" >/dev/null || break
  snapshot_held "$pid" "$x_window" "$work/fb/Xvfb_screen0" "$work/snapshots/snap-$n.xwd"
done
kill -INT "$pid"
wait_for_end "$pid"
echo $? >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
xvfb-run -a -s "-screen 0 1024x768x24 -fbdir $work/fb -br -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$x_window" "$drawing" "$scaling" \
  "$(dirname "$0")/window_trace.sh"

# Ctrl+C ends the run with 130, and only so: a leak or another fault found
# at the end makes it 1.
code=$(cat "$work/window-exit" 2>/dev/null || echo "none")
[ "$code" = 130 ] || { echo "the window run ended with exit code $code, not 130:"; cat "$work/window.log"; exit 1; }
grep -v '^frame' "$work/trace/frames.tsv" | awk '$2 == "13h" { found = 1 } END { exit !found }' || {
  echo "the window never showed mode 13h: the effect did not run"
  cat "$work/window.log"
  exit 1
}
[ -e "$work/snapshots/snap-1.xwd" ] || { echo "no snapshot of the effect"; cat "$work/window.log"; exit 1; }
"$pixels" "$scaling" "$work/trace/window.tsv" "$work"/snapshots/snap-*.xwd
