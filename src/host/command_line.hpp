// The command line on this machine: platform options (--name=value or --name value, -h/--help,
// -V/--version), which never count as words, and the program's own words.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuduzer {

struct CommandLine {
  std::string audio;      // --audio=KIND
  std::string printer;    // --printer=PATH
  std::string gamePort;   // --gameport=KIND
  std::string directory;  // --directory=DIR: where the data files are
  std::string config;     // --config=FILE
  // The remote parts' options that were given, by name (the last of each counts).
  std::map<std::string, std::string, std::less<>> partOptions;
  // The options that the configuration file's [panel] gave instead, with where: "audio" at
  // "z.conf:2: panel.audio".
  std::map<std::string, std::string, std::less<>> fromFile;
  bool unattended = false;  // --unattended: no person at the console
  bool help = false;
  bool version = false;
  std::vector<std::string> words;  // everything that is not an option, in order
  std::string error;               // not empty: the command line cannot be used
};

// args without the program name. After "--" every argument is a word; so is any other argument
// that starts with a single dash. partOptions: the names of the remote parts' options, which
// take a value each.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             std::span<const std::string_view> partOptions = {},
                             std::span<const std::string_view> partFlags = {});

// The message for an option value that cannot be used: "--name=value: why", naming the option
// once even when why already names it.
std::string OptionError(const std::string& name, const std::string& value, const std::string& why);

// partsHelp: the lines of --gameport (its kinds the remote parts' too) and of the remote parts'
// options.
std::string HelpText(const std::string& partsHelp);
// The end of every program's option list: --directory, --config, --help, --version and where
// messages go.
std::string HelpFooter();

}  // namespace zuduzer
