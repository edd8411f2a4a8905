#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Stands in for Xvfb as far as -displayfd goes: writes the number and, a
# little later, the newline, as two writes, as Xvfb does; then stays until it
# is stopped. A reader that has closed the pipe by then makes the second
# write fail and this server give up, as Xvfb does ("Cannot write display
# number"). With "silent" it ends at once and says nothing.
#   fake_xvfb.sh -displayfd FD [silent]
[ "${3:-}" = silent ] && exit 1
printf 7 >&"$2"
sleep 0.3
printf '\n' >&"$2" || exit 3
exec sleep 60
