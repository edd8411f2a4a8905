// SPDX-License-Identifier: GPL-2.0-or-later
// The program on the command line's hosts: the window, or the headless
// recorder.
#include <memory>

#include "hosts/run/run_hosted.h"
#include "intro/intro.h"

int main(int argc, char** argv) {
  return hosts::RunHosted(argc, argv, [](platform::Pc& pc) {
    // Its canvas and picture are large: they live on the heap, not the stack.
    auto program = std::make_unique<intro::Intro>(pc);
    program->Run();
  });
}
