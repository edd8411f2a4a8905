#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command under a virtual X server of its own and gives back the
# command's exit status. The server takes the first free display itself
# (-displayfd) and says which once it listens: tests run side by side, and
# xvfb-run -a, which looks for a free number and only then starts a server
# there, lets two of them pick the same one (the loser's clients then meet the
# winner's server and its authorisation: "Authorization required").
#
#   with_x_server.sh "XVFB OPTIONS" COMMAND [ARGUMENT...]
set -u
options=$1
shift
command -v Xvfb >/dev/null || { echo "with_x_server.sh: needs Xvfb (Debian package xvfb)"; exit 1; }
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display" || { rm -rf "$dir"; exit 1; }
# shellcheck disable=SC2086
Xvfb -displayfd 3 $options 3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
# The number comes when the server is ready; nothing comes if it fails.
number=""
read -r number <"$dir/display"
if [ -z "$number" ]; then
  echo "with_x_server.sh: Xvfb did not start:"
  cat "$dir/server.log"
  wait "$server"
  rm -rf "$dir"
  exit 1
fi
DISPLAY=:$number XAUTHORITY=/dev/null "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server"
rm -rf "$dir"
exit "$status"
