#include "annunciator/private/annunciator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "annunciator/observe.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

using SS = SequenceState;
using ES = EventState;

const std::string kBlankField(16, ' ');

struct KeyCase {
  const char* name;
  char key;
  std::function<void(Context&)> setUp;
  const char* sounds;
  std::string message;  // the message field afterwards, 15 on 4 or 12 on 4 when written
  uint8_t messageAttr;
  std::function<void(const fake::Fixture&)> check;
};

TEST(OperatorKeys, CommandTable) {
  const KeyCase cases[] = {
      {"A acknowledges without a sound", 'a',
       [](Context& c) {
         c.points[4].sequenceState = SS::Alarm;
         c.points[4].eventState = ES::AlarmRecorded;
       },
       "", kBlankField, 0x07,
       [](const fake::Fixture& f) {
         EXPECT_EQ(f.ctx.points[4].sequenceState, SS::Acknowledged);
         EXPECT_EQ(f.ctx.points[4].eventState, ES::AckDue);
       }},
      {"R resets", 'R',
       [](Context& c) {
         c.settings.voiceOn = 0;
         c.points[4].sequenceState = SS::Returned;
       },
       "", kBlankField, 0x07,
       [](const fake::Fixture& f) { EXPECT_EQ(f.ctx.points[4].sequenceState, SS::Cleared); }},
      {"P switches printing back on", 'P', [](Context& c) { c.run.printerAvailable = 1; },
       "Chirp LowBuzz", " Printer Reset  ", 0x4F,
       [](const fake::Fixture& f) {
         EXPECT_EQ(f.ctx.settings.printerOn, 1);
         EXPECT_EQ(f.fake.Text(34, 1, 1), "P");
         EXPECT_EQ(f.fake.Attr(34, 1), 0x4E);
       }},
      {"P while printing only buzzes", 'p',
       [](Context& c) {
         c.run.printerAvailable = 1;
         c.settings.printerOn = 1;
       },
       "LowBuzz", kBlankField, 0x07, nullptr},
      {"P in a run without printing does nothing", 'P', nullptr, "", kBlankField, 0x07,
       [](const fake::Fixture& f) { EXPECT_EQ(f.ctx.settings.printerOn, 0); }},
      {"F switches filing back on", 'f', [](Context& c) { c.run.fileAvailable = 1; },
       "Chirp LowBuzz", " File Reset     ", 0x4F,
       [](const fake::Fixture& f) {
         EXPECT_EQ(f.ctx.settings.fileOn, 1);
         EXPECT_EQ(f.fake.Text(51, 1, 1), "F");
         EXPECT_EQ(f.fake.Attr(51, 1), 0x4E);
       }},
      {"F while filing only buzzes", 'F',
       [](Context& c) {
         c.run.fileAvailable = 1;
         c.settings.fileOn = 1;
       },
       "LowBuzz", kBlankField, 0x07, nullptr},
      {"V switches the voice off", 'V', [](Context& c) { c.run.voiceAvailable = 1; },
       "Warble LowBuzz", " VOICE OFF      ", 0x4C,
       [](const fake::Fixture& f) { EXPECT_EQ(f.ctx.settings.voiceOn, 0); }},
      {"V switches the voice on", 'v',
       [](Context& c) {
         c.run.voiceAvailable = 1;
         c.settings.voiceOn = 0;
       },
       "LowBuzz", " VOICE ON       ", 0x4C,
       [](const fake::Fixture& f) { EXPECT_EQ(f.ctx.settings.voiceOn, 1); }},
      {"V in a run begun without voice does nothing", 'V',
       [](Context& c) { c.settings.voiceOn = 0; }, "", kBlankField, 0x07,
       [](const fake::Fixture& f) { EXPECT_EQ(f.ctx.settings.voiceOn, 0); }},
      {"Q refused with a contact in alarm", 'q', nullptr, "", kBlankField, 0x07,
       [](const fake::Fixture& f) { EXPECT_EQ(f.ctx.flags.stopRequested, 0); }},
      {"X refused with a contact in alarm", 'X', nullptr, "", kBlankField, 0x07, nullptr},
      {"small x does nothing", 'x', [](Context& c) { c.flags.quietPass = 1; }, "", kBlankField,
       0x07, nullptr},
      {"a digit does nothing here", '5', [](Context& c) { c.flags.quietPass = 1; }, "", kBlankField,
       0x07, nullptr},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Fixture f;
    f.ctx.windows.SaveScreen(ScreenSlot::Panel);
    if (c.setUp) c.setUp(f.ctx);
    f.fake.keyboard.Type(std::string(1, c.key) + "AR");  // typed ahead: thrown away
    HandleOperatorKey(f.ctx);
    EXPECT_EQ(f.ctx.flags.lastKey, static_cast<uint8_t>(c.key));
    EXPECT_FALSE(f.fake.keyboard.KeyPressed());
    EXPECT_EQ(test::Joined(test::SoundsPlayed(f.fake.speakerLog)), c.sounds);
    EXPECT_EQ(f.fake.Text(63, 23, 16), c.message);
    EXPECT_EQ(f.fake.Attr(63, 23), c.messageAttr);
    if (c.check) c.check(f);
  }
}

