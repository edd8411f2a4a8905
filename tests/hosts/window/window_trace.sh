# SPDX-License-Identifier: GPL-2.0-or-later
# What the window's test scripts wait for, sourced by them: a frame in the
# trace the host writes as it goes (INTRO_SDL_TRACE), or the end of a run.
# Each wait is bounded, for a run that hangs; none depends on how fast the
# machine is.

# wait_for_frame FRAMES_TSV PID CONDITION [SECONDS]
# Waits until frames.tsv has a frame for which the awk CONDITION holds ($1 the
# frame's number, $2 its mode, 13h or text, $3 its machine time in ns, $6
# whether it was presented, $7 its picture's hash), and prints that line.
# Fails when the run ends first, or after SECONDS (60).
wait_for_frame() {
  local frames=$1 pid=$2 condition=$3 bound=$((SECONDS + ${4:-60})) line
  while :; do
    line=$(awk -F'\t' "FNR > 1 && ($condition) { print; exit }" "$frames" 2>/dev/null)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$bound" ] || return 1
    sleep 0.05
  done
}

# wait_for_end PID [SECONDS]
# Waits for the run, a child of this shell, to end; its exit code is the
# wait's. One that is still running after SECONDS (60) is killed: 124.
wait_for_end() {
  local pid=$1 bound=$((SECONDS + ${2:-60}))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$bound" ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid"
    return 124
  fi
  wait "$pid"
}

# snapshot_held PID X_WINDOW SCREEN_FILE COPY
# Copies Xvfb's screen (its -fbdir file) while the run is held: with the
# window's only client stopped, and the server done with what it had sent
# (x_window's round trip), nothing is drawn, and the copy shows whole frames.
snapshot_held() {
  kill -STOP "$1"
  "$2" screen >/dev/null && cp "$3" "$4"
  local copied=$?
  kill -CONT "$1"
  return $copied
}
