// The configuration file: the settings that the DOS data files do not hold (a broker, ...), in
// TOML. It is --config=FILE, else $XDG_CONFIG_HOME/zuduzer/zuduzer.conf, else
// /etc/zuduzer/zuduzer.conf; without any the defaults stand. Command-line options override it.
//
// What the file may hold is one table of sections, each with a table of keys: a section of its
// own is one more entry there (kConfigSections in config_file.cpp) with its keys beside its
// settings. A key the tables do not know, or a value a key refuses, is an error that names the
// file, the line and the key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/web/web_settings.hpp"

namespace zuduzer {

// The [panel] section: the program's own options, for a service that keeps its command line.
// The command line's options win over these.
struct PanelSettings {
  bool unattended = false;
  std::string gamePort;
  std::string audio;
  std::string printer;
  std::string directory;
};

// Everything the file can set, one member per section.
struct FileSettings {
  PanelSettings panel;
  MqttSettings mqtt;
  WebSettings web;
};

// One plain value as the file wrote it.
class ConfigValue {
 public:
  using Scalar = std::variant<bool, int64_t, double, std::string>;
  explicit ConfigValue(Scalar value) : value_(std::move(value)) {}

  // Each fills out, or returns false with why saying what the key wants.
  bool Text(std::string& out, std::string& why) const;  // a quoted text
  bool Flag(bool& out, std::string& why) const;         // true or false
  bool Whole(int64_t min, int64_t max, int64_t& out, std::string& why) const;
  // A text, a whole number or true/false, as its text ("true", "12", "closed").
  bool Word(std::string& out, std::string& why) const;

 private:
  Scalar value_;
};

struct ConfigKey {
  std::string_view name;
  // Stores the value; index: the number of a numbered section's table, else 0. False with why.
  bool (*store)(FileSettings& settings, int index, const ConfigValue& value, std::string& why);
};

struct ConfigSection {
  std::string_view name;  // a table's dotted name: [mqtt]
  // 0: one table; N: the tables [name.1] to [name.N]
  int numbered = 0;
  std::span<const ConfigKey> keys;
};

// Reads the text of a configuration file over settings. False with error
// "FILE:LINE: KEY: why" (the key in its dotted form) or "FILE:LINE:COLUMN: why" for text that is
// not TOML. fileName only names the file in errors.
bool ParseConfigText(std::string_view text, const std::string& fileName, FileSettings& settings,
                     std::string& error);

// The file to read when --config is not given: the first of the user's and the system's that
// exists, or an empty path.
std::filesystem::path DefaultConfigFile(const char* xdgConfigHome, const char* home,
                                        const std::filesystem::path& systemFile);

// Reads the file (explicit: --config, which must exist; empty: the default places) and then
// the environment's ZUDUZER_MQTT_PASSWORD. False with error. Only a regular file of at most
// kMostConfigBytes is read, opened without waiting (a FIFO or a device is refused at once).
inline constexpr size_t kMostConfigBytes = size_t{1024} * 1024;
bool LoadFileSettings(const std::string& explicitFile, FileSettings& settings, std::string& error);

}  // namespace zuduzer
