// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>

namespace hosts::sdl {

// Whether the system shows a graphics device that an OpenGL driver could
// drive on its own: a DRM node (/dev/dri/card*, /dev/dri/renderD*) or
// NVIDIA's control device. Without one every OpenGL is a rasteriser on the
// CPU, and trying a renderer only to turn it down would load a driver of
// some 70 MB and cost the start-up its time.
bool HasGpuDevice(const std::filesystem::path& devices = "/dev");

}  // namespace hosts::sdl
