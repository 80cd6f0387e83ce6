// The relay outputs' settings from the configuration file's [outputs] section (and its lamps in
// [outputs.lamp]): where the outputs go, the line of each output that is wired, and which of
// them are on at the low level.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "conffile/config_file.hpp"
#include "platform/output_lines.hpp"

namespace zuduzer {

// The outputs in their order: horn, ringback, alarm, trouble, healthy, then lamp.1 to lamp.8.
inline constexpr size_t kHornOutput = 0;
inline constexpr size_t kRingbackOutput = 1;
inline constexpr size_t kAlarmOutput = 2;
inline constexpr size_t kTroubleOutput = 3;
inline constexpr size_t kHealthyOutput = 4;
inline constexpr size_t kLampOutputs = 5;  // the first lamp's place
inline constexpr size_t kOutputCount = kLampOutputs + 8;
std::string_view OutputName(size_t output);  // "horn", ..., "lamp.8"

struct OutputsSettings {
  std::string device;                           // "file:PATH" or a GPIO chip; empty: no outputs
  std::array<std::string, kOutputCount> lines;  // each output's line; empty: not wired
  std::array<bool, kOutputCount> activeLow{};

  OutputChoice Choice() const;
  bool AnyWired() const;
  // The healthy output is wired, or the outputs go to a file, which shows every output.
  bool ShowsHealthy() const;
};

extern const ConfigSection<OutputsSettings> kOutputsConfigSection;
extern const ConfigSection<OutputsSettings> kOutputLampsConfigSection;

}  // namespace zuduzer
