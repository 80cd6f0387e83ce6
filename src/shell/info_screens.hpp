// The title, caution and usage screens.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zuduzer {

struct Context;

void ShowTitleScreen(Context& ctx);
void ShowCautionScreen(Context& ctx);
void ShowUsageScreen(Context& ctx);

// The three screen rows of a word in the title's block letters (CP437 bytes).
std::array<std::string, 3> BlockWordRows(std::string_view word);

}  // namespace zuduzer
