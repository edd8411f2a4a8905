#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up a Debian 12 machine for the intro, builds it and runs it:
#   sh intro.sh [OPTION]...   installs what is missing, builds, starts the intro
#   sh intro.sh test          installs what is missing, builds, runs every test
#   sh intro.sh web [PORT]    installs what is missing, builds the web page, serves it
#                             on 127.0.0.1 (port 8080 unless given)
# The build lives in the checkout; the intro runs in the directory this was
# started from, so screenshots and relative paths (--dir, --record) land there.
# INTRO_PROGRAM=PATH runs that build of the intro instead, with no set-up.
set -eu
checkout=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "test" ] && [ "${1:-}" != "web" ] && [ -n "${INTRO_PROGRAM:-}" ]; then
  exec "$INTRO_PROGRAM" "$@"
fi

# What building and running need; the tests need the rest (the test runner,
# the window under Xvfb, the benchmarks and fuzz builds, the format check,
# the checkers of the installed desktop entry and manual page).
packages="build-essential cmake pkg-config libsdl2-dev libadplug-dev zlib1g-dev console-data \
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev"
if [ "${1:-}" = "test" ]; then
  packages="$packages libgtest-dev libgmock-dev libbenchmark-dev xvfb clang clang-format \
desktop-file-utils groff-base"
fi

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

# Builds one preset in the checkout. Nothing is shown when it is up to date;
# while it compiles, one line of progress; when it fails, the whole log.
build() {
  preset=$1
  log="$checkout/build/$preset.log"
  cache="$checkout/build/$preset/CMakeCache.txt"
  mkdir -p "$checkout/build"
  # The build step configures again by itself when a CMakeLists.txt changes;
  # the presets' own settings are taken when they are new.
  if [ ! -f "$cache" ] || [ "$checkout/CMakePresets.json" -nt "$cache" ]; then
    (cd "$checkout" && cmake --preset "$preset") >"$log" 2>&1 || {
      cat "$log" >&2
      echo "intro.sh: configuring build/$preset failed (log: $log)" >&2
      exit 1
    }
  fi
  if [ -t 2 ]; then on_terminal=1; else on_terminal=0; fi
  # The build's exit code leaves on descriptor 3, past the progress filter.
  status=$({ {
    code=0
    (cd "$checkout" && cmake --build --preset "$preset" -j "$jobs") 2>&1 || code=$?
    echo "$code" >&3
  } | awk -v logfile="$log" -v tty="$on_terminal" -v preset="$preset" '
      { print > logfile }
      /^\[ *[0-9]+%\] (Building|Linking|Generating|Embedding|Converting|Making)/ {
        percent = substr($0, 2, index($0, "%") - 2) + 0
        if (!shown) {
          shown = 1
          if (!tty) print "intro.sh: building build/" preset "..."
        }
        if (tty) printf "\rintro.sh: building build/%s... %3d%%", preset, percent
      }
      END { if (shown && tty) print "" }' >&2; } 3>&1)
  if [ "$status" -ne 0 ]; then
    grep -v '^\[ *[0-9]*%\] Built target' "$log" >&2
    echo "intro.sh: building build/$preset failed (log: $log)" >&2
    exit 1
  fi
}

# --- The web page: the same machine and program in WebAssembly, served here.
if [ "${1:-}" = "web" ]; then
  # emscripten compiles the page (its font converter and icon maker are the
  # native build's), brotli compresses its files a quarter smaller than gzip,
  # python3 serves them, and with Chromium the test suite runs the page too.
  web_packages="emscripten brotli chromium python3"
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
  build release
  build web
  # The server checks the port, then says where the page is.
  exec python3 "$checkout/hosts/web/serve_page.py" "$checkout/build/web/site" "$port"
fi
if [ "${1:-}" = "test" ]; then
  build sanitize
  cd "$checkout"
  exec ctest --preset sanitize -j "$jobs"
fi
build release
exec "$checkout/build/release/entry/intro" "$@"
