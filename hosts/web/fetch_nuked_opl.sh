#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the Nuked OPL3 emulator's two files into DIR/adplug/ (nukedopl.c, and
# nukedopl.h where the native build's #include <adplug/nukedopl.h> finds it),
# from Debian's source package of the adplug library installed here, so that
# the page plays the very emulator the native build links. Nothing else of the
# package is unpacked. apt runs on a state of its own under DIR, with a
# deb-src line of its own: the system's apt configuration is left untouched.
#   sh hosts/web/fetch_nuked_opl.sh DIR
set -eu
dir=${1:?usage: fetch_nuked_opl.sh DIR}
if [ -f "$dir/adplug/nukedopl.c" ] && [ -f "$dir/adplug/nukedopl.h" ]; then exit 0; fi

version=$(dpkg-query -W -f='${source:Version}' libadplug-dev 2>/dev/null) || {
  echo "fetch_nuked_opl.sh: libadplug-dev is not installed (apt-get install libadplug-dev)" >&2
  exit 1
}
apt_dir="$dir/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt_dir/sources.list"
apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o Debug::NoLocking=1 "$@"
}
apt_private update >&2
(cd "$apt_dir/source" && apt_private source --download-only "adplug=$version" >&2)

# The upstream tarball holds the emulator in src/; only its two files come out.
tarball=$(find "$apt_dir/source" -name 'adplug_*.orig.tar.*' | head -n 1)
[ -n "$tarball" ] || { echo "fetch_nuked_opl.sh: no adplug source tarball was downloaded" >&2; exit 1; }
mkdir -p "$dir/unpack" "$dir/adplug"
tar -xf "$tarball" -C "$dir/unpack" --no-same-owner --wildcards '*/src/nukedopl.c' '*/src/nukedopl.h'
find "$dir/unpack" -name 'nukedopl.[ch]' -exec mv {} "$dir/adplug/" \;
rm -rf "$dir/unpack" "$apt_dir"
echo "fetch_nuked_opl.sh: $dir/adplug/nukedopl.c and nukedopl.h from adplug $version" >&2
