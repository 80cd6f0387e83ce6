#include "annunciator/private/annunciator.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "annunciator/observe.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

using SS = SequenceState;
using ES = EventState;

constexpr int kPoint = 6;  // light at column 48, code at 54, legend at 59, row 10

// What a display step leaves in the point's cells and on the information line.
struct Look {
  const char* code;
  uint8_t codeAttr;
  char light;
  uint8_t lightAttr;
  int legendAttr;  // -1: the step does not draw the legend
  int infoColumn;
  std::string infoText;
  uint8_t infoAttr;
};

const Look kAL{"AL", 0x06, '\xDB', 0x84, 0x0C, 21, "ALARM in PROGRESS", 0xF4};
const Look kAA{"AA", 0x0C, '\xB2', 0x04, -1, 21, "ALARM in PROGRESS", 0x7C};
const Look kRN{"RN", 0x0E, '\xB1', 0x8E, 0x0E, 39, "RETURN ", 0xF0};
const Look kNO{"NO", 0x0A, '\xB0', 0x0A, 0x09, 21, std::string(28, ' '), 0x79};

struct Outcome {
  const Look* look;
  const char* sounds;  // alarm style Havic, reset style ConLow
  SS sequence;
  ES event;
  const char* records;
};

const Outcome kNewAlarm{&kAL, "Havic", SS::Alarm, ES::AlarmRecorded, "ALARM"};
const Outcome kRepeatAlarm{&kAL, "Havic", SS::Alarm, ES::AlarmRecorded, ""};
const Outcome kNewAlarmAutoAck{&kAA, "Havic", SS::Acknowledged, ES::AckRecorded, "ALARM ACK"};
const Outcome kRepeatAlarmAutoAck{&kAA, "Havic", SS::Acknowledged, ES::AckRecorded, "ACK"};
const Outcome kHeldAlarmAutoAck{&kRN, "Havic ConLow", SS::Returned, ES::Idle, "ACK RETURN"};
const Outcome kAckDue{&kAA, "", SS::Acknowledged, ES::AckRecorded, "ACK"};
const Outcome kAckSteady{&kAA, "", SS::Acknowledged, ES::AckRecorded, ""};
const Outcome kFirstReturn{&kRN, "ConLow", SS::Returned, ES::Idle, "RETURN"};
const Outcome kRepeatReturn{&kRN, "ConLow", SS::Returned, ES::Idle, ""};
const Outcome kReturnAutoReset{&kNO, "ConLow", SS::Normal, ES::Idle, ""};
const Outcome kCleared{&kNO, "", SS::Normal, ES::Idle, ""};

// The (autoAcknowledge, autoReset) pairs: full alarm, alarm flash, status only, and the pair the
// menu cannot set.
constexpr std::array<std::array<int16_t, 2>, 4> kFlagPairs{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};

struct Transition {
  const char* name;
  SS sequence;
  ES event;
  int16_t contact;
  std::array<const Outcome*, 4> outcome;  // by kFlagPairs
};

