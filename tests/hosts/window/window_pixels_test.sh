#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window in the typed banner (text mode) and in the effect (mode 13h)
# under Xvfb: a few snapshots of the screen (its -fbdir file), each taken
# while the run is held and labelled with the mode of the last frame the
# window presented, then Ctrl+C; window_pixels checks that every pixel of the
# picture has the size the scaling gives it.
#
#   window_pixels_test.sh INTRO WINDOW_PIXELS X_WINDOW LSAN_SUPPRESSIONS framebuffer|renderer \
#     sharp|integer|integer-crt [SCREEN]
#
# SCREEN is Xvfb's screen, 1024x768 (a 640x480 window) unless given; the
# window takes the largest default size that fits it.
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
screen=${7:-1024x768}
case $scaling in
  integer-crt) options="--scaling integer --crt" ;;
  *) options="--scaling $scaling" ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/fb" "$work/snapshots"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; x_window=$3; drawing=$4; options=$5
. "$6"
# shellcheck disable=SC2086 # the options are words
env SDL_AUDIODRIVER=dummy "$drawing" INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 $options --dir "$work/dir" 2>"$work/window.log" &
pid=$!
# snap NAME CONDITION: a snapshot once a frame meets the condition, named by
# the mode the window showed last.
snap() {
  wait_for_frame "$work/trace/frames.tsv" "$pid" "$2" >/dev/null || return 1
  snapshot_held "$pid" "$x_window" "$work/fb/Xvfb_screen0" "$work/snapshots/$1.xwd" || return 1
  mode=$(awk -F'\t' 'FNR > 1 && $6 == 1 { mode = $2 } END { print mode }' "$work/trace/frames.tsv")
  echo "$mode:$work/snapshots/$1.xwd" >>"$work/snapshots/list"
}
# The banner is typed in text mode for the first 2.7 s of machine time.
snap text-1 '$2 == "text" && $3 >= 1200000000'
snap text-2 '$2 == "text" && $3 >= 2000000000'
# The picture has faded in by 6.2 s of machine time; the effect then lasts
# without a key. A snapshot every half second of it.
for n in 1 2 3; do
  snap "13h-$n" "\$2 == \"13h\" && \$3 >= $((6000 + 500 * n))000000" || break
done
kill -INT "$pid"
wait_for_end "$pid"
echo $? >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
"$(dirname "$0")/../../support/with_x_server.sh" "-screen 0 ${screen}x24 -fbdir $work/fb -br -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$x_window" "$drawing" "$options" \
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
for mode in text 13h; do
  grep -q "^$mode:" "$work/snapshots/list" 2>/dev/null ||
    { echo "no snapshot of the window in $mode"; cat "$work/window.log"; exit 1; }
done
# shellcheck disable=SC2046 # one argument a line
"$pixels" "$scaling" "$work/trace/window.tsv" $(cat "$work/snapshots/list")
