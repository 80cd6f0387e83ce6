// What the configuration file may set (the settings that the DOS data files do not hold: the
// program's own options, a broker, a web mirror), one member and one or more sections each. A
// section of its own is one more entry in the table of FileTables (file_settings.cpp), with its
// keys beside its settings. Command-line options override the file.
#pragma once

#include <string>
#include <string_view>

#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/web/web_settings.hpp"

namespace zuduzer {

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
};

struct FileSettings {
  PanelSettings panel;
  MqttSettings mqtt;
  WebSettings web;
};

// Reads the text of a configuration file over settings; ParseConfigText tells the errors.
bool ParseFileSettings(std::string_view text, const std::string& fileName, FileSettings& settings,
                       std::string& error);

// Reads the file (explicit: --config, which must exist; empty: the default places) and then
// the environment's ZUDUZER_MQTT_PASSWORD. False with error.
bool LoadFileSettings(const std::string& explicitFile, FileSettings& settings, std::string& error);

}  // namespace zuduzer
