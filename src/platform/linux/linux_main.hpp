// A program on this machine: platform options, the terminal, sound, files, printer and game
// port, the program's entry, and the terminal restored on every ending. zuduzer and portcal
// share it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zuduzer {

struct Context;

struct LinuxProgram {
  const char* name;  // in --version and in messages
  std::string (*helpText)(const std::filesystem::path& logFile);
  // words: the command-line words that are not platform options. Returns the exit code.
  int (*entry)(Context& ctx, const std::vector<std::string>& words);
  bool takesWords = true;  // false: any word is a usage error, found before the terminal opens
  // false: a broker in the settings only feeds --gameport=mqtt; the program publishes nothing
  bool publishes = true;
};

int RunOnLinux(int argc, char** argv, const LinuxProgram& program);

}  // namespace zuduzer
