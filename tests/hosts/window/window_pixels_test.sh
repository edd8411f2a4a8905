#!/bin/bash
# The window in the effect under Xvfb: a few snapshots of the screen (its
# -fbdir file) a few seconds in, then Ctrl+C; window_pixels checks that every
# pixel of the 320x200 picture has the size the scaling gives it.
#
#   window_pixels_test.sh INTRO WINDOW_PIXELS LSAN_SUPPRESSIONS framebuffer|renderer sharp|integer
set -u

intro=$1
pixels=$2
suppressions=$3
case $4 in
  framebuffer) drawing="SDL_FRAMEBUFFER_ACCELERATION=0" ;;
  renderer) drawing="SDL_RENDER_DRIVER=software" ;;
  *) echo "window_pixels_test.sh: unknown way of drawing '$4'"; exit 2 ;;
esac
scaling=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/fb" "$work/snapshots"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cat >"$work/window-run.sh" <<'INNER'
#!/bin/bash
set -u
work=$1; intro=$2; drawing=$3; scaling=$4
env SDL_AUDIODRIVER=dummy "$drawing" INTRO_SDL_TRACE="$work/trace" \
  "$intro" --seed 7 --scaling "$scaling" --dir "$work/dir" 2>"$work/window.log" &
pid=$!
# The effect begins at 2.8 s of machine time and lasts without a key; the
# machine's clock may fall seconds behind the wall after a hold-up.
sleep 8
for n in 1 2 3 4 5; do
  cp "$work/fb/Xvfb_screen0" "$work/snapshots/snap-$n.xwd"
  sleep 0.3
done
kill -INT "$pid"
wait "$pid"
INNER
chmod +x "$work/window-run.sh"
xvfb-run -a -s "-screen 0 1024x768x24 -fbdir $work/fb -br -nolisten tcp" \
  "$work/window-run.sh" "$work" "$intro" "$drawing" "$scaling"

grep -v '^frame' "$work/trace/frames.tsv" | awk '$2 == "13h" { found = 1 } END { exit !found }' || {
  echo "the window never showed mode 13h: the effect did not run"
  cat "$work/window.log"
  exit 1
}
"$pixels" "$scaling" "$work/trace/window.tsv" "$work"/snapshots/snap-*.xwd