TEST(OperatorKeys, CapitalXRepaintsTheSavedPanel) {
  fake::Fixture f;
  f.ctx.console.WriteAt(1, 1, "SAVED");
  f.ctx.windows.SaveScreen(ScreenSlot::Panel);
  const Console::Cells saved = f.fake.console.AllCells();
  f.ctx.console.WriteAt(1, 1, "LATER");
  f.ctx.flags.quietPass = 1;
  f.fake.keyboard.Type("X");
  HandleOperatorKey(f.ctx);
  EXPECT_TRUE(f.fake.console.AllCells() == saved);
  EXPECT_EQ(test::Joined(test::SoundsPlayed(f.fake.speakerLog)), "Warble");
}

TEST(OperatorKeys, QuitScreenPlaysEveryEffectWhateverTheSettings) {
  fake::Fixture f;
  f.ctx.settings.alarmStyle = NoSound;
  f.ctx.settings.resetStyle = NoSound;
  f.ctx.settings.voiceOn = 0;
  f.ctx.flags.quietPass = 1;
  f.fake.keyboard.Type("Q");
  HandleOperatorKey(f.ctx);
  EXPECT_EQ(f.ctx.flags.stopRequested, 1);
  EXPECT_EQ(test::Joined(test::SoundsPlayed(f.fake.speakerLog)),
            "ConLow Drill Mach Havic Extra LowBuzz");
  EXPECT_EQ(f.fake.Text(1, 1, 38), "Thanks for Using The X.E.B.  Ver. 1.0 ");
  EXPECT_EQ(f.fake.Attr(1, 1), 0x0E);
  EXPECT_EQ(f.fake.Attr(80, 25), 0x0E);  // cleared yellow on black
  EXPECT_EQ(f.fake.Text(1, 6, 20), "The X.E.B.  Ver. 1.0");
  EXPECT_EQ(f.fake.Attr(1, 6), 0x4E);
  EXPECT_EQ(f.fake.Text(1, 15, 20), "Thanks Again........");
  EXPECT_EQ(f.fake.Attr(1, 15), 0x89);
  EXPECT_EQ(f.fake.Text(1, 17, 20), " The X.E.B.  off at ");
  EXPECT_EQ(f.fake.Attr(1, 17), 0x70);
  EXPECT_EQ(f.fake.console.WhereX(), 1);
  EXPECT_EQ(f.fake.console.WhereY(), 19);
}

TEST(OperatorKeys, ResetAndVoiceKeysSpeak) {
  struct Case {
    char key;
    int16_t voiceOn;
    bool spoken;
  };
  // R speaks only with the voice on, even with no point returned; V speaks both ways.
  for (Case c : {Case{'R', 1, true}, Case{'R', 0, false}, Case{'V', 1, true}, Case{'V', 0, true}}) {
    fake::Fixture f;
    f.ctx.run.voiceAvailable = 1;
    f.ctx.settings.voiceOn = c.voiceOn;
    f.fake.keyboard.Type(std::string(1, c.key));
    HandleOperatorKey(f.ctx);
    EXPECT_EQ(test::DataLineWrites(f.fake.speakerLog) > 0, c.spoken) << c.key << c.voiceOn;
  }
}

}  // namespace
}  // namespace zuduzer
