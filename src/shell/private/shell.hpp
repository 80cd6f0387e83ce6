// The shell's own parts, used by the entry and reached by its tests; the other subsystems use
// only the entry (shell/entry.hpp).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zuduzer {

struct Context;

// The title, caution and usage screens.
void ShowTitleScreen(Context& ctx);
void ShowCautionScreen(Context& ctx);
void ShowUsageScreen(Context& ctx);

// The three screen rows of a word in the title's block letters (CP437 bytes).
std::array<std::string, 3> BlockWordRows(std::string_view word);

// The printer set-up dialogue at the start of a DEMO or ALARM run.
void RunPrinterSetup(Context& ctx);

}  // namespace zuduzer
