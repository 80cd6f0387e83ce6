#include "remote/web/web_document.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace zuduzer::web {
namespace {

Report Frame() {
  ScreenChanged frame;
  for (Cell& cell : frame.cells) cell = {' ', 0x07};
  auto put = [&](int column, int row, uint8_t ch, uint8_t attr) {
    frame.cells[static_cast<size_t>((row - 1) * 80 + column - 1)] = {ch, attr};
  };
  for (int column = 10; column <= 13; ++column) put(column, 12, 219, 0x84);  // blinking red █
  put(1, 1, '"', 0x1E);                                                      // yellow on blue
  put(2, 1, '\\', 0x1E);
  put(3, 1, 1, 0x1E);  // ☺
  frame.cursorVisible = true;
  frame.cursorColumn = 40;
  frame.cursorRow = 25;
  return Report{0, frame};
}

Report Event(uint64_t seq, int point, EventKind kind, KeySource source) {
  return Report{0, PointEvent{seq, point, kind, source, "PORTE \x82",  // é
                              LocalDateTime{2024, 5, 1, 3, 21, 4, 5, 0}}};
}

TEST(WebDocument, ScreenRowsAreRunsOfGlyphsInTheTerminalsColours) {
  MirrorState state;
  state.Apply(Frame());
  std::string doc = state.Document(7, false, 0);
  EXPECT_NE(doc.find("\"version\":7"), std::string::npos);
  // Row 1: the three cells in one run, escaped; the rest of the row in the default colours.
  EXPECT_NE(doc.find("\"rows\":[[[\"fg-yellow bg-blue\",\"\\\"\\\\\u263a\"],[\"fg-lightgrey "
                     "bg-black\",\"" +
                     std::string(77, ' ') + "\"]]"),
            std::string::npos)
      << doc.substr(0, 300);
  // Point 3's light: its own run, blinking red.
  EXPECT_NE(doc.find("[\"fg-red bg-black blink\",\"\u2588\u2588\u2588\u2588\"]"),
            std::string::npos);
  // The cursor's cell is a run of its own.
  EXPECT_NE(doc.find("[\"fg-lightgrey bg-black cursor\",\" \"]"), std::string::npos);
  EXPECT_NE(doc.find("\"cursor\":{\"column\":40,\"row\":25,\"visible\":true}"), std::string::npos);
}

TEST(WebDocument, LegendsFromTheStartAndEventsNewestFirstWithinTheLimit) {
  MirrorState state;
  EXPECT_NE(state.Document(1, true, 3).find("\"rows\":[]"), std::string::npos);
  EXPECT_NE(state.Document(1, true, 3).find("\"commands\":false"), std::string::npos)
      << "no commands before the scan loop";
  PanelReady ready;
  ready.legends[0] = "FRONT DOOR        ";
  state.Apply(Report{0, ready});
  EXPECT_NE(state.Document(1, true, 3, "zuduzer cupboard").find("\"name\":\"zuduzer cupboard\""),
            std::string::npos);
  PointChanged change;
  change.point = 3;
  change.from = PanelState::Normal;
  change.to = PanelState::Alarm;
  change.legend = "PORTE \x82";
  change.all[2] = PanelState::Alarm;
  change.all[6] = PanelState::Returned;
  state.Apply(Report{0, change});
  for (uint64_t i = 0; i <= MirrorState::kEventsKept; ++i) {
    state.Apply(Event(i + 1, 3, EventKind::Alarm, KeySource::Auto));
  }
  state.Apply(Event(MirrorState::kEventsKept + 2, 3, EventKind::Acknowledged, KeySource::Web));
  RecordWritten record;
  record.point = 3;
  record.kind = RecordKind::Acknowledged;
  record.file = Delivery::Failed;
  state.Apply(Report{0, record});
  std::string doc = state.Document(2, true, 3);
  EXPECT_NE(doc.find("{\"point\":3,\"code\":\"AL\",\"state\":\"Alarm\",\"legend\":\"PORTE \u00e9\","
                     "\"trouble\":\"none\"}"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("{\"point\":7,\"code\":\"RN\",\"state\":\"Returned\""), std::string::npos);
  EXPECT_NE(doc.find("{\"point\":1,\"code\":\"NO\",\"state\":\"Normal\",\"legend\":\"FRONT DOOR"),
            std::string::npos)
      << "a legend before any change";
  EXPECT_NE(doc.find("\"events\":[{\"seq\":52,\"point\":3,\"kind\":\"ACKNOWLEDGED\","
                     "\"source\":\"web\",\"time\":\"21:04:05\",\"legend\":\"PORTE \u00e9\","
                     "\"failed\":true}"),
            std::string::npos)
      << doc;
  EXPECT_EQ(doc.find("{\"seq\":2,"), std::string::npos) << "the oldest are dropped";
  EXPECT_NE(doc.find("{\"seq\":3,"), std::string::npos);
  EXPECT_NE(doc.find("\"commands\":true,\"dropped\":3,\"noInputs\":false"), std::string::npos);
}

// A point's input trouble shows beside its state until it ends; a run on no input says so, and
// a new run starts with no trouble.
TEST(WebDocument, TroubleBesideTheStateAndTheNoInputBanner) {
  MirrorState state;
  TroubleChanged trouble{5, InputTrouble::SensorOffline, {}};
  trouble.all[4] = InputTrouble::SensorOffline;
  state.Apply(Report{0, trouble});
  std::string doc = state.Document(1, false, 0);
  EXPECT_NE(doc.find("\"point\":5,\"code\":\"NO\",\"state\":\"Normal\",\"legend\":\"\","
                     "\"trouble\":\"sensor-offline\""),
            std::string::npos)
      << doc;
  RunStarted start;
  start.mode = "ALARM";
  start.noInputs = true;
  state.Apply(Report{0, start});
  doc = state.Document(2, false, 0);
  EXPECT_NE(doc.find("\"noInputs\":true"), std::string::npos);
  EXPECT_EQ(doc.find("sensor-offline"), std::string::npos);
}

// A recorder's part that cannot write is the panel's own fault: listed with its cause until a
// line reaches it again.
TEST(WebDocument, ARecorderThatCannotWriteIsListedUntilItWritesAgain) {
  MirrorState state;
  auto problems = [&] { return nlohmann::json::parse(state.Document(1, false, 0))["problems"]; };
  EXPECT_EQ(problems(), nlohmann::json::array());
  const std::string cause = "EVENT.DAT in /var/lib/zuduzer: access denied: Permission denied";
  state.Apply(Report{0, PanelProblem{RecorderPart::EventFile, true, cause, 1}});
  EXPECT_EQ(problems(), (nlohmann::json{{{"part", "event-file"}, {"cause", cause}}}));
  state.Apply(Report{0, PanelProblem{RecorderPart::EventFile, false, "", 1}});
  EXPECT_EQ(problems(), nlohmann::json::array());
}

// A legend's control bytes are its glyphs; the host's name, from outside, may hold control
// characters and bytes that are not UTF-8: the document is valid JSON all the same.
TEST(WebDocument, ControlCharactersAndNonAsciiComeOutAsValidJson) {
  MirrorState state;
  PanelReady ready;
  ready.legends[0] = "TAB\t LF\n NUL" + std::string(1, '\0') + " \x82 \x7f";
  state.Apply(Report{0, ready});
  std::string doc = state.Document(1, false, 0, "zuduzer h\x01st\n\t\"q\" caf\xc3\xa9 \xff");
  nlohmann::json json = nlohmann::json::parse(doc, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << doc;
  EXPECT_EQ(json["points"][0]["legend"], "TAB\u25cb LF\u25d9 NUL  \u00e9 \u2302");
  EXPECT_EQ(json["name"], "zuduzer h\u0001st\n\t\"q\" caf\u00e9 \ufffd");
  EXPECT_EQ(
      nlohmann::json::parse(CommandAnswer("reset", CommandOutcome::Refused, "x\x01\x82")),
      (nlohmann::json{{"command", "reset"}, {"result", "refused"}, {"reason", "x\u263a\u00e9"}}));
}

}  // namespace
}  // namespace zuduzer::web
