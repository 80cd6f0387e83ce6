// Ending the program from anywhere (Ctrl-C during a tune, a fatal window error): the exception
// unwinds to main, where the platform restores the terminal and silences the speaker.
#pragma once

namespace zuduzer {

struct ProgramExit {
  int code = 0;
};

[[noreturn]] inline void EndProgram(int code) {
  throw ProgramExit{code};
}

}  // namespace zuduzer
