#include <memory>

#include "hosts/run/host.h"
#include "intro/intro.h"

int main(int argc, char** argv) {
  return hosts::RunHosted(argc, argv, [](platform::Machine& machine) {
    // Its canvas and picture are large: they live on the heap, not the stack.
    auto program = std::make_unique<intro::Intro>(machine);
    program->Run();
  });
}
