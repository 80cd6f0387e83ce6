// The command line on this machine: platform options of the form --name=value (and --help,
// --version), which never count as words, and the program's own words.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zuduzer {

struct CommandLine {
  std::string audio;     // --audio=KIND
  std::string printer;   // --printer=PATH
  std::string gamePort;  // --gameport=KIND
  std::string config;    // --config=FILE
  std::string mqtt;      // --mqtt=URL
  bool help = false;
  bool version = false;
  std::vector<std::string> words;  // everything that is not an option, in order
  std::string error;               // not empty: the command line cannot be used
};

// args without the program name. After "--" every argument is a word.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText(const std::filesystem::path& logFile);
// The --gameport option's lines, the same in every program.
std::string GamePortHelp();
// The end of every program's option list: --help, --version and where the log file is.
std::string HelpFooter(const std::filesystem::path& logFile);

}  // namespace zuduzer
