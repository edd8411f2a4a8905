#!/bin/sh
# Sets up a Debian 12 machine for the intro, builds it and runs it:
#   sh intro.sh [OPTION]...   installs what is missing, builds, starts the intro
#   sh intro.sh test          installs what is missing, builds, runs every test
set -eu
cd "$(dirname "$0")"

packages="build-essential cmake pkg-config libsdl2-dev libadplug-dev libsamplerate0-dev zlib1g-dev \
libgtest-dev libgmock-dev libbenchmark-dev console-data xvfb xauth clang"
# The tests also check that the sources keep their format.
if [ "${1:-}" = "test" ]; then packages="$packages clang-format"; fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "intro.sh: installing:$missing" >&2
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
  else
    echo "intro.sh: these Debian packages are missing and there is no sudo: $missing" >&2
    echo "intro.sh: as root, run: apt-get install$missing" >&2
    exit 1
  fi
  # console-data would ask about the keyboard; the intro only needs its font.
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "test" ]; then
  cmake --preset sanitize
  cmake --build --preset sanitize -j "$jobs"
  exec ctest --preset sanitize -j "$jobs"
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
exec ./build/release/intro/intro "$@"
