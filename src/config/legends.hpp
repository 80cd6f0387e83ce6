// The eight legends (LEGEND.DAT): loaded into the panel at the start of a run, typed in the
// legend editor of the set-up menu.
#pragma once

#include <array>
#include <string>

#include "annunciator/point_table.hpp"

namespace zuduzer {

struct Context;

inline constexpr int kLegendLength = 18;

class LegendTable {
 public:
  std::string& operator[](int point) { return texts_[static_cast<size_t>(point - 1)]; }
  const std::string& operator[](int point) const { return texts_[static_cast<size_t>(point - 1)]; }

 private:
  std::array<std::string, kPointCount> texts_{};
};

void LoadLegends(Context& ctx);

}  // namespace zuduzer
