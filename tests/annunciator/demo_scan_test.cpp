#include "annunciator/demo_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "annunciator/observe.hpp"
#include "annunciator/private/annunciator.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

using SS = SequenceState;
using ES = EventState;

// One scripted action: at the first key poll where `when` holds, and `laterPolls` polls after
// it, the keys are typed; they are then waiting at that very poll.
struct Step {
  std::function<bool()> when;
  std::string keys;
  int laterPolls = 0;
};

// A demo run on the fake machine, driven by what the program shows at its key polls.
class DemoRun {
 public:
  explicit DemoRun(int watchedPoint = 1) : watched_(watchedPoint) {
    ctx.settings.alarmStyle = Havic;
    ctx.settings.resetStyle = ConLow;
    ctx.settings.voiceOn = 1;
    for (int k = 1; k <= kPointCount; ++k) ctx.legends[k] = "POINT " + std::to_string(k);
    test::FileRecordsOn(f);
    f.fake.clock.limitUs = 20ull * 60 * 1000000;  // a stuck script ends the run
    f.fake.keyboard.onIdle = [this] { OnPoll(); };
  }

  void Run() {
    ctx.windows.SaveScreen(ScreenSlot::Panel);
    savedPanel = f.fake.console.AllCells();
    EXPECT_NO_THROW(RunDemoScan(ctx));
    EXPECT_EQ(next_, steps.size()) << "steps left untyped\n" << f.fake.Dump();
  }

  std::string Code(int k) const {
    const PointInfo& info = InfoOf(k);
    return f.fake.Text(info.codeColumn, info.row, 2);
  }
  SS Seq(int k) const { return ctx.points[k].sequenceState; }
  int Armed(int k) const { return ctx.demo[static_cast<size_t>(k - 1)].demoArmed; }
  int Count(const std::string& sound) const {
    auto sounds = test::SoundsPlayed(f.fake.speakerLog);
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
  }
  // The sounds before the step that typed the accepted Q (its time is when it was handled).
  std::string SoundsBefore(size_t step) const {
    return test::Joined(test::SoundsPlayed(f.fake.speakerLog, 0, typedAtUs.at(step)));
  }
  std::string SoundsFrom(size_t step) const {
    return test::Joined(test::SoundsPlayed(f.fake.speakerLog, typedAtUs.at(step)));
  }

  fake::Fixture f;
  Context& ctx = f.ctx;
  std::vector<Step> steps;
  std::vector<uint64_t> typedAtUs;
  std::vector<std::string> codes;  // the watched point's code, each change seen at a poll
  Console::Cells savedPanel;

 private:
  void OnPoll() {
    std::string code = Code(watched_);
    if (code != "  " && (codes.empty() || codes.back() != code)) codes.push_back(code);
    if (next_ >= steps.size()) return;
    if (waitPolls_ < 0) {
      if (!steps[next_].when()) return;
      waitPolls_ = steps[next_].laterPolls;
    }
    if (waitPolls_-- > 0) return;
    typedAtUs.push_back(f.fake.clock.NowUs());
    f.fake.keyboard.Type(steps[next_++].keys);
  }

  int watched_;
  size_t next_ = 0;
  int waitPolls_ = -1;
};

auto Always() {
  return [] { return true; };
}

using Records = std::vector<std::string>;

TEST(DemoScan, HeldAlarmRepeatsUntilAcknowledgedThenShowsReturnAtOnce) {
  DemoRun run;
  run.steps = {
      {Always(), "1"},
      {[&] { return run.Armed(1) == 0; }, "1"},           // released after the first display
      {[&] { return run.Count("Havic") >= 3; }, "A", 1},  // between passes, after 3 displays
      {[&] { return run.Seq(1) == SS::Returned; }, "R"},
      {[&] { return run.Code(1) == "NO"; }, "Q"},
  };
  run.Run();
  EXPECT_EQ(run.codes, (Records{"AL", "RN", "NO"}));
  EXPECT_EQ(run.SoundsBefore(4), "Havic Havic Havic ConLow");
  EXPECT_EQ(run.Seq(1), SS::Normal);
  EXPECT_EQ(run.ctx.points[1].eventState, ES::Idle);
  // Acknowledged with the contact already normal: no ACKNOWLEDGED record.
  EXPECT_EQ(test::FiledRecords(run.f.fake), (Records{"POINT 1 ALARM", "POINT 1 RETURN"}));
}

