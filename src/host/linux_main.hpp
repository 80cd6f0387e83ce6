// A program on this machine: platform options, the terminal, sound, files, printer and game
// port, the program's entry, and the terminal restored on every ending. zuduzer and portcal
// share it.
#pragma once

#include <string>
#include <vector>

namespace zuduzer {

struct CommandLine;
struct Context;
struct FileSettings;
class RemoteSet;

// Adds the remote parts that the command line and the file ask for to remotes, each with its
// queue on the hub; false with error (a usage error, "--option=value: why") when one cannot be
// made.
using MakeRemoteConsumers = bool (*)(const CommandLine& line, const FileSettings& file,
                                     RemoteSet& remotes, std::string& error);

struct LinuxProgram {
  const char* name;  // in --version and in messages
  std::string (*helpText)();
  // words: the command-line words that are not platform options. Returns the exit code.
  int (*entry)(Context& ctx, const std::vector<std::string>& words);
  bool takesWords = true;  // false: any word is a usage error, found before the terminal opens
  // The remote consumers of the outbox that the command line asks for; none when null. A program
  // without them publishes nothing on a broker either: a broker then only feeds --gameport=mqtt.
  MakeRemoteConsumers makeRemotes = nullptr;
};

int RunOnLinux(int argc, char** argv, const LinuxProgram& program);

}  // namespace zuduzer
