// A second-order Butterworth low- or high-pass section (the bilinear transform of the analog
// filter), on doubles. The speaker renderer smooths the speaker's sound with it, and the speech
// tools make and measure the voice with the very same arithmetic, so the speech store comes out
// the same bits on every build (the portable library is compiled without contraction).
#pragma once

#include <cmath>
#include <numbers>

namespace zuduzer {

class ButterworthSection {
 public:
  enum class Pass { Low, High };

  ButterworthSection() = default;  // passes the signal through unchanged
  ButterworthSection(Pass pass, double cutoffHz, double sampleRate) {
    SetCutoff(pass, cutoffHz, sampleRate);
  }

  // A new cut-off keeps the filter's state, so a sweep moves on without a click.
  void SetCutoff(Pass pass, double cutoffHz, double sampleRate) {
    const double w = 2 * std::numbers::pi * cutoffHz / sampleRate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    if (pass == Pass::High) {
      b0_ = (1 + c) / 2 / a0;
      b1_ = -(1 + c) / a0;
    } else {
      b0_ = (1 - c) / 2 / a0;
      b1_ = (1 - c) / a0;
    }
    b2_ = b0_;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }

  double Step(double x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // A decaying tail stops at zero rather than crawl through the slow subnormal numbers.
    if (std::abs(y) < 1e-30) y = 0;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace zuduzer
