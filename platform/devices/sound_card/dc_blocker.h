// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cmath>
#include <numbers>

namespace platform::sound_card {

// The coupling capacitor at a sound card's output: a one-pole high-pass a few
// hertz up. The OPL2's half, absolute and pulse sines sit above zero, and an
// envelope that holds one adds a step to the mix; the card's output never
// handed that on to the speaker, and neither do we.
class DcBlocker {
 public:
  DcBlocker(double cornerHz, double rateHz)
      : keep_(1.0 / (1.0 + 2.0 * std::numbers::pi * cornerHz / rateHz)) {}

  float Filter(float in) {
    // The capacitor's charge follows the input and leaks away through the load.
    out_ = keep_ * (out_ + in - previousIn_);
    previousIn_ = in;
    return static_cast<float>(out_);
  }

 private:
  double keep_;
  double previousIn_ = 0;
  double out_ = 0;
};

}  // namespace platform::sound_card
