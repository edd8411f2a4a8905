#!/bin/bash
# The window under Xvfb writes its key log (the seed it ran with and the key
# of --key-at, which goes through SDL's event queue like a typed one, at the
# machine time the BIOS got it); the log then plays the same run headless to
# its end, and the window's last picture is the replay's final screen.
#
#   window_keys_test.sh INTRO LSAN_SUPPRESSIONS
set -u
intro=$1
export LSAN_OPTIONS="suppressions=$2${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn the way the host draws without a GPU, as in the window's own runs.
if ! SDL_AUDIODRIVER=dummy SDL_FRAMEBUFFER_ACCELERATION=0 INTRO_SDL_TRACE="$work/trace" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$intro" --key-at 3 --keys-out "$work/keys.txt" --dir "$work" 2>"$work/window.log"; then
  echo "the window run failed:"; cat "$work/window.log"; exit 1
fi
grep -q "wrote $work/keys.txt (1 keys)" "$work/window.log" ||
  { echo "the window did not name its key log:"; cat "$work/window.log"; exit 1; }
[ ! -e "$work/keys.txt.part" ] || { echo "a partial key log was left"; exit 1; }
grep -Eq '^seed [0-9]+$' "$work/keys.txt" || { echo "no seed in:"; cat "$work/keys.txt"; exit 1; }
# One Space, at the second frame at or after 3 s: the window's thread takes it
# from the window system with the first, the machine with the next (a frame
# more if the window fell behind by one).
key=$(grep '^key ' "$work/keys.txt")
read -r _ at scan char <<<"$key"
if [ "$scan $char" != "39 20" ] || [ "$at" -lt 3014000000 ] || [ "$at" -gt 3045000000 ]; then
  echo "unexpected key line: $key"; exit 1
fi

if ! "$intro" --headless --keys "$work/keys.txt" --record "$work/replay" --dir "$work" \
    2>"$work/replay.log"; then
  echo "the replay failed:"; cat "$work/replay.log"; exit 1
fi
grep -q "CoDeD BY ZELMoRUK" "$work/replay/screen.txt" ||
  { echo "the replay did not reach the credits"; exit 1; }

# The window's last frame against the replay's last 32, which span both blink
# phases: the one in the window's phases must show the same picture. Both
# frames.tsv give the frame's number first and its picture hash last.
read -r window_last window_hash < <(awk -F'\t' 'END { print $1, $NF }' "$work/trace/frames.tsv")
replay_hash=$(awk -F'\t' -v n="$window_last" 'NR > 1 { hash[$1] = $NF; last = $1 }
  END { for (k = last - 31; k <= last; k++) if (k % 32 == n % 32) print hash[k] }' \
  "$work/replay/frames.tsv")
if [ -z "$window_hash" ] || [ "$window_hash" != "$replay_hash" ]; then
  echo "the window ended on frame $window_last ($window_hash), which the replay's end does not" \
       "show in the same blink phases (${replay_hash:-no frame})"
  exit 1
fi
echo "the window's key log replays headless to the same final screen"
