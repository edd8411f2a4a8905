#!/bin/sh
# Builds the web page for the browser test: SOURCE's page into DIR, with the
# native PSF2CPP for the font.
#   sh build_page.sh SOURCE DIR PSF2CPP
set -eu
source=$1 dir=$2 psf2cpp=$3
emcmake cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DINTRO_BUILD_TESTS=OFF \
  -DINTRO_BUILD_BENCHMARKS=OFF -DINTRO_HOST_PSF2CPP="$psf2cpp" >/dev/null
cmake --build "$dir" -j 8
