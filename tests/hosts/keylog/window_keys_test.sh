#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window under Xvfb writes its key log (the seed it ran with and the make
# and break codes of the key of --key-at, which goes through SDL's event queue
# like a typed one, at the machine time the keyboard got them); the log then
# plays the same run headless to its end, frame for frame.
#
#   window_keys_test.sh INTRO LSAN_SUPPRESSIONS
set -u
intro=$1
export LSAN_OPTIONS="suppressions=$2${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn the way the host draws without a GPU, as in the window's own runs.
if ! SDL_AUDIODRIVER=dummy SDL_FRAMEBUFFER_ACCELERATION=0 INTRO_SDL_TRACE="$work/trace" "$(dirname "$0")/../../support/with_x_server.sh" "-screen 0 1024x768x24 -nolisten tcp" \
    "$intro" --key-at 3 --keys-out "$work/keys.txt" --dir "$work" 2>"$work/window.log"; then
  echo "the window run failed:"; cat "$work/window.log"; exit 1
fi
grep -q "wrote $work/keys.txt (2 scan codes)" "$work/window.log" ||
  { echo "the window did not name its key log:"; cat "$work/window.log"; exit 1; }
[ ! -e "$work/keys.txt.part" ] || { echo "a partial key log was left"; exit 1; }
grep -Eq '^seed [0-9]+$' "$work/keys.txt" || { echo "no seed in:"; cat "$work/keys.txt"; exit 1; }
# The Space's make and break, at the second frame at or after 3 s or later:
# the window's thread takes them from the window system with the first, the
# machine with the next, or with a later one when the window has fallen
# behind.
codes=$(grep '^scan ' "$work/keys.txt" | awk '{ print $3 }' | tr '\n' ' ')
times=$(grep '^scan ' "$work/keys.txt" | awk '{ print $2 }' | sort -u)
if [ "$codes" != "39 B9 " ] || [ "$(echo "$times" | wc -l)" != 1 ] ||
    [ "$times" -lt 3014000000 ]; then
  echo "unexpected scan code lines:"; grep '^scan ' "$work/keys.txt"; exit 1
fi

if ! "$intro" --headless --keys "$work/keys.txt" --record "$work/replay" --dir "$work" \
    2>"$work/replay.log"; then
  echo "the replay failed:"; cat "$work/replay.log"; exit 1
fi
grep -q "CoDeD BY ZELMoRUK" "$work/replay/screen.txt" ||
  { echo "the replay did not reach the credits"; exit 1; }

# Every frame the window showed is the replay's frame of the same number: the
# window's machine time is the virtual clock's, paced by the wall clock. (The
# window may drop frames it had no time for, as many as a busy machine makes
# it; it never shows another.) Both frames.tsv give the frame's number first,
# the mode second and the picture hash last.
read -r shown effect differing first_differing < <(awk -F'\t' '
  FNR == 1 { next }
  FILENAME == ARGV[1] { replay[$1] = $NF; next }
  { shown++; if ($2 == "13h") effect++ }
  replay[$1] != $NF { differing++; if (first == "") first = $1 }
  END { print shown + 0, effect + 0, differing + 0, (first == "" ? "-" : first) }' \
  "$work/replay/frames.tsv" "$work/trace/frames.tsv")
[ "$effect" -gt 0 ] || { echo "the window showed none of the effect's frames"; exit 1; }
if [ "$differing" != 0 ]; then
  echo "$differing of the window's $shown frames differ from the replay's, the first frame $first_differing"
  exit 1
fi
# And it ended where the intro ends: the window goes away with it, the
# replay's recording shows 2 s more of the screen the PC is left with. Both
# ends fall within a frame (14.27 ms) after their last frames.
window_last=$(awk -F'\t' 'END { print $1 }' "$work/trace/frames.tsv")
shown_after=$(awk -F'\t' -v last="$window_last" '
  FNR == 1 { next }
  $1 == last { end = $2 }
  { time = $2 }
  END { if (end == "") print -1; else print time - end }' "$work/replay/frames.tsv")
if [ "$shown_after" -le 1985000000 ] || [ "$shown_after" -ge 2015000000 ]; then
  echo "the replay's last frame is $shown_after ns after the window's last, frame $window_last"
  exit 1
fi
echo "the window's key log replays headless: the same $shown frames and the same end"