const Transition kTransitions[] = {
    {"new alarm",
     SS::Normal,
     ES::Idle,
     1,
     {&kNewAlarm, &kNewAlarm, &kNewAlarmAutoAck, &kNewAlarmAutoAck}},
    {"alarm still in alarm",
     SS::Alarm,
     ES::AlarmRecorded,
     1,
     {&kRepeatAlarm, &kRepeatAlarm, &kRepeatAlarmAutoAck, &kRepeatAlarmAutoAck}},
    {"alarm held after release",
     SS::Alarm,
     ES::AlarmRecorded,
     0,
     {&kRepeatAlarm, &kRepeatAlarm, &kHeldAlarmAutoAck, &kHeldAlarmAutoAck}},
    {"acknowledged, record due",
     SS::Acknowledged,
     ES::AckDue,
     1,
     {&kAckDue, &kAckDue, &kAckDue, &kAckDue}},
    {"acknowledged, recorded",
     SS::Acknowledged,
     ES::AckRecorded,
     1,
     {&kAckSteady, &kAckSteady, &kAckSteady, &kAckSteady}},
    {"acknowledged returns, record due",
     SS::Acknowledged,
     ES::AckDue,
     0,
     {&kFirstReturn, &kFirstReturn, &kFirstReturn, &kFirstReturn}},
    {"acknowledged returns, recorded",
     SS::Acknowledged,
     ES::AckRecorded,
     0,
     {&kFirstReturn, &kFirstReturn, &kFirstReturn, &kFirstReturn}},
    {"returned stays normal",
     SS::Returned,
     ES::Idle,
     0,
     {&kRepeatReturn, &kReturnAutoReset, &kReturnAutoReset, &kRepeatReturn}},
    {"returned goes into alarm",
     SS::Returned,
     ES::Idle,
     1,
     {&kNewAlarm, &kNewAlarm, &kNewAlarmAutoAck, &kNewAlarmAutoAck}},
    {"cleared goes into alarm",
     SS::Cleared,
     ES::Idle,
     1,
     {&kNewAlarm, &kNewAlarm, &kNewAlarmAutoAck, &kNewAlarmAutoAck}},
    {"cleared stays normal",
     SS::Cleared,
     ES::Idle,
     0,
     {&kCleared, &kCleared, &kCleared, &kCleared}},
};

void Prepare(fake::Fixture& f) {
  f.ctx.settings.alarmStyle = Havic;
  f.ctx.settings.resetStyle = ConLow;
  f.ctx.settings.voiceOn = 1;
  for (int k = 1; k <= kPointCount; ++k) f.ctx.legends[k] = "LEGEND " + std::to_string(k);
  test::FileRecordsOn(f);
}

// Runs one dispatch of the table's point; returns the filed statuses, space-separated.
std::string Dispatch(fake::Fixture& f, const Transition& t, std::array<int16_t, 2> flags) {
  Prepare(f);
  f.ctx.settings.autoAcknowledge = flags[0];
  f.ctx.settings.autoReset = flags[1];
  AlarmPoint& p = f.ctx.points[kPoint];
  p.sequenceState = t.sequence;
  p.eventState = t.event;
  p.inputActive = t.contact;
  DispatchPoint(f.ctx, kPoint);
  std::string statuses;
  for (const std::string& record : test::FiledRecords(f.fake)) {
    EXPECT_EQ(record.rfind("LEGEND 6 ", 0), 0u) << record;
    statuses += (statuses.empty() ? "" : " ") + record.substr(9);
  }
  return statuses;
}

TEST(Sequence, EachTransitionUnderEachSequence) {
  for (const Transition& t : kTransitions) {
    for (size_t pair = 0; pair < kFlagPairs.size(); ++pair) {
      SCOPED_TRACE(std::string(t.name) + ", autoAcknowledge " +
                   std::to_string(kFlagPairs[pair][0]) + ", autoReset " +
                   std::to_string(kFlagPairs[pair][1]));
      fake::Fixture f;
      Dispatch(f, t, kFlagPairs[pair]);
      const Outcome& want = *t.outcome[pair];
      const Look& look = *want.look;
      EXPECT_EQ(f.ctx.points[kPoint].sequenceState, want.sequence);
      EXPECT_EQ(f.ctx.points[kPoint].eventState, want.event);
      EXPECT_EQ(test::Joined(test::SoundsPlayed(f.fake.speakerLog)), want.sounds);
      const bool alarmShown = std::string(want.sounds).find("Havic") != std::string::npos;
      EXPECT_EQ(f.ctx.currentVoiceWord, alarmShown ? "S-IH-K-S" : "");

      EXPECT_EQ(f.fake.Text(48, 10, 4), std::string(4, look.light));
      EXPECT_EQ(f.fake.Attr(48, 10), look.lightAttr);
      EXPECT_EQ(f.fake.Text(54, 10, 2), look.code);
      EXPECT_EQ(f.fake.Attr(54, 10), look.codeAttr);
      if (look.legendAttr >= 0) {
        EXPECT_EQ(f.fake.Text(59, 10, 8), "LEGEND 6");
        EXPECT_EQ(f.fake.Attr(59, 10), look.legendAttr);
      }
      EXPECT_EQ(f.fake.Text(look.infoColumn, 23, static_cast<int>(look.infoText.size())),
                look.infoText);
      EXPECT_EQ(f.fake.Attr(look.infoColumn, 23), look.infoAttr);
    }
  }
}