TEST(DemoScan, AcknowledgingTheShownHeldAlarmGoesOnToTheReturn) {
  DemoRun run;
  run.steps = {
      {Always(), "1"},
      {[&] { return run.Armed(1) == 0; }, "1"},
      {[&] { return run.Count("Havic") == 2; }, "A"},  // inside the second alarm display
      {[&] { return run.Seq(1) == SS::Returned; }, "R"},
      {[&] { return run.Code(1) == "NO"; }, "Q"},
  };
  run.Run();
  // AL, AA and RN in the one dispatch: the reset effect follows the second alarm effect.
  EXPECT_EQ(run.codes, (Records{"AL", "AA", "RN", "NO"}));
  EXPECT_EQ(run.SoundsBefore(4), "Havic Havic ConLow");
  EXPECT_EQ(run.Seq(1), SS::Normal);
  // The acknowledgement display records the acknowledgement that is due.
  EXPECT_EQ(test::FiledRecords(run.f.fake),
            (Records{"POINT 1 ALARM", "POINT 1 ACK", "POINT 1 RETURN"}));
}

TEST(DemoScan, OneAcknowledgementRecordsBothPointsFromTheFirstHandled) {
  DemoRun run(6);
  ES sixWhileTwoShown = ES::Idle;
  run.steps = {
      {Always(), "2"},
      {[&] { return run.Armed(2) == 0; }, "6"},
      {[&] { return run.Armed(6) == 0; }, "A"},  // end of the pass that first showed point 6
      {[&] {
         if (run.Code(2) != "AA" || run.Code(6) != "AL") return false;
         sixWhileTwoShown = run.ctx.points[6].eventState;
         return true;
       },
       ""},
      // Accepted inside point 2's display, before any contact in alarm was found.
      {[&] { return run.Code(6) == "AA" && run.ctx.flags.quietPass == 1; }, "Q"},
  };
  run.Run();
  EXPECT_EQ(sixWhileTwoShown, ES::AckRecorded);
  for (int k : {2, 6}) {
    EXPECT_EQ(run.Seq(k), SS::Acknowledged);
    EXPECT_EQ(run.ctx.points[k].eventState, ES::AckRecorded);
  }
  EXPECT_EQ(test::FiledRecords(run.f.fake),
            (Records{"POINT 2 ALARM", "POINT 6 ALARM", "POINT 2 ACK", "POINT 6 ACK"}));
}

TEST(DemoScan, ResetDuringTheFirstReturnDisplayHasToBeKeyedAgain) {
  DemoRun run;
  run.steps = {
      {Always(), "1"},
      {[&] { return run.Armed(1) == 0; }, "A"},
      {[&] { return run.Code(1) == "AA"; }, "1", 1},  // released at the end of that pass
      {[&] { return run.Seq(1) == SS::Acknowledged && run.Code(1) == "RN"; }, "R"},
      {[&] { return run.Count("ConLow") >= 2; }, "R", 1},
      {[&] { return run.Code(1) == "NO"; }, "Q"},
  };
  run.Run();
  EXPECT_EQ(run.codes, (Records{"AL", "AA", "RN", "NO"}));
  EXPECT_EQ(run.SoundsBefore(5), "Havic ConLow ConLow");
  EXPECT_EQ(run.Seq(1), SS::Normal);
  EXPECT_EQ(test::FiledRecords(run.f.fake),
            (Records{"POINT 1 ALARM", "POINT 1 ACK", "POINT 1 RETURN"}));
}

TEST(DemoScan, ResetInsideADisplayClearsALaterPointOfThePass) {
  DemoRun run(3);
  run.steps = {
      {Always(), "3"},
      {[&] { return run.Armed(3) == 0; }, "A"},
      {[&] { return run.Code(3) == "AA"; }, "3", 1},
      {[&] { return run.Seq(3) == SS::Returned; }, "1"},
      // Inside point 1's first alarm display; point 3 is not yet scanned in this pass.
      {[&] { return run.Seq(1) == SS::Alarm && run.Seq(3) == SS::Returned; }, "R"},
      {[&] { return run.Seq(3) == SS::Normal; }, "1"},
      // Accepted during the held alarm's display: no contact is in alarm.
      {[&] { return run.ctx.flags.quietPass == 1; }, "Q"},
  };
  run.Run();
  EXPECT_EQ(run.codes, (Records{"AL", "AA", "RN", "NO"}));
  EXPECT_EQ(run.SoundsBefore(6), "Havic ConLow Havic Havic");  // point 3 shows RN only once
  EXPECT_EQ(run.Seq(3), SS::Normal);
  EXPECT_EQ(run.Seq(1), SS::Alarm);
  EXPECT_EQ(test::FiledRecords(run.f.fake),
            (Records{"POINT 3 ALARM", "POINT 3 ACK", "POINT 3 RETURN", "POINT 1 ALARM"}));
}

