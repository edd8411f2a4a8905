// SPDX-License-Identifier: GPL-2.0-or-later
// The program in the web page. The page's JavaScript calls main with the
// address's query as its one argument.
#include <memory>

#include "hosts/web/page_run.h"
#include "intro/intro.h"

int main(int argc, char** argv) {
  return hosts::web::RunPage(argc > 1 ? argv[1] : "", [](platform::Pc& pc) {
    // Its canvas and picture are large: they live on the heap, not the stack.
    auto program = std::make_unique<intro::Intro>(pc);
    program->Run();
  });
}