TEST(Sequence, EachTransitionFilesItsRecords) {
  for (const Transition& t : kTransitions) {
    for (size_t pair = 0; pair < kFlagPairs.size(); ++pair) {
      SCOPED_TRACE(std::string(t.name) + ", pair " + std::to_string(pair));
      fake::Fixture f;
      EXPECT_EQ(Dispatch(f, t, kFlagPairs[pair]), t.outcome[pair]->records);
    }
  }
}

TEST(Sequence, SilentUnrecordedAlarmIsStillDrawnAndAdvances) {
  fake::Fixture f;
  Prepare(f);
  f.ctx.settings.alarmStyle = NoSound;
  f.ctx.settings.voiceOn = 0;
  f.ctx.run.recorderMode = NoMode;  // fileOn stays 1: the mode alone stops the records
  f.ctx.points[1].inputActive = 1;
  DispatchPoint(f.ctx, 1);
  EXPECT_TRUE(f.fake.speakerLog.events.empty());
  EXPECT_EQ(f.fake.Text(16, 8, 2), "AL");
  EXPECT_EQ(f.fake.Text(21, 8, 8), "LEGEND 1");
  EXPECT_EQ(f.ctx.points[1].sequenceState, SS::Alarm);
  EXPECT_EQ(f.ctx.points[1].eventState, ES::AlarmRecorded);
  EXPECT_EQ(f.fake.dir.Read("EVENT.DAT"), "");
}

TEST(Sequence, AlarmSpeaksThePointOnlyWithVoiceOn) {
  for (int16_t voiceOn : {int16_t{0}, int16_t{1}}) {
    fake::Fixture f;
    Prepare(f);
    f.ctx.settings.alarmStyle = NoSound;
    f.ctx.settings.voiceOn = voiceOn;
    f.ctx.points[2].inputActive = 1;
    DispatchPoint(f.ctx, 2);
    EXPECT_EQ(test::DataLineWrites(f.fake.speakerLog) > 0, voiceOn == 1) << "voiceOn " << voiceOn;
  }
}

// The record loops walk the points in order and hand each its own legend.
TEST(Sequence, AcknowledgementRecordsOfAllDuePointsInPointOrder) {
  fake::Fixture f;
  Prepare(f);
  for (int k : {7, 2, 5}) {
    f.ctx.points[k].sequenceState = SS::Acknowledged;
    f.ctx.points[k].eventState = ES::AckDue;
  }
  RecordPendingAcknowledged(f.ctx);
  for (int k : {2, 5, 7}) EXPECT_EQ(f.ctx.points[k].eventState, ES::AckRecorded);
  EXPECT_EQ(test::FiledRecords(f.fake),
            (std::vector<std::string>{"LEGEND 2 ACK", "LEGEND 5 ACK", "LEGEND 7 ACK"}));
}

TEST(Sequence, ResetSparesPointsInAlarmThisPass) {
  fake::Fixture f;
  f.ctx.points[1].sequenceState = SS::Returned;
  f.ctx.points[2].sequenceState = SS::Returned;
  f.ctx.points[2].inputActive = 1;
  f.ctx.points[3].sequenceState = SS::Acknowledged;
  f.ctx.points[3].eventState = ES::ReturnDue;
  ResetAll(f.ctx);
  EXPECT_EQ(f.ctx.points[1].sequenceState, SS::Cleared);
  EXPECT_EQ(f.ctx.points[2].sequenceState, SS::Returned);
  EXPECT_EQ(f.ctx.points[3].sequenceState, SS::Acknowledged);
  EXPECT_EQ(f.ctx.points[3].eventState, ES::Idle);
}

}  // namespace
}  // namespace zuduzer
