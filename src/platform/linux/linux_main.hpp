// The program on this machine: platform options, the terminal, sound, files, printer and game
// port, the entry, and the terminal restored on every ending.
#pragma once

namespace zuduzer {

int RunOnLinux(int argc, char** argv);

}  // namespace zuduzer
