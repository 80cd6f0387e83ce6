// The eight monitored points: their sequence and event states, the per-point constants of the
// panel and the voice, and the simulated contacts of the demo.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/game_port.hpp"

namespace zuduzer {

enum class SequenceState : int16_t { Normal = 1, Alarm, Acknowledged, Returned, Cleared };

// The code a point's display shows for a state: "NO", "AL", "AA" or "RN"; a cleared point shows
// "NO" again.
constexpr std::string_view ShownCode(SequenceState state) {
  constexpr std::array<std::string_view, 5> kCodes = {"NO", "AL", "AA", "RN", "NO"};
  return kCodes[static_cast<size_t>(state) - 1];
}

enum class EventState : int16_t {
  Idle = 0,
  AlarmDue,
  AlarmRecorded,
  AckDue,
  AckRecorded,
  ReturnDue
};

struct AlarmPoint {
  SequenceState sequenceState = SequenceState::Normal;
  EventState eventState = EventState::Idle;
  int16_t inputActive = 0;
  // Beside the sequence: why the point's input cannot be trusted now (the live loop keeps it).
  InputTrouble trouble = InputTrouble::None;
};

// Where a point stands on the panel and how its number is said.
struct PointInfo {
  int lightColumn;
  int row;
  int codeColumn;  // the legend starts at codeColumn + 5
  std::string_view voiceWord;
};

inline constexpr std::array<PointInfo, kPointCount> kPointInfo = {{
    {10, 8, 16, "Wh-UH-N"},
    {10, 10, 16, "T-OO"},
    {10, 12, 16, "Th-R-EE"},
    {10, 14, 16, "F-OH-R"},
    {48, 8, 54, "F-ah-EE-V"},
    {48, 10, 54, "S-IH-K-S"},
    {48, 12, 54, "S-EH-V-EH-N"},
    {48, 14, 54, "A-EE-T"},
}};

inline const PointInfo& InfoOf(int point) {
  return kPointInfo[static_cast<size_t>(point - 1)];
}

// Points are numbered 1 to 8 and always walked in that order.
class PointTable {
 public:
  AlarmPoint& operator[](int point) { return points_[static_cast<size_t>(point - 1)]; }
  const AlarmPoint& operator[](int point) const { return points_[static_cast<size_t>(point - 1)]; }

 private:
  std::array<AlarmPoint, kPointCount> points_{};
};

// The simulated contacts of the demo, held beside the point table.
struct DemoContact {
  int16_t demoContact = 0;  // 1: the contact is in alarm
  uint8_t demoArmed = 1;    // 1: the next press of the digit sets the contact
};

}  // namespace zuduzer
