#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# `cmake --install` into a staging directory (DESTDIR) places the program,
# its video module, its desktop entry, the icons it names and the manual page where desktops
# and man look for them, the licence beside the documentation, and what it
# places works. The desktop entry and the page are also checked by
# desktop-file-validate and groff where installed.
#
#   install_test.sh CMAKE BUILD_DIR VERSION
set -u
cmake=$1
build=$2
version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "$*"; exit 1; }

DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$stage.log" 2>&1 ||
  { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install failed"; }
rm -f "$stage.log"
usr=$stage/usr

[ -x "$usr/bin/intro" ] || fail "no program at usr/bin/intro"
shown=$("$usr/bin/intro" --version) || fail "the installed program does not run"
first=$(printf '%s\n' "$shown" | head -n 1)
[ "$first" = "intro $version" ] || fail "the installed program says '$first', not 'intro $version'"
printf '%s\n' "$shown" | grep -q "GPL-2.0-or-later" || fail "--version does not name the licence"
printf '%s\n' "$shown" | grep -q "share/doc/intro" ||
  fail "--version does not say where the licence is installed"

entry=$usr/share/applications/intro.desktop
[ -f "$entry" ] || fail "no desktop entry at usr/share/applications/intro.desktop"
grep -qx 'Type=Application' "$entry" || fail "the desktop entry is not an application's"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$usr/bin/$program" ] || fail "the desktop entry starts '$program', which is not installed"
if command -v desktop-file-validate >/dev/null 2>&1; then
  complaints=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry is not valid: $complaints"
fi
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] || fail "the desktop entry names no icon"

# Each icon sits in the folder of its size, and its PNG header says so.
found=0
for png in "$usr"/share/icons/hicolor/*/apps/"$icon".png; do
  [ -f "$png" ] || fail "no icon '$icon' under usr/share/icons/hicolor"
  folder=$(basename "$(dirname "$(dirname "$png")")")
  set -- $(od -An -tu1 -j16 -N8 "$png")
  width=$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 ))
  height=$(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))
  [ "$folder" = "${width}x${height}" ] || fail "the icon in $folder is ${width}x${height}"
  found=$((found + 1))
done

page=$usr/share/man/man6/intro.6
[ -f "$page" ] || fail "no manual page at usr/share/man/man6/intro.6"
grep -q '@' "$page" && fail "the manual page has a placeholder left: $(grep '@' "$page")"
grep -q "\"intro $version\"" "$page" || fail "the manual page does not name version $version"
if command -v groff >/dev/null 2>&1; then
  complaints=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$complaints" ] || fail "groff finds faults in the manual page: $complaints"
fi

# A packager ships the licence and the list of what the program carries.
docs=$usr/share/doc/intro
for doc in LICENSE THIRD-PARTY.md; do
  [ -s "$docs/$doc" ] || fail "no $doc at usr/share/doc/intro"
  sed 's/\\-/-/g' "$page" | grep -q "/doc/intro/$doc" || fail "the manual page does not point to $doc"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$docs/LICENSE" || fail "usr/share/doc/intro/LICENSE is not the GPL"
# The video recorder is a module the program loads only to record a video,
# found where the install put it beside the program's folder.
module=$(find "$usr" -name intro-video.so | head -n 1)
[ -n "$module" ] || fail "the video module intro-video.so is not installed"
# A short run that ends by itself (a recording cut short by the bound is
# removed): a folder where the temporary file goes ends it with run-time
# error 5 after the banner.
mkdir -p "$stage/run/TeMP.FLi"
"$usr/bin/intro" --headless --no-audio --seed 1 --record "$stage/run/clip.mkv" \
  --dir "$stage/run" >"$stage/run/log" 2>&1
[ -s "$stage/run/clip.mkv" ] ||
  fail "the installed program does not record a video: $(cat "$stage/run/log")"
echo "installed: the program, its video module, its desktop entry, $found icons, the manual page, the licence"
