// The words a remote operator may send and the panel's keys they stand for, one table for every
// remote part: each part offers those of them it serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zuduzer {

struct RemoteCommand {
  std::string_view word;      // in lower case
  uint8_t key;                // the operator key it presses
  std::optional<bool> voice;  // "voice on" / "voice off": V only when the voice is not so already
};

inline constexpr RemoteCommand kRemoteCommands[] = {
    {"acknowledge", 'A', std::nullopt}, {"reset", 'R', std::nullopt},
    {"voice", 'V', std::nullopt},       {"voice on", 'V', true},
    {"voice off", 'V', false},
};

// The command of a word as the table spells it; null for any other.
constexpr const RemoteCommand* FindRemoteCommand(std::string_view word) {
  for (const RemoteCommand& command : kRemoteCommands) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

}  // namespace zuduzer