TEST(DemoScan, QuitRefusedWithAContactInAlarmButAcceptedDuringTheFirstAlarmShown) {
  DemoRun run;
  run.steps = {
      {Always(), "1"},
      {[&] { return run.Armed(1) == 0; }, "Q"},  // end of pass: point 1 in alarm, refused
      {Always(), "2"},
      {[&] { return run.Armed(2) == 0 && run.ctx.flags.quietPass == 1; }, "Q"},
  };
  run.Run();
  EXPECT_EQ(run.SoundsBefore(3), "Havic Havic Havic Havic");  // the refused Q was silent
  EXPECT_EQ(run.ctx.flags.stopRequested, 1);
  EXPECT_EQ(run.f.fake.Text(1, 1, 37), "Thanks for Using The X.E.B.  Ver. 1.0");
  // The rest of the pass ran after the quit screen: point 2 was shown and spoken.
  EXPECT_EQ(run.SoundsFrom(3), "ConLow Drill Mach Havic Extra LowBuzz Havic");
  EXPECT_EQ(run.Code(2), "AL");
  EXPECT_EQ(run.ctx.currentVoiceWord, "T-OO");
}

TEST(DemoScan, RepaintRestoresTheSavedPanelWithoutTheDemoLabel) {
  DemoRun run;
  run.ctx.console.WriteAt(30, 5, "PANEL");
  std::string labelBefore;
  bool restored = false;
  run.steps = {
      {[&] {
         labelBefore = run.f.fake.Text(6, 21, 4);
         EXPECT_EQ(run.f.fake.Attr(6, 21), 0x9E);
         EXPECT_EQ(run.f.fake.Text(14, 21, 5), "Date:");
         EXPECT_EQ(run.f.fake.Attr(14, 21), 0x1E);
         return true;
       },
       "X"},
      {[&] {
         restored = run.f.fake.console.AllCells() == run.savedPanel &&
                    run.f.fake.Text(6, 21, 4) == "    " && run.f.fake.Text(30, 5, 5) == "PANEL";
         return true;
       },
       "Q"},
  };
  run.Run();
  EXPECT_EQ(labelBefore, "DEMO");
  EXPECT_TRUE(restored);
  EXPECT_EQ(run.SoundsBefore(1), "Warble");
}

TEST(DemoScan, KeysTypedTogetherCountOnlyTheFirst) {
  DemoRun run;
  run.steps = {
      {Always(), "12"},
      {[&] {
         // Q and 2 arrive while point 1's alarm effect plays on the next pass.
         uint64_t nowMs = run.f.fake.clock.NowUs() / 1000;
         run.f.fake.keyboard.TypeAt(nowMs + 100, "Q");
         run.f.fake.keyboard.TypeAt(nowMs + 200, "2");
         return true;
       },
       ""},
  };
  run.Run();
  EXPECT_EQ(run.Seq(1), SS::Alarm);
  EXPECT_EQ(run.Seq(2), SS::Normal);
  EXPECT_EQ(run.ctx.demo[1].demoContact, 0);
  EXPECT_EQ(run.ctx.flags.lastKey, 'Q');
}

TEST(DemoScan, DigitsLatchTheirContacts) {
  struct Case {
    int16_t contact;
    uint8_t armed;
    char key;
    int16_t contactAfter;
    uint8_t armedAfter;
  };
  const Case cases[] = {
      {0, 1, '3', 1, 1},  // sets the contact
      {1, 1, '3', 1, 1},  // pressed again before a pass saw it: still in alarm
      {1, 0, '3', 0, 1},  // releases and re-arms
      {0, 1, '4', 0, 1}, {1, 0, '0', 1, 0}, {1, 0, '9', 1, 0}, {1, 0, 'A', 1, 0},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.ctx.demo[2] = DemoContact{c.contact, c.armed};
    f.ctx.flags.lastKey = static_cast<uint8_t>(c.key);
    ToggleDemoContacts(f.ctx);
    EXPECT_EQ(f.ctx.demo[2].demoContact, c.contactAfter) << c.key << " on " << c.contact;
    EXPECT_EQ(f.ctx.demo[2].demoArmed, c.armedAfter) << c.key << " on " << c.contact;
  }
}

}  // namespace
}  // namespace zuduzer
