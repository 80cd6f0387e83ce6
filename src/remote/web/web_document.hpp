// What the web mirror knows of the panel, kept from the outbox's reports, and the state document
// that every open page reads: the screen as runs of text in the terminal's colours, each point's
// state, legend and trouble, the recorder's parts that fail to write, and the last event
// records, newest first. Built once per change on the
// mirror's own thread; the requests are answered from the finished text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "outbox/report.hpp"
#include "remote/panel_view.hpp"

namespace zuduzer::web {

// The sixteen display colours in the console's order: the class name a page uses for each and
// how it is painted.
struct DosColour {
  std::string_view name;
  std::string_view rgb;
};
extern const std::array<DosColour, 16> kDosColours;

class MirrorState {
 public:
  static constexpr size_t kEventsKept = PanelView::kEventsKept;

  void Apply(const Report& report);

  // The state document (JSON). commands: the page may offer acknowledge and reset (it does so
  // only while the panel is in its scan loop); name: the panel's name for the page's title.
  std::string Document(uint64_t version, bool commands, uint64_t dropped,
                       std::string_view name = {}) const;

  // The frame's blink epoch on the platform clock (µs); 0 before the first frame.
  uint64_t BlinkEpochUs() const { return screen_.blinkEpochUs; }

 private:
  PanelView view_;
  ScreenChanged screen_;
  bool haveScreen_ = false;
};

// The answer to a remote command, one line of JSON: {"command":"reset","result":"taken"}, with
// "reason" (code-page-437 text) unless taken.
std::string CommandAnswer(std::string_view command, CommandOutcome outcome,
                          std::string_view reason);

}  // namespace zuduzer::web
