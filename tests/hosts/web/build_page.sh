#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the web page for the browser test: SOURCE's page into DIR (the site
# in DIR/site), with the native PSF2CPP for the font and PICTURE_ICON for the
# icons. Warnings are errors here, as in the developers'
# presets: wasm32's 32-bit size_t finds narrowings the native build cannot.
#   sh build_page.sh SOURCE DIR PSF2CPP PICTURE_ICON
set -eu
source=$1 dir=$2 psf2cpp=$3 picture_icon=$4
emcmake cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DINTRO_BUILD_TESTS=OFF \
  -DINTRO_BUILD_BENCHMARKS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DINTRO_HOST_PSF2CPP="$psf2cpp" \
  -DINTRO_HOST_PICTURE_ICON="$picture_icon" \
  >/dev/null
cmake --build "$dir" -j 8
