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
#include "outbox/key_inbox.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"

namespace zuduzer {

// A point's state as the panel shows it: the four codes of its code column. It changes when the
// panel shows the new code, so the record of an event always follows the change it records.
enum class PanelState : uint8_t { Normal, Alarm, Acknowledged, Returned };

// "NO", "AL", "AA" or "RN".
std::string_view StateCode(PanelState state);

struct RunStarted {
  std::string mode;       // the command word as the program took it ("DEMO", "ALARM", "MENU", ...)
  LocalDateTime local;    // also names the run, so that a reader of its events sees a restart
  bool noInputs = false;  // nothing answers the game port: ALARM would watch nothing
};

struct RunEnded {
  int exitCode = 0;
};

// The panel is drawn and its scan begins, every point normal; the legends as the panel shows
// them. From now on until the run ends the panel takes remote keys.
struct PanelReady {
  std::array<std::string, kPointCount> legends;  // code-page-437 bytes
};

// The voice annunciation was switched (V, or the start of the scan); available: V can switch it
// in this run.
struct VoiceChanged {
  bool on = false;
  bool available = false;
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

// One step of a point's sequence as the panel shows it, whether or not the recorder writes it:
// ALARM, ACKNOWLEDGED and RETURN as the records name them, and RESET when a returned point goes
// back to normal. seq counts the run's events from 1 without a gap.
enum class EventKind : uint8_t { Alarm, Acknowledged, Return, Reset };
// "ALARM", "ACKNOWLEDGED", "RETURN" or "RESET".
std::string_view EventKindName(EventKind kind);

struct PointEvent {
  uint64_t seq = 1;
  int point = 1;
  EventKind kind = EventKind::Alarm;
  // Who acted: the key's source for an acknowledgement or a reset, "auto" for the automatic
  // acknowledgement and reset and for the contact's alarm and return.
  KeySource source = KeySource::Auto;
  std::string legend;  // code-page-437 bytes
  LocalDateTime local;
};

// What the panel did with a remote command: taken by a key test of the scan loop, or refused
// there (the panel is not in its scan loop). Expiry is the consumer's own finding.
struct CommandDone {
  RemoteKey key;
  CommandOutcome outcome = CommandOutcome::Taken;
  std::string reason;  // empty when taken
  LocalDateTime local;
};

struct RecordWritten {
  int point = 1;
  RecordKind kind = RecordKind::Alarm;
  std::string legend;
  std::string line;  // the line in its EVENT.DAT form, without the line end, filed or not
  Delivery printer = Delivery::Off;
  Delivery file = Delivery::Off;
  LocalDateTime local;  // when the recorder took the date and time of the line
};

// A point's input trouble began, changed or ended (None), as the live loop found it.
struct TroubleChanged {
  int point = 1;
  InputTrouble trouble = InputTrouble::None;
  std::array<InputTrouble, kPointCount> all{};  // every point's trouble after the change
};

// The recorder's destinations, each a place where the panel's own fault can lie.
enum class RecorderPart : uint8_t { EventFile, Printer };
// "event-file" or "printer".
std::string_view RecorderPartName(RecorderPart part);

// A fault of the panel's own, which its screen shows only to someone at the console: the
// recorder could not write a line to one of its destinations (failing), or a line reached it
// again after a failure (not failing). A consumer keeps each part's latest until the run ends.
struct PanelProblem {
  RecorderPart part = RecorderPart::EventFile;
  bool failing = true;
  // For people, as the log says it: the file or device and the cause ("EVENT.DAT in
  // /var/lib/zuduzer: access denied: ..."); empty when not failing.
  std::string cause;
  uint64_t failures = 0;  // the part's failed writes in this run so far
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

struct Report {
  // The time cursor of the platform clock when it happened, in µs; the screen is due on the
  // terminal no earlier than this moment.
  uint64_t timeUs = 0;
  std::variant<RunStarted, PanelReady, PointChanged, RecordWritten, ScreenChanged, RunEnded,
               PointEvent, CommandDone, VoiceChanged, TroubleChanged, PanelProblem>
      what;
};

using ReportPtr = std::shared_ptr<const Report>;

}  // namespace zuduzer
