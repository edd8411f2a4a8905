#!/bin/sh
# Sets up a Debian 12 machine for the intro, builds it and runs it:
#   sh intro.sh [OPTION]...   installs what is missing, builds, starts the intro
#   sh intro.sh test          installs what is missing, builds, runs every test
#   sh intro.sh web [PORT]    installs what is missing, builds the web page, serves it
set -eu
cd "$(dirname "$0")"

packages="build-essential cmake pkg-config libsdl2-dev libadplug-dev zlib1g-dev \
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

# --- The web page: the same machine and program in WebAssembly, served here.
if [ "${1:-}" = "web" ]; then
  # emscripten compiles the page (its font converter is the native build's),
  # python3 serves it, and with Chromium the test suite runs the page too.
  web_packages="emscripten chromium python3"
  web_missing=""
  for p in $web_packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      web_missing="$web_missing $p"
  done
  if [ -n "$web_missing" ]; then
    echo "intro.sh: installing:$web_missing" >&2
    if [ "$(id -u)" -eq 0 ]; then web_root=""; else web_root="sudo"; fi
    $web_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $web_missing
  fi
  port=${2:-8080}
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target psf2cpp
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs"
  echo "intro.sh: the intro's page is at http://127.0.0.1:$port/ (Ctrl+C stops serving)" >&2
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
fi
if [ "${1:-}" = "test" ]; then
  cmake --preset sanitize
  cmake --build --preset sanitize -j "$jobs"
  exec ctest --preset sanitize -j "$jobs"
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
exec ./build/release/intro/intro "$@"
