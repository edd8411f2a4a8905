#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's real size on an X server without a window manager, as
# x_window reads it from the server (not what SDL believes):
# - alt-enter: Alt+Enter makes the window cover the screen, a second one puts
#   it back where it was;
# - fullscreen: --fullscreen opens it covering the screen;
# - scale: --scale 3 (1920x1440) on a 1024x768 screen opens a window that
#   lies inside the screen.
#
#   window_geometry_test.sh INTRO X_WINDOW LSAN_SUPPRESSIONS alt-enter|fullscreen|scale
set -u

intro=$1
x_window=$2
suppressions=$3
case $4 in
  alt-enter) options="" ;;
  fullscreen) options="--fullscreen" ;;
  scale) options="--scale 3" ;;
  *) echo "window_geometry_test.sh: unknown case '$4'"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; x_window=$3; how=$4; options=$5
. "$6"
# The window is found by its title.
title="intro: any key ends the effect, close the window to quit"
# The geometry the server gives the window, once it is the one asked for
# (within 30 s), into FILE; the last one seen when it never is.
geometry_becomes() {
  local wanted=$1 file=$2 bound=$((SECONDS + 30))
  while "$x_window" geometry "$title" >"$file"; [ "$(cat "$file")" != "$wanted" ]; do
    [ "$SECONDS" -lt "$bound" ] || return 1
    sleep 0.05
  done
}
# shellcheck disable=SC2086
SDL_AUDIODRIVER=dummy SDL_FRAMEBUFFER_ACCELERATION=0 INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --dir "$work/dir" $options 2>"$work/window.log" &
pid=$!
# Once the window has drawn a frame, it has the place and size it opens with.
wait_for_frame "$work/trace/frames.tsv" "$pid" '$6 == 1' >/dev/null
"$x_window" screen >"$work/screen"
read -r screen_width screen_height <"$work/screen"
if [ "$how" = fullscreen ]; then
  geometry_becomes "0 0 $screen_width $screen_height" "$work/before"
else
  "$x_window" geometry "$title" >"$work/before"
fi
if [ "$how" = alt-enter ]; then
  "$x_window" alt-enter "$title"
  geometry_becomes "0 0 $screen_width $screen_height" "$work/fullscreen"
  "$x_window" alt-enter "$title"
  geometry_becomes "$(cat "$work/before")" "$work/after"
fi
kill -INT "$pid"
wait_for_end "$pid"
echo $? >"$work/window-exit"
INNER
chmod +x "$work/window-run.sh"
"$(dirname "$0")/../../support/with_x_server.sh" "-screen 0 1024x768x24 -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$x_window" "$4" "$options" \
  "$(dirname "$0")/window_trace.sh"

read -r screen_width screen_height <"$work/screen" || { echo "no screen size"; exit 1; }
read -r x y width height <"$work/before" || { echo "no window found:"; cat "$work/window.log"; exit 1; }
fail() { echo "$1"; cat "$work/window.log"; exit 1; }
# Ctrl+C ends the run with 130, and only so: a leak or another fault found
# at the end makes it 1.
code=$(cat "$work/window-exit" 2>/dev/null || echo "none")
[ "$code" = 130 ] || fail "the window run ended with exit code $code, not 130:"
case $4 in
  alt-enter)
    [ "$(cat "$work/fullscreen")" = "0 0 $screen_width $screen_height" ] ||
      fail "after Alt+Enter the window is $(cat "$work/fullscreen"), not the ${screen_width}x${screen_height} screen"
    [ "$(cat "$work/after")" = "$x $y $width $height" ] ||
      fail "after a second Alt+Enter the window is $(cat "$work/after"), not back at $x $y $width $height"
    ;;
  fullscreen)
    [ "$x $y $width $height" = "0 0 $screen_width $screen_height" ] ||
      fail "with --fullscreen the window is $x $y $width $height, not the ${screen_width}x${screen_height} screen"
    ;;
  scale)
    if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt "$screen_width" ] ||
        [ $((y + height)) -gt "$screen_height" ]; then
      fail "the --scale 3 window ($x $y $width $height) does not lie inside the ${screen_width}x${screen_height} screen"
    fi
    grep -q "does not fit the display" "$work/window.log" || fail "the limit was not reported"
    ;;
esac
echo "$4: window $x $y $width $height on a ${screen_width}x${screen_height} screen"
