#include "remote/web/web_document.hpp"

#include <cstdio>
#include <variant>

#include "platform/console.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/screen_renderer.hpp"

namespace zuduzer::web {

const std::array<DosColour, 16> kDosColours = {{
    {"black", "#000000"},
    {"blue", "#0000aa"},
    {"green", "#00aa00"},
    {"cyan", "#00aaaa"},
    {"red", "#aa0000"},
    {"magenta", "#aa00aa"},
    {"brown", "#aa5500"},
    {"lightgrey", "#aaaaaa"},
    {"darkgrey", "#555555"},
    {"lightblue", "#5555ff"},
    {"lightgreen", "#55ff55"},
    {"lightcyan", "#55ffff"},
    {"lightred", "#ff5555"},
    {"lightmagenta", "#ff55ff"},
    {"yellow", "#ffff55"},
    {"white", "#ffffff"},
}};

namespace {

std::string_view StateName(PanelState state) {
  static constexpr std::string_view kNames[] = {"Normal", "Alarm", "Acknowledged", "Returned"};
  return kNames[static_cast<size_t>(state)];
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '"';
}

// The classes of one cell: its colours as the terminal shows them, blinking, the cursor.
std::string CellClasses(uint8_t attr, bool cursor) {
  CellLook look = LookOf(attr);
  std::string classes = "fg-";
  classes += kDosColours[static_cast<size_t>(look.foreground)].name;
  classes += " bg-";
  classes += kDosColours[static_cast<size_t>(look.background)].name;
  if (look.blinking) classes += " blink";
  if (cursor) classes += " cursor";
  return classes;
}

void AppendRows(std::string& out, const ScreenChanged& screen) {
  out += '[';
  for (int row = 1; row <= Console::kRows; ++row) {
    if (row > 1) out += ',';
    out += '[';
    int runKey = -1;
    std::string text;
    auto endRun = [&] {
      if (runKey < 0) return;
      out += '[';
      AppendJsonString(out, CellClasses(static_cast<uint8_t>(runKey & 0xFF), runKey > 0xFF));
      out += ',';
      AppendJsonString(out, text);
      out += ']';
      text.clear();
    };
    for (int column = 1; column <= Console::kColumns; ++column) {
      const Cell& cell =
          screen.cells[static_cast<size_t>((row - 1) * Console::kColumns + column - 1)];
      bool cursor =
          screen.cursorVisible && column == screen.cursorColumn && row == screen.cursorRow;
      int key = cell.attr | (cursor ? 0x100 : 0);
      if (key != runKey) {
        if (runKey >= 0) {
          endRun();
          out += ',';
        }
        runKey = key;
      }
      AppendUtf8(text, Cp437ToCodePoint(cell.ch));
    }
    endRun();
    out += ']';
  }
  out += ']';
}

std::string TimeOfDay(const LocalDateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

void AppendEvent(std::string& out, const PointEvent& event, bool recordFailed) {
  out += "{\"seq\":" + std::to_string(event.seq) + ",\"point\":" + std::to_string(event.point) +
         ",\"kind\":";
  AppendJsonString(out, EventKindName(event.kind));
  out += ",\"source\":";
  AppendJsonString(out, KeySourceName(event.source));
  out += ",\"time\":";
  AppendJsonString(out, TimeOfDay(event.local));
  out += ",\"legend\":";
  AppendCp437Json(out, event.legend);
  out += recordFailed ? ",\"failed\":true}" : ",\"failed\":false}";
}

}  // namespace

void AppendCp437Json(std::string& out, std::string_view bytes) {
  std::string utf8;
  for (char ch : bytes) AppendUtf8(utf8, Cp437ToCodePoint(static_cast<uint8_t>(ch)));
  AppendJsonString(out, utf8);
}

void MirrorState::Apply(const Report& report) {
  if (const auto* frame = std::get_if<ScreenChanged>(&report.what)) {
    screen_ = *frame;
    haveScreen_ = true;
  } else if (const auto* change = std::get_if<PointChanged>(&report.what)) {
    states_ = change->all;
    legends_[static_cast<size_t>(change->point - 1)] = change->legend;
  } else if (const auto* event = std::get_if<PointEvent>(&report.what)) {
    legends_[static_cast<size_t>(event->point - 1)] = event->legend;
    events_.push_front({*event});
    if (events_.size() > kEventsKept) events_.pop_back();
  } else if (const auto* record = std::get_if<RecordWritten>(&report.what)) {
    // A record follows the event it records, or (an acknowledgement of several points) comes
    // just before the later points' events: the newest event of its point and kind.
    bool failed = record->printer == Delivery::Failed || record->file == Delivery::Failed;
    auto kind = static_cast<EventKind>(record->kind);
    for (Event& e : events_) {
      if (e.event.point != record->point || e.event.kind != kind) continue;
      e.recordFailed = e.recordFailed || failed;
      break;
    }
  } else if (const auto* ready = std::get_if<PanelReady>(&report.what)) {
    legends_ = ready->legends;
    scanning_ = true;
  } else if (const auto* trouble = std::get_if<TroubleChanged>(&report.what)) {
    troubles_ = trouble->all;
  } else if (const auto* start = std::get_if<RunStarted>(&report.what)) {
    mode_ = start->mode;
    running_ = true;
    noInputs_ = start->noInputs;
    troubles_ = {};
  } else if (std::holds_alternative<RunEnded>(report.what)) {
    running_ = false;
    scanning_ = false;
  }
}

std::string MirrorState::Document(uint64_t version, bool commands, uint64_t dropped,
                                  std::string_view name) const {
  std::string out;
  out.reserve(16384);
  out += "{\"version\":" + std::to_string(version) + ",\"name\":";
  AppendJsonString(out, name);
  out += ",\"mode\":";
  AppendJsonString(out, mode_);
  out += running_ ? ",\"running\":true" : ",\"running\":false";
  out += commands && scanning_ ? ",\"commands\":true" : ",\"commands\":false";
  out += ",\"dropped\":" + std::to_string(dropped);
  out += noInputs_ ? ",\"noInputs\":true" : ",\"noInputs\":false";
  out += ",\"cursor\":{\"column\":" + std::to_string(screen_.cursorColumn) +
         ",\"row\":" + std::to_string(screen_.cursorRow) +
         (screen_.cursorVisible ? ",\"visible\":true}" : ",\"visible\":false}");
  out += ",\"rows\":";
  if (haveScreen_) {
    AppendRows(out, screen_);
  } else {
    out += "[]";
  }
  out += ",\"points\":[";
  for (size_t i = 0; i < kPointCount; ++i) {
    if (i > 0) out += ',';
    out += "{\"point\":" + std::to_string(i + 1) + ",\"code\":";
    AppendJsonString(out, StateCode(states_[i]));
    out += ",\"state\":";
    AppendJsonString(out, StateName(states_[i]));
    out += ",\"legend\":";
    AppendCp437Json(out, legends_[i]);
    out += ",\"trouble\":";
    AppendJsonString(out, TroubleWord(troubles_[i]));
    out += '}';
  }
  out += "],\"events\":[";
  for (size_t i = 0; i < events_.size(); ++i) {
    if (i > 0) out += ',';
    AppendEvent(out, events_[i].event, events_[i].recordFailed);
  }
  out += "]}";
  return out;
}

}  // namespace zuduzer::web
