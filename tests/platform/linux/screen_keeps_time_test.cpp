// The screen keeps time with the sound: what a screen writes after a spoken phrase reaches the
// display only once the phrase has been heard. The real clock runs over a machine whose real
// time moves only while the program waits (busy work, such as the speech, takes none), with the
// front end's rule for the display: a frame is shown when real time reaches the moment of the
// time cursor at which it was written.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/terminal/screen_timeline.hpp"
#include "recorder/event_recorder.hpp"
#include "shell/private/shell.hpp"

namespace zuduzer {
namespace {

struct Paint {
  uint64_t realUs;
  ScreenSnapshot frame;
};

// A text at a place, in a colour when attr is given.
struct Watch {
  int column, row;
  std::string text;
  std::optional<uint8_t> attr;

  bool In(const Console::Cells& cells) const {
    for (size_t i = 0; i < text.size(); ++i) {
      const Cell& cell = cells[static_cast<size_t>((row - 1) * Console::kColumns + column - 1) + i];
      if (cell.ch != static_cast<uint8_t>(text[i]) || (attr && cell.attr != *attr)) return false;
    }
    return true;
  }
};

class PacedMachine : public ClockHost {
 public:
  explicit PacedMachine(const Console& console) : console_(console), timeline_(console) {}

  uint64_t MonotonicUs() override { return realUs; }
  void MarkScreen(uint64_t cursorUs) override {
    timeline_.Mark(cursorUs);
    for (size_t i = 0; i < watches.size(); ++i) {
      if (!written[i] && watches[i].In(console_.AllCells())) written[i] = cursorUs;
    }
  }
  void WaitUntilUs(uint64_t deadlineUs, WaitKind) override {
    for (;;) {
      const ScreenSnapshot& frame = timeline_.ShownAt(realUs);
      if (paints.empty() || !(paints.back().frame == frame)) paints.push_back({realUs, frame});
      if (realUs >= deadlineUs) return;
      realUs = std::min(deadlineUs, timeline_.NextDueUs());
    }
  }
  LocalDateTime LocalAt(uint64_t) override { return LocalDateTime{}; }

  void WatchFor(const Watch& watch) {
    watches.push_back(watch);
    written.emplace_back();
  }
  // When the watched text was first painted, if ever.
  std::optional<uint64_t> FirstPaintUs(const Watch& watch) const {
    for (const Paint& paint : paints) {
      if (watch.In(paint.frame.cells)) return paint.realUs;
    }
    return std::nullopt;
  }

  uint64_t realUs = 1000000;
  std::vector<Watch> watches;
  std::vector<std::optional<uint64_t>> written;  // the cursor when each watch first held
  std::vector<Paint> paints;

 private:
  const Console& console_;
  ScreenTimeline timeline_;
};

// Always a key (Enter): the screens' key tests end their loops at once.
class EnterKeyboard : public Keyboard {
 public:
  explicit EnterKeyboard(LinuxClock& clock) : clock_(clock) {}
  bool KeyPressed() override {
    clock_.CatchUp();
    return true;
  }
  uint8_t ReadKey() override {
    clock_.CatchUp();
    return kKeyEnter;
  }
  void Flush() override { clock_.CatchUp(); }
  void PassBegins() override {}

 private:
  LinuxClock& clock_;
};

struct PacedFixture {
  fake::FakePlatform fake;
  PacedMachine machine{fake.console};
  LinuxClock clock{machine};
  EnterKeyboard keyboard{clock};
  Speaker speaker{clock, fake.speakerLog};
  Platform platform{clock,      fake.console, keyboard,      speaker,
                    fake.files, fake.printer, fake.gamePort, NoSupervisor()};
  Context ctx{platform};
};

// The last speaker change at or before a moment, which must be part of a spoken phrase (the
// speech writes the speaker's data line thousands of times a second, a tone a few times).
uint64_t LastSpeechSampleUs(const std::vector<fake::SpeakerEvent>& events, uint64_t byUs) {
  size_t last = 0;
  for (size_t i = 0; i < events.size() && events[i].timeUs <= byUs; ++i) last = i;
  int inLast50Ms = 0;
  for (size_t i = 0; i <= last; ++i) inLast50Ms += events[i].timeUs + 50000 >= events[last].timeUs;
  EXPECT_GT(inLast50Ms, 500) << "no phrase was spoken just before the text";
  return events[last].timeUs;
}

TEST(ScreenKeepsTimeWithSound, TextWrittenAfterSpeechIsPaintedOnlyOnceTheSpeechHasPlayed) {
  struct Case {
    const char* what;
    std::function<void(PacedFixture&)> run;
    Watch text;  // written right after a spoken phrase
  };
  auto title = [](PacedFixture& f) { ShowTitleScreen(f.ctx); };
  auto caution = [](PacedFixture& f) { ShowCautionScreen(f.ctx); };
  auto printerTest = [](PacedFixture& f) {
    f.fake.printer.results = {io::kDeviceNotReady};
    PrintRecorderHeader(f.ctx);
  };
  const Case cases[] = {
      {"title: PRESENTS turns light red", title, {43, 1, "PRESENTS", 0x0C}},
      {"title: the version line", title, {33, 18, "01/01/90 VER.1.0", std::nullopt}},
      {"caution: the first message",
       caution,
       {22, 22, " PLEASE Read and UNDERSTAND CAUTION.", std::nullopt}},
      {"printer test: the printer error", printerTest, {63, 23, " PRINTER ERROR! ", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacedFixture f;
    f.machine.WatchFor(c.text);
    c.run(f);
    f.clock.DelayMs(0);  // the program's next wait
    ASSERT_TRUE(f.machine.written[0].has_value()) << "never written\n" << f.fake.Dump();
    std::optional<uint64_t> painted = f.machine.FirstPaintUs(c.text);
    ASSERT_TRUE(painted.has_value()) << "never painted";
    EXPECT_GE(*painted, LastSpeechSampleUs(f.fake.speakerLog.events, *f.machine.written[0]));
  }
}

TEST(ScreenKeepsTimeWithSound, WhatIsOverwrittenDuringSpeechIsSeenAndMessagesHoldTheirTime) {
  {
    // "PRESENTS" shows in yellow while its company's name is spoken, before turning light red.
    PacedFixture f;
    Watch yellow{43, 1, "PRESENTS", 0x0E};
    f.machine.WatchFor(yellow);
    ShowTitleScreen(f.ctx);
    EXPECT_TRUE(f.machine.FirstPaintUs(yellow).has_value());
  }
  {
    // Each caution message stays four seconds, the first one included.
    PacedFixture f;
    ShowCautionScreen(f.ctx);
    std::optional<uint64_t> first = f.machine.FirstPaintUs({22, 22, " PLEASE Read", std::nullopt});
    std::optional<uint64_t> second =
        f.machine.FirstPaintUs({22, 22, " It is To Your", std::nullopt});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second - *first, 4000000u);
  }
}

}  // namespace
}  // namespace zuduzer
