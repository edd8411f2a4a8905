#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's start-up and memory beside DOSBox's, in one run on one Xvfb:
# how soon after the exec each one's window maps, and the most memory each
# takes (resident, from wait4, as /usr/bin/time -v reports it), run after run
# in turn so that both meet the same load.
# - the intro: its window with SDL's dummy sound, the typed banner and the
#   effect, ended by Ctrl+C 10 s after its window mapped;
# - DOSBox (Debian's dosbox, cycles=max) running the peer program
#   ../shared/peer/effect.asm (built with nasm) for 700 frames, 10 s at
#   70 Hz: the effect's work done as a DOS program of the time does it, with
#   the chip re-keyed every tick.
# Prints each run's figures and the medians.
#
# Usage: bash bench/hosts/window_start_vs_dosbox.sh [BUILD_DIR [RUNS]]   (build/bench, 5)
# PEER_ASM names the peer program's source where it is not at
# ../shared/peer/effect.asm beside the repository.
# Needs Xvfb (Debian package xvfb), and for the peer nasm and dosbox
# (apt-get install -y nasm dosbox): the benchmark's alone, neither builds nor
# tests the intro.
set -eu

build=${1:-build/bench}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
peer_asm=${PEER_ASM:-$here/../../../shared/peer/effect.asm}
intro=$build/entry/intro
start=$build/bench/hosts/window_start
for program in "$intro" "$start"; do
  [ -x "$program" ] || { echo "window_start_vs_dosbox.sh: no $program (cmake --build --preset bench)" >&2; exit 1; }
done
for tool in Xvfb nasm dosbox; do
  command -v "$tool" >/dev/null || { echo "window_start_vs_dosbox.sh: $tool not found (apt-get install -y xvfb nasm dosbox)" >&2; exit 1; }
done
[ -r "$peer_asm" ] || { echo "window_start_vs_dosbox.sh: no peer program at $peer_asm (set PEER_ASM)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/peer" "$work/dir" "$work/home"
nasm -f bin -o "$work/peer/EFFECT.COM" "$peer_asm"
# DOSBox in a window as a user starts it, at its usual 2x size, as fast as
# the host allows; its own settings file kept out of the user's home.
cat >"$work/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
output=surface
[render]
scaler=normal2x
[cpu]
core=auto
cycles=max
CONF

cat >"$work/runs.sh" <<'RUNS'
#!/bin/bash
set -eu
work=$1; intro=$2; start=$3; runs=$4
export SDL_AUDIODRIVER=dummy HOME=$work/home
for run in $(seq "$runs"); do
  "$start" 10 "$intro" --seed 1 --dir "$work/dir" 2>"$work/intro.log" | grep '^map_s' |
    sed "s/^/intro $run /" >>"$work/figures"
  rm -f "$work/peer/START.TXT" "$work/peer/END.TXT"
  "$start" 30 dosbox -conf "$work/dosbox.conf" -c "mount c $work/peer" -c "c:" \
    -c "EFFECT.COM 700" -c "exit" 2>"$work/dosbox.log" | grep '^map_s' |
    sed "s/^/dosbox $run /" >>"$work/figures"
  [ -e "$work/peer/END.TXT" ] || { echo "DOSBox did not finish the peer program" >&2; exit 1; }
done
RUNS
chmod +x "$work/runs.sh"
echo "$runs runs of each, in turn, under one Xvfb (1024x768: the intro's window 640x480) ..."
"$here/../../tests/support/with_x_server.sh" "-screen 0 1024x768x24 -nolisten tcp" \
  "$work/runs.sh" "$work" "$intro" "$start" "$runs"

# Lines: NAME RUN map_s S peak_rss_kb K exit E
awk '{ printf "  %-6s run %s: window mapped %6.3f s after exec, peak %6.1f MB, exit %s\n", $1, $2,
       ($4 == "none" ? -1 : $4), $6 / 1024, $8 }' "$work/figures"
for name in intro dosbox; do
  maps=$(awk -v n="$name" '$1 == n && $4 != "none" { print $4 }' "$work/figures" | sort -n)
  peaks=$(awk -v n="$name" '$1 == n { print $6 }' "$work/figures" | sort -n)
  median() { awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
  printf '%-6s: median map %.3f s (least %.3f), median peak %.1f MB (%d runs)\n' "$name" \
    "$(echo "$maps" | median)" "$(echo "$maps" | head -1)" \
    "$(echo "$peaks" | median | awk '{ print $1 / 1024 }')" "$runs"
done
