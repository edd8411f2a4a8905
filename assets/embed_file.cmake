# SPDX-License-Identifier: GPL-2.0-or-later
# Turns one binary asset into a C++ source that defines its bytes as a
# constant array, so the program carries the asset without reading a file.
#
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -DEXPECTED_SIZE=n -P embed_file.cmake
#
# The size is checked here because the array is declared with a fixed length
# elsewhere, and a short initialiser would silently pad it with zeros.

file(SIZE "${INPUT}" actualSize)
if(NOT actualSize EQUAL EXPECTED_SIZE)
  message(FATAL_ERROR "${INPUT} is ${actualSize} bytes, expected ${EXPECTED_SIZE}")
endif()

file(READ "${INPUT}" hex HEX)
# 16 bytes to a line keeps the generated source readable in a debugger.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by embed_file.cmake; do not edit.\n"
  "#include \"assets/embedded_data.h\"\n\n"
  "namespace assets::detail {\n\n"
  "const std::uint8_t ${SYMBOL}[${EXPECTED_SIZE}] = {\n${bytes}\n};\n\n"
  "}  // namespace assets::detail\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
