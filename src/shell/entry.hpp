// The program's entry: the common start-up, the speech set-up phase, the mode dispatch (ALARM,
// DEMO, MENU or the usage screen) and the end.
#pragma once

#include <string>
#include <vector>

namespace zuduzer {

struct Context;

// The exit code of an unattended run that ends without having watched (IOSET.DAT missing).
inline constexpr int kNotWatching = 1;

// words: the command-line words that are not platform options. Returns the exit code.
int RunProgram(Context& ctx, const std::vector<std::string>& words);

}  // namespace zuduzer
