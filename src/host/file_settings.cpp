#include "host/file_settings.hpp"

#include <array>
#include <cstdlib>

#include "conffile/config_file.hpp"
#include "platform/linux/state_log.hpp"

namespace zuduzer {
namespace {

using Value = const ConfigValue&;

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
     [](PanelSettings& s, int, Value v, std::string& why) { return v.Text(s.gamePort, why); }},
    {"audio",
     [](PanelSettings& s, int, Value v, std::string& why) { return v.Text(s.audio, why); }},
    {"printer",
     [](PanelSettings& s, int, Value v, std::string& why) { return v.Text(s.printer, why); }},
    {"directory",
     [](PanelSettings& s, int, Value v, std::string& why) { return v.Text(s.directory, why); }},
};
constexpr ConfigSection<PanelSettings> kPanelConfigSection{"panel", 0, kPanelKeys};

// Every section the file may have, each over its member of settings.
std::array<ConfigTable, 4> FileTables(FileSettings& settings) {
  return {ConfigTable(kPanelConfigSection, settings.panel),
          ConfigTable(kMqttConfigSection, settings.mqtt),
          ConfigTable(kMqttContactConfigSection, settings.mqtt),
          ConfigTable(kWebConfigSection, settings.web)};
}

}  // namespace

bool ParseFileSettings(std::string_view text, const std::string& fileName, FileSettings& settings,
                       std::string& error) {
  return ParseConfigText(text, fileName, FileTables(settings), error);
}

bool LoadFileSettings(const std::string& explicitFile, FileSettings& settings, std::string& error) {
  if (!LoadConfigFile(explicitFile, HomeDirectory(), FileTables(settings), error)) return false;
  if (const char* password = std::getenv(kMqttPasswordVariable)) settings.mqtt.password = password;
  return true;
}

}  // namespace zuduzer
