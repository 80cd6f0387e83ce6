// A second-order Butterworth high- or low-pass section (bilinear transform), shared by the
// programs in tools/ that make and measure speech. Standard library only.
#pragma once

#include <cmath>

namespace zuduzer::tools {

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  Biquad() = default;
  Biquad(double hz, bool highPass, double rate) { Set(hz, highPass, rate); }

  void Set(double hz, bool highPass, double rate) {
    constexpr double kPi = 3.14159265358979323846;
    double w = 2 * kPi * hz / rate;
    double alpha = std::sin(w) / (2 * 0.7071067811865476);
    double cw = std::cos(w);
    double a0 = 1 + alpha;
    if (highPass) {
      b0 = (1 + cw) / 2 / a0;
      b1 = -(1 + cw) / a0;
    } else {
      b0 = (1 - cw) / 2 / a0;
      b1 = (1 - cw) / a0;
    }
    b2 = b0;
    a1 = -2 * cw / a0;
    a2 = (1 - alpha) / a0;
  }

  double Step(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

}  // namespace zuduzer::tools
