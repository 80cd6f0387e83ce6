// A program on this machine: platform options, the terminal, sound, files, printer and game
// port, the program's entry, and the terminal restored on every ending. zuduzer and portcal
// share it.
#pragma once

#include <string>
#include <vector>

#include "host/file_settings.hpp"

namespace zuduzer {

struct Context;

struct LinuxProgram {
  const char* name;  // in --version and in messages
  // partsHelp: the lines of --gameport (its kinds the parts' too) and of its remote parts'
  // options.
  std::string (*helpText)(const std::string& partsHelp);
  // words: the command-line words that are not platform options. Returns the exit code.
  int (*entry)(Context& ctx, const std::vector<std::string>& words);
  bool takesWords = true;  // false: any word is a usage error, found before the terminal opens
  // Its remote parts (remote/remote_part.hpp), made and started in this order: their sections,
  // options and secrets are the program's.
  RemoteParts parts = {};
  // Its runs are reported to the remote parts (the outbox); else a part only feeds the game port
  // (a broker's contacts) and publishes nothing.
  bool reports = false;
};

int RunOnLinux(int argc, char** argv, const LinuxProgram& program);

}  // namespace zuduzer
