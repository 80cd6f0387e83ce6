// The program's entry: the common start-up, the speech set-up phase, the mode dispatch (ALARM,
// DEMO, MENU or the usage screen) and the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuduzer {

struct Context;
struct Platform;

// The exit code of an unattended run that ends without having watched (IOSET.DAT missing).
inline constexpr int kNotWatching = 1;

// words: the command-line words that are not platform options. Returns the exit code.
int RunProgram(Context& ctx, const std::vector<std::string>& words);

// What an unattended DEMO or ALARM needs of the machine, looked at before anything is drawn:
// IOSET.DAT for ALARM, EVENT.DAT and its directory writable (and the file there when the
// settings record to it), the printer writable when they print. False with why: one line that
// names the file (directory: the data directory, as the user gave it) and what to do.
bool CheckUnattendedNeeds(Platform& platform, const std::vector<std::string>& words,
                          std::string_view directory, std::string& why);

}  // namespace zuduzer
