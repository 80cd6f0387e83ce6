// What the configuration file may set (the settings that the DOS data files do not hold): the
// program's own options in [panel], and the sections of each remote part in the program's list,
// which the part declares itself (remote/remote_part.hpp). Secrets and command-line options
// come after the file and override it.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "remote/remote_part.hpp"

namespace zuduzer {

struct CommandLine;

// A program's remote parts, in the order they are made and started.
using RemoteParts = std::span<const RemotePart* const>;

// The [panel] section: the program's own options, for a service that keeps its command line.
// The command line's options win over these.
struct PanelSettings {
  bool unattended = false;
  // unattended_start = "full": an unattended run still plays the start-up show (the default,
  // "quick", goes straight into the scan loop).
  bool fullStart = false;
  std::string gamePort;
  std::string audio;
  std::string printer;
  std::string directory;
  // Where the file set each of the texts, by its option's name: "gameport" at
  // "z.conf:3: panel.gameport".
  std::map<std::string, std::string, std::less<>> where;
};

struct FileSettings {
  explicit FileSettings(RemoteParts parts = {});

  PanelSettings panel;
  struct Part {
    const RemotePart* part;
    std::unique_ptr<RemotePartSetup> setup;
  };
  std::vector<Part> parts;  // one for each of the program's remote parts, in its list's order
};

// One part's settings as its setup holds them, for a test or a tool that knows the part; the
// part must be in the list and its setup a RemotePartSetupOf<PartSettings>.
template <typename PartSettings>
PartSettings& SettingsOf(FileSettings& settings, const RemotePart& part) {
  for (FileSettings::Part& each : settings.parts) {
    if (each.part == &part)
      return dynamic_cast<RemotePartSetupOf<PartSettings>&>(*each.setup).settings;
  }
  throw std::logic_error("no such remote part");
}

// Reads the text of a configuration file over settings; ParseConfigText tells the errors.
bool ParseFileSettings(std::string_view text, const std::string& fileName, FileSettings& settings,
                       std::string& error);

// Reads the file (explicit: --config, which must exist; empty: the default places). False with
// error.
bool LoadFileSettings(const std::string& explicitFile, FileSettings& settings, std::string& error);

// After the file: each part's secrets (secrets.hpp), then the options the command line gave it.
// False with error.
bool ApplyPartSecretsAndOptions(const CommandLine& line, FileSettings& settings,
                                std::string& error);

// The names of the parts' options that take a value, of those that take none (flags), and
// their help lines, in the list's order.
std::vector<std::string_view> PartOptionNames(RemoteParts parts);
std::vector<std::string_view> PartFlagNames(RemoteParts parts);
std::string PartsHelp(RemoteParts parts);

}  // namespace zuduzer
