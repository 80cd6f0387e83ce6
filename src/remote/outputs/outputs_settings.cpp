/*
 * Reads the output settings and answers questions about them. Both sections fill one
 * OutputsSettings, in which an output's number is its place in lines, activeLow and kNames alike;
 * Choice hands the result on in that same order.
 */
#include "remote/outputs/outputs_settings.hpp"

#include <algorithm>
#include <vector>

namespace zuduzer {
namespace {

using Value = const ConfigValue&;

constexpr std::array<std::string_view, kOutputCount> kNames = {
    "horn",   "ringback", "alarm",  "trouble", "healthy", "lamp.1", "lamp.2",
    "lamp.3", "lamp.4",   "lamp.5", "lamp.6",  "lamp.7",  "lamp.8"};

// An empty line means not wired in these settings, so an empty value is refused rather than
// stored.
bool StoreLine(std::string& out, Value v, std::string& why) {
  std::string line;
  if (!v.Word(line, why) || line.empty() || line.find_first_of(" \t") != std::string::npos) {
    why = "must be the output's GPIO line: its number or its name";
    return false;
  }
  out = line;
  return true;
}

bool StoreActiveLow(OutputsSettings& s, Value v, std::string& why) {
  std::vector<std::string> names;
  if (!v.Texts(names, why)) return false;
  // Starts with all false and replaces the whole setting at the end, so an output left out of the
  // list is not active low. Names must match exactly; "lamp.2" sets place 6.
  std::array<bool, kOutputCount> activeLow{};
  for (const std::string& name : names) {
    auto known = std::find(kNames.begin(), kNames.end(), name);
    if (known == kNames.end()) {
      why = "has no output \"" + name +
            "\"; the outputs are horn, ringback, alarm, trouble, "
            "healthy and lamp.1 to lamp.8";
      return false;
    }
    activeLow[static_cast<size_t>(known - kNames.begin())] = true;
  }
  s.activeLow = activeLow;
  return true;
}

// The output's number is a template argument, so the lambda needs no capture and each key writes
// to its own place in lines.
template <size_t Output>
constexpr ConfigKey<OutputsSettings> LineKey(std::string_view name) {
  return {name, [](OutputsSettings& s, int, Value v, std::string& why) {
            return StoreLine(s.lines[Output], v, why);
          }};
}

constexpr ConfigKey<OutputsSettings> kOutputsKeys[] = {
    {"device",
     [](OutputsSettings& s, int, Value v, std::string& why) {
       std::string device;
       if (!v.Text(device, why)) return false;
       if (device.empty() || device == "file:") {
         why = "must be a GPIO chip (a path, gpiochipN, N, its name or label) or file:PATH";
         return false;
       }
       s.device = device;
       return true;
     }},
    LineKey<0>("horn"),
    LineKey<1>("ringback"),
    LineKey<2>("alarm"),
    LineKey<3>("trouble"),
    LineKey<4>("healthy"),
    {"active_low",
     [](OutputsSettings& s, int, Value v, std::string& why) { return StoreActiveLow(s, v, why); }},
};

// Key "1" here fills lines[5], the output that active_low calls lamp.1.
constexpr ConfigKey<OutputsSettings> kLampKeys[] = {
    LineKey<kLampOutputs + 0>("1"), LineKey<kLampOutputs + 1>("2"), LineKey<kLampOutputs + 2>("3"),
    LineKey<kLampOutputs + 3>("4"), LineKey<kLampOutputs + 4>("5"), LineKey<kLampOutputs + 5>("6"),
    LineKey<kLampOutputs + 6>("7"), LineKey<kLampOutputs + 7>("8"),
};

}  // namespace

const ConfigSection<OutputsSettings> kOutputsConfigSection{"outputs", 0, kOutputsKeys};
const ConfigSection<OutputsSettings> kOutputLampsConfigSection{"outputs.lamp", 0, kLampKeys};

std::string_view OutputName(size_t output) {
  return kNames[output];
}

// Unwired outputs are passed on too, with an empty line, so that entry i is always output i.
OutputChoice OutputsSettings::Choice() const {
  OutputChoice choice{device, {}};
  for (size_t i = 0; i < kOutputCount; ++i)
    choice.lines.push_back({std::string(kNames[i]), lines[i], activeLow[i]});
  return choice;
}

bool OutputsSettings::ShowsHealthy() const {
  return device.starts_with("file:") || !lines[kHealthyOutput].empty();
}

bool OutputsSettings::AnyWired() const {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
}

}  // namespace zuduzer
