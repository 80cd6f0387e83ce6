/*
 * Folds the outbox's reports into the mirror's state and writes that state as the JSON that open
 * pages draw. MirrorState::Apply keeps the newest screen frame whole and hands other reports to
 * the PanelView; Document then reads both without changing them, so a document shows just what has
 * been applied up to that call. The screen goes out as runs of like cells, whose class names come
 * from the same colour table that the page's style rules are made from. CommandAnswer keeps no
 * state and shares only the JSON writing.
 */
#include "remote/web/web_document.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/console.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/screen_renderer.hpp"

namespace zuduzer::web {

// CellClasses indexes this table by the colour numbers that LookOf gives, so a row's position is
// its colour number. A renamed colour stays in step with the page, which builds its rules from
// these rows; a moved one paints wrongly.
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

// Keys in the order written, as the page and the tests have always read them.
using Json = nlohmann::ordered_json;

// Indexed by the enum's value: a new PanelState needs its name at the same position, or the read
// goes past the array.
std::string_view StateName(PanelState state) {
  static constexpr std::string_view kNames[] = {"Normal", "Alarm", "Acknowledged", "Returned"};
  return kNames[static_cast<size_t>(state)];
}

// Texts from outside (the host's name) may hold bytes that are not UTF-8: replaced, not refused.
std::string Dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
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

// Each row as runs of cells that look alike: [classes, text].
Json Rows(const ScreenChanged& screen) {
  Json rows = Json::array();
  for (int row = 1; row <= Console::kRows; ++row) {
    Json runs = Json::array();
    // No key is negative, so -1 marks that the row has no run yet, and endRun writes nothing at
    // the first cell.
    int runKey = -1;
    std::string text;
    auto endRun = [&] {
      if (runKey < 0) return;
      runs.push_back(
          Json::array({CellClasses(static_cast<uint8_t>(runKey & 0xFF), runKey > 0xFF), text}));
      text.clear();
    };
    for (int column = 1; column <= Console::kColumns; ++column) {
      const Cell& cell =
          screen.cells[static_cast<size_t>((row - 1) * Console::kColumns + column - 1)];
      bool cursor =
          screen.cursorVisible && column == screen.cursorColumn && row == screen.cursorRow;
      // The cursor sets a bit above the attribute byte, so its cell forms a run of its own even
      // among cells of the same colours. Attribute 0x1E under the cursor gives 0x11E; endRun takes
      // 0x1E back from the low byte and the cursor from the value being over 0xFF.
      int key = cell.attr | (cursor ? 0x100 : 0);
      if (key != runKey) {
        // Before runKey changes, since endRun takes the finished run's classes from it.
        endRun();
        runKey = key;
      }
      AppendUtf8(text, Cp437ToCodePoint(cell.ch));
    }
    // No differing cell follows the last column, so the row's last run is closed here.
    endRun();
    rows.push_back(std::move(runs));
  }
  return rows;
}

std::string TimeOfDay(const LocalDateTime& t) {
  char text[16];
  // The remainders hold each field to two digits and at most a sign, so the text fits the 16 bytes
  // whatever the time holds.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

Json EventJson(const PointEvent& event, bool recordFailed) {
  // nlohmann makes an object of a list whose elements are all pairs that start with a string; one
  // element of another shape would turn the whole into an array.
  return {{"seq", event.seq},
          {"point", event.point},
          {"kind", EventKindName(event.kind)},
          {"source", KeySourceName(event.source)},
          {"time", TimeOfDay(event.local)},
          {"legend", Cp437GlyphsToUtf8(event.legend)},
          {"failed", recordFailed}};
}

}  // namespace

std::string CommandAnswer(std::string_view command, CommandOutcome outcome,
                          std::string_view reason) {
  Json answer = {{"command", command}, {"result", CommandOutcomeName(outcome)}};
  // The page appends the reason to its message for any result but "taken", so it has to be there
  // then.
  if (outcome != CommandOutcome::Taken) answer["reason"] = Cp437GlyphsToUtf8(reason);
  return Dump(answer) + "\n";
}

void MirrorState::Apply(const Report& report) {
  // A frame replaces the one before it entirely and does not reach the view, which keeps the
  // points, events and run.
  if (const auto* frame = std::get_if<ScreenChanged>(&report.what)) {
    screen_ = *frame;
    haveScreen_ = true;
    return;
  }
  view_.Apply(report);
}

std::string MirrorState::Document(uint64_t version, bool commands, uint64_t dropped,
                                  std::string_view name) const {
  Json points = Json::array();
  for (int k = 1; k <= kPointCount; ++k) {
    const PanelView::Point& p = view_.At(k);
    // The legend as the panel shows it, padding and all.
    points.push_back({{"point", k},
                      {"code", StateCode(p.state)},
                      {"state", StateName(p.state)},
                      {"legend", Cp437GlyphsToUtf8(p.legend)},
                      {"trouble", TroubleWord(p.trouble)}});
  }
  Json events = Json::array();
  for (const ViewEvent& e : view_.Events()) events.push_back(EventJson(e.event, e.recordFailed));
  // The panel's own faults, which its screen shows only at the console.
  Json problems = Json::array();
  // Only failing parts are listed, so an empty array tells the page to take its fault banners
  // down.
  for (RecorderPart part : {RecorderPart::EventFile, RecorderPart::Printer}) {
    if (view_.Problem(part))
      problems.push_back({{"part", RecorderPartName(part)}, {"cause", view_.ProblemCause(part)}});
  }
  Json document = {{"version", version},
                   {"name", name},
                   {"mode", view_.Mode()},
                   {"running", view_.Running()},
                   {"commands", commands && view_.Scanning()},
                   {"dropped", dropped},
                   {"noInputs", view_.NoInputs()},
                   {"cursor",
                    {{"column", screen_.cursorColumn},
                     {"row", screen_.cursorRow},
                     {"visible", screen_.cursorVisible}}},
                   {"rows", haveScreen_ ? Rows(screen_) : Json::array()},
                   {"points", std::move(points)},
                   {"problems", std::move(problems)},
                   {"events", std::move(events)}};
  return Dump(document);
}

}  // namespace zuduzer::web
