#include "host/file_settings.hpp"

#include <vector>

#include "conffile/config_file.hpp"
#include "host/command_line.hpp"
#include "host/game_port_kinds.hpp"
#include "host/secrets.hpp"
#include "platform/linux/audio_output.hpp"
#include "platform/linux/state_log.hpp"

namespace zuduzer {
namespace {

using Value = const ConfigValue&;

// A text of [panel] that stands for the option of that name, with where the file set it.
template <std::string PanelSettings::*field>
bool StoreOption(PanelSettings& s, std::string_view option, Value v, std::string& why) {
  std::string text;
  if (!v.Text(text, why)) return false;
  s.*field = text;
  s.where[std::string(option)] = v.Where();
  return true;
}

constexpr ConfigKey<PanelSettings> kPanelKeys[] = {
    {"unattended",
     [](PanelSettings& s, int, Value v, std::string& why) { return v.Flag(s.unattended, why); }},
    {"unattended_start",
     [](PanelSettings& s, int, Value v, std::string& why) {
       std::string start;
       if (!v.Text(start, why)) return false;
       if (start != "quick" && start != "full") {
         why = "\"quick\" or \"full\" expected";
         return false;
       }
       s.fullStart = start == "full";
       return true;
     }},
    {"gameport",
     [](PanelSettings& s, int, Value v, std::string& why) {
       return StoreOption<&PanelSettings::gamePort>(s, "gameport", v, why);
     }},
    {"audio",
     [](PanelSettings& s, int, Value v, std::string& why) {
       return StoreOption<&PanelSettings::audio>(s, "audio", v, why);
     }},
    {"printer",
     [](PanelSettings& s, int, Value v, std::string& why) {
       return StoreOption<&PanelSettings::printer>(s, "printer", v, why);
     }},
    {"directory",
     [](PanelSettings& s, int, Value v, std::string& why) {
       return StoreOption<&PanelSettings::directory>(s, "directory", v, why);
     }},
};
constexpr ConfigSection<PanelSettings> kPanelConfigSection{"panel", 0, kPanelKeys};

// Every section the file may have: [panel], then each part's.
std::vector<ConfigTable> FileTables(FileSettings& settings) {
  std::vector<ConfigTable> tables{ConfigTable(kPanelConfigSection, settings.panel)};
  for (FileSettings::Part& part : settings.parts) {
    for (const ConfigTable& table : part.setup->Tables()) tables.push_back(table);
  }
  return tables;
}

// What of [panel] can be checked without opening anything, checked as the file is read, so
// that a fault names its line and key. The rest (a file, a device, a directory that is not
// there) is found when it is used, and told of the same line (the host's NameTheFile): a value
// that the command line overrides is then no fault.
bool CheckPanelSettings(FileSettings& settings, std::string& error) {
  const PanelSettings& panel = settings.panel;
  std::string why;
  if (!panel.gamePort.empty() && !ProgramGamePortKinds(settings).Knows(panel.gamePort, why)) {
    error = panel.where.at("gameport") + ": " + why;
    return false;
  }
  if (!panel.audio.empty() && !CheckAudioChoice(panel.audio, why)) {
    error = panel.where.at("audio") + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

FileSettings::FileSettings(RemoteParts list) {
  for (const RemotePart* part : list) parts.push_back({part, part->setup()});
}

bool ParseFileSettings(std::string_view text, const std::string& fileName, FileSettings& settings,
                       std::string& error) {
  return ParseConfigText(text, fileName, FileTables(settings), error) &&
         CheckPanelSettings(settings, error);
}

bool LoadFileSettings(const std::string& explicitFile, FileSettings& settings, std::string& error) {
  return LoadConfigFile(explicitFile, HomeDirectory(), FileTables(settings), error) &&
         CheckPanelSettings(settings, error);
}

bool ApplyPartSecretsAndOptions(const CommandLine& line, FileSettings& settings,
                                std::string& error) {
  for (FileSettings::Part& part : settings.parts) {
    for (const RemoteSecret& secret : part.part->secrets) {
      auto file = line.partOptions.find(secret.fileOption);
      FoundSecret found;
      if (!FindSecret(secret, file != line.partOptions.end() ? file->second : "", found, error))
        return false;
      std::string why;
      if (found.found && !part.setup->TakeSecret(secret, found.value, why)) {
        error = found.source + ": " + why;
        return false;
      }
    }
    for (const RemoteOption& option : part.part->options) {
      auto given = line.partOptions.find(option.name);
      if (given == line.partOptions.end()) continue;
      std::string why;
      if (!part.setup->TakeOption(option.name, given->second, why)) {
        error = OptionError(std::string(option.name), given->second, why);
        return false;
      }
    }
  }
  return true;
}

namespace {

std::vector<std::string_view> OptionNames(RemoteParts parts, bool flags) {
  std::vector<std::string_view> names;
  for (const RemotePart* part : parts) {
    for (const RemoteOption& option : part->options) {
      if (option.flag == flags) names.push_back(option.name);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string_view> PartOptionNames(RemoteParts parts) {
  return OptionNames(parts, false);
}

std::vector<std::string_view> PartFlagNames(RemoteParts parts) {
  return OptionNames(parts, true);
}

std::string PartsHelp(RemoteParts parts) {
  std::string help;
  for (const RemotePart* part : parts) {
    for (const RemoteOption& option : part->options) help += option.help;
  }
  return help;
}

}  // namespace zuduzer
