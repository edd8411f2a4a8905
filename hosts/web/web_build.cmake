# SPDX-License-Identifier: GPL-2.0-or-later
# The page's build (the `web` preset, with emscripten's toolchain): the PC,
# the program and the text-mode renderer compiled to WebAssembly with the web
# host, the run they share with the desktop hosts and the page's entry, and
# nothing of the desktop hosts, tools or tests. Included by the top
# CMakeLists.txt in place of the native build.

# The page reaches Nuked OPL3 as its C source: the very emulator that the
# native build links from libadplug, two files of Debian's source package.
set(INTRO_NUKED_OPL_DIR "${CMAKE_BINARY_DIR}/nuked-opl" CACHE PATH
    "Where hosts/web/fetch_nuked_opl.sh puts nukedopl.c and nukedopl.h (in adplug/)")
if(NOT EXISTS "${INTRO_NUKED_OPL_DIR}/adplug/nukedopl.c")
  execute_process(
    COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/fetch_nuked_opl.sh" "${INTRO_NUKED_OPL_DIR}"
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Could not get the Nuked OPL3 source (see above).")
  endif()
endif()
add_library(nuked_opl STATIC "${INTRO_NUKED_OPL_DIR}/adplug/nukedopl.c")
target_include_directories(nuked_opl SYSTEM PUBLIC "${INTRO_NUKED_OPL_DIR}")
# Its code is not ours to keep free of warnings.
target_compile_options(nuked_opl PRIVATE -w)

# The text-mode font is made by our converter, which runs on the build
# machine: the native build's (tools/psf2cpp).
set(INTRO_HOST_PSF2CPP "" CACHE FILEPATH "psf2cpp of a native build, to make the font with")
if(NOT EXISTS "${INTRO_HOST_PSF2CPP}")
  message(FATAL_ERROR
    "INTRO_HOST_PSF2CPP ('${INTRO_HOST_PSF2CPP}') is not a file: build the native psf2cpp "
    "first (cmake --build --preset release --target psf2cpp), as 'sh intro.sh web' does.")
endif()
add_executable(psf2cpp IMPORTED)
set_target_properties(psf2cpp PROPERTIES IMPORTED_LOCATION "${INTRO_HOST_PSF2CPP}")
# So are the page's icons, by the native picture_icon (tools/icon).
set(INTRO_HOST_PICTURE_ICON "" CACHE FILEPATH "picture_icon of a native build, to make the icons with")
if(NOT EXISTS "${INTRO_HOST_PICTURE_ICON}")
  message(FATAL_ERROR
    "INTRO_HOST_PICTURE_ICON ('${INTRO_HOST_PICTURE_ICON}') is not a file: build the native "
    "picture_icon first (cmake --build --preset release --target picture_icon), as "
    "'sh intro.sh web' does.")
endif()
add_executable(picture_icon IMPORTED)
set_target_properties(picture_icon PROPERTIES IMPORTED_LOCATION "${INTRO_HOST_PICTURE_ICON}")

# The run time's error report names places with std::source_location, which
# emscripten's libc++ does not have yet.
include_directories(SYSTEM "${CMAKE_CURRENT_LIST_DIR}/libcxx_additions")
# The program ends by exceptions (Halt, the error report), and they cross the
# waits that asyncify puts aside.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_subdirectory(platform)
add_subdirectory(assets)
add_subdirectory(screen)
add_subdirectory(music)
add_subdirectory(intro)
add_subdirectory(hosts/base)
add_subdirectory(hosts/render)
add_subdirectory(hosts/keys)
add_subdirectory(hosts/run)
add_subdirectory(hosts/web)
add_subdirectory(entry)
