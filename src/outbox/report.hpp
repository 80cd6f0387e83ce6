// What the outbox tells its consumers: the start and end of a run, each change of a point's
// state, each event record the recorder writes, and each changed screen. Reports are immutable
// and shared: one report reaches every consumer without a copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "annunciator/point_table.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"

namespace zuduzer {

// A point's state as the panel shows it: the four codes of its code column. It changes when the
// panel shows the new code, so the record of an event always follows the change it records.
enum class PanelState : uint8_t { Normal, Alarm, Acknowledged, Returned };

// "NO", "AL", "AA" or "RN".
std::string_view StateCode(PanelState state);

struct RunStarted {
  std::string mode;  // the command word as the program took it ("DEMO", "ALARM", "MENU", ...)
  LocalDateTime local;
  bool noInputs = false;  // nothing answers the game port: ALARM would watch nothing
};

struct RunEnded {
  int exitCode = 0;
};

// The panel is drawn and its scan begins, every point normal; the legends as the panel shows
// them.
struct PanelReady {
  std::array<std::string, kPointCount> legends;  // code-page-437 bytes
};

struct PointChanged {
  int point = 1;  // 1..8
  PanelState from = PanelState::Normal;
  PanelState to = PanelState::Normal;
  std::string legend;  // code-page-437 bytes, as on the panel
  LocalDateTime local;
  // Every point's state after the change, so that a consumer that lost reports is right again.
  // Every point starts a run normal, as the panel is first drawn.
  std::array<PanelState, kPointCount> all{};
};

enum class RecordKind : uint8_t { Alarm, Acknowledged, Return };
// "ALARM", "ACKNOWLEDGED" or "RETURN".
std::string_view RecordKindName(RecordKind kind);

// What became of a record on one destination.
enum class Delivery : uint8_t { Off, Taken, Failed };

struct RecordWritten {
  int point = 1;
  RecordKind kind = RecordKind::Alarm;
  std::string legend;
  std::string line;  // the line in its EVENT.DAT form, without the line end, filed or not
  Delivery printer = Delivery::Off;
  Delivery file = Delivery::Off;
  LocalDateTime local;  // when the recorder took the date and time of the line
};

struct ScreenChanged {
  Console::Cells cells;
  int cursorColumn = 1;  // from 1
  int cursorRow = 1;
  bool cursorVisible = false;
  // The blink phase at the frame's time: false hides the characters of blinking cells. The
  // phase flips every kBlinkPhaseUs from blinkEpochUs on, so a consumer can keep blinking
  // between frames in step with the terminal.
  bool blinkVisible = true;
  uint64_t blinkEpochUs = 0;
};

// Each blink phase lasts this long, as on the terminal.
inline constexpr uint64_t kBlinkPhaseUs = 250000;

struct Report {
  // The time cursor of the platform clock when it happened, in µs; the screen is due on the
  // terminal no earlier than this moment.
  uint64_t timeUs = 0;
  std::variant<RunStarted, PanelReady, PointChanged, RecordWritten, ScreenChanged, RunEnded> what;
};

using ReportPtr = std::shared_ptr<const Report>;

}  // namespace zuduzer
