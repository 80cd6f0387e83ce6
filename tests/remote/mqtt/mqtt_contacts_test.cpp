#include "remote/mqtt/mqtt_contacts.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(MqttContacts);

uint64_t fakeNowUs = 0;
uint64_t FakeNow() {
  return fakeNowUs;
}
constexpr uint64_t kSecondUs = 1000000;

std::array<MqttContact, 8> Sensors() {
  std::array<MqttContact, 8> sensors{};
  // Point 5: a Zigbee2MQTT door sensor; point 6: a board that publishes plain words.
  sensors[4] = {"z2m/door", "contact", "true", "false", "z2m/door/availability", 0};
  sensors[5] = {"esp/window", "", "CLOSED", "OPEN", "", 60};
  return sensors;
}

TEST(MqttContacts, PayloadsTurnIntoContacts) {
  MqttContacts contacts(Sensors(), {}, FakeNow);
  contacts.OnConnection(true);
  EXPECT_EQ(contacts.Topics(),
            (std::vector<std::string>{"esp/window", "z2m/door", "z2m/door/availability"}));
  struct Step {
    const char* topic;
    const char* payload;
    Contact point5;
  };
  const Step steps[] = {
      {"z2m/door", R"({"contact":true,"battery":97})", Contact::Closed},
      {"z2m/door", R"({"contact":false})", Contact::Open},
      {"z2m/door", R"({"battery":97})", Contact::Open},  // no field: nothing changes
      {"z2m/door", "not json", Contact::Open},
      {"z2m/door", R"({"contact":true})", Contact::Closed},
      {"z2m/door", R"({"contact":"maybe"})", Contact::Closed},
      {"z2m/door", R"(["contact", false])", Contact::Closed},
      {"z2m/other", R"({"contact":false})", Contact::Closed},  // a topic of no point
      {"z2m/door/availability", R"({"state":"offline"})", Contact::Unknown},
      {"z2m/door/availability", "gone", Contact::Unknown},
      {"z2m/door/availability", "online", Contact::Closed},  // its last reading again
      {"z2m/door/availability", "offline", Contact::Unknown},
      {"z2m/door/availability", R"({"state":"online"})", Contact::Closed},
  };
  for (const Step& step : steps) {
    contacts.OnMessage(step.topic, step.payload);
    EXPECT_EQ(contacts.Contacts()[4], step.point5) << step.topic << " " << step.payload;
  }

  // Plain payloads, in any letter case; points without a sensor count closed.
  EXPECT_EQ(contacts.Contacts()[5], Contact::Unknown);
  contacts.OnMessage("esp/window", " open\n");
  EXPECT_EQ(contacts.Contacts()[5], Contact::Open);
  contacts.OnMessage("esp/window", "Closed");
  EXPECT_EQ(contacts.Contacts()[5], Contact::Closed);
  contacts.OnMessage("esp/window", "ajar");
  EXPECT_EQ(contacts.Contacts()[5], Contact::Closed);
  EXPECT_EQ(contacts.Contacts()[0], Contact::Closed);
  EXPECT_EQ(contacts.Contacts()[7], Contact::Closed);

  // Without the broker no sensor is known.
  contacts.OnConnection(false);
  ContactStates away = contacts.Contacts();
  EXPECT_EQ(away[4], Contact::Unknown);
  EXPECT_EQ(away[5], Contact::Unknown);
  EXPECT_EQ(away[0], Contact::Closed);
  contacts.OnConnection(true);
  EXPECT_EQ(contacts.Contacts()[4], Contact::Closed);
}

TEST(MqttContacts, ASilentSensorCountsOpen) {
  MqttContacts contacts(Sensors(), {}, FakeNow);
  contacts.OnConnection(true);
  contacts.OnMessage("esp/window", "CLOSED");
  fakeNowUs += 60 * kSecondUs;
  EXPECT_EQ(contacts.Contacts()[5], Contact::Closed);
  fakeNowUs += 1000;
  EXPECT_EQ(contacts.Contacts()[5], Contact::Unknown);
  // Point 5 has no silence time.
  contacts.OnMessage("z2m/door", R"({"contact":true})");
  fakeNowUs += 100 * 3600 * kSecondUs;
  EXPECT_EQ(contacts.Contacts()[4], Contact::Closed);
  contacts.OnMessage("esp/window", "CLOSED");
  EXPECT_EQ(contacts.Contacts()[5], Contact::Closed);
}

// Each want of news is the point's trouble, the broker's and the bridge's before the sensor's;
// the bridge's state, plain or JSON, stands for every sensor at once.
TEST(MqttContacts, EachWantOfNewsIsItsTrouble) {
  MqttContacts contacts(Sensors(), "z2m/bridge/state", FakeNow);
  EXPECT_EQ(contacts.Topics(), (std::vector<std::string>{"esp/window", "z2m/bridge/state",
                                                         "z2m/door", "z2m/door/availability"}));
  struct Step {
    const char* topic;  // null: the broker's connection comes or goes (payload "up" / "down")
    const char* payload;
    InputTrouble point5, point6;
  };
  using enum InputTrouble;
  const Step steps[] = {
      {nullptr, "down", BrokerLost, BrokerLost},
      {nullptr, "up", SensorUnknown, SensorUnknown},
      {"z2m/door", R"({"contact":true})", None, SensorUnknown},
      {"esp/window", "OPEN", None, None},
      {"z2m/bridge/state", R"({"state":"offline"})", BridgeOffline, BridgeOffline},
      {nullptr, "down", BrokerLost, BrokerLost},
      {nullptr, "up", BridgeOffline, BridgeOffline},
      {"z2m/bridge/state", "online", None, None},
      {"z2m/door/availability", "offline", SensorOffline, None},
      {"z2m/door/availability", "online", None, None},
  };
  for (const Step& step : steps) {
    if (step.topic == nullptr) {
      contacts.OnConnection(std::string_view(step.payload) == "up");
    } else {
      contacts.OnMessage(step.topic, step.payload);
    }
    PointTroubles troubles = contacts.Troubles();
    std::string where = std::string(step.topic ? step.topic : "broker") + " " + step.payload;
    EXPECT_EQ(troubles[4], step.point5) << where;
    EXPECT_EQ(troubles[5], step.point6) << where;
    EXPECT_EQ(troubles[0], None) << where;  // no sensor: never in trouble
    EXPECT_EQ(contacts.Contacts()[4] == Contact::Unknown, step.point5 != None) << where;
  }
  fakeNowUs += 61 * kSecondUs;
  EXPECT_EQ(contacts.Troubles()[5], SensorSilent);
}

bool Readable(int fd) {
  pollfd poll{fd, POLLIN, 0};
  return ::poll(&poll, 1, 0) == 1;
}

// The panel is woken by news that changes what it reads, and by nothing else.
TEST(MqttContacts, NewsThatChangesAContactWakesThePanel) {
  MqttContacts contacts(Sensors(), "z2m/bridge/state", FakeNow);
  ASSERT_EQ(contacts.WakeFds().size(), 1u);
  int fd = contacts.WakeFds()[0];
  struct Step {
    const char* topic;  // null: the broker's connection comes or goes (payload "up" / "down")
    const char* payload;
    bool wakes;
  };
  const Step steps[] = {
      {nullptr, "up", true},  // from out of reach to not yet heard
      {"z2m/door", R"({"contact":true,"battery":97})", true},
      {"z2m/door", R"({"contact":true,"battery":96})", false},
      {"z2m/door", "not json", false},
      {"z2m/other", "false", false},
      {"z2m/door", R"({"contact":false})", true},
      {"z2m/door/availability", "offline", true},
      {"z2m/door/availability", "offline", false},
      {"z2m/bridge/state", "offline", true},
      {"z2m/bridge/state", "online", true},
      {nullptr, "down", true},
      {nullptr, "down", false},
  };
  for (const Step& step : steps) {
    if (step.topic == nullptr) {
      contacts.OnConnection(std::string_view(step.payload) == "up");
    } else {
      contacts.OnMessage(step.topic, step.payload);
    }
    std::string where = std::string(step.topic ? step.topic : "broker") + " " + step.payload;
    EXPECT_EQ(Readable(fd), step.wakes) << where;
    if (Readable(fd)) {
      EXPECT_TRUE(contacts.Woken(fd, 0));
    }
    EXPECT_FALSE(Readable(fd)) << where << ": taken";
  }
}

// The next look is the moment the first sensor heard becomes silent, on the loop's own clock.
TEST(MqttContacts, TheNextLookIsTheFirstSilence) {
  std::array<MqttContact, 8> sensors = Sensors();
  sensors[6] = {"esp/gate", "", "CLOSED", "OPEN", "", 30};
  MqttContacts contacts(sensors, {}, FakeNow);
  contacts.OnConnection(true);
  constexpr uint64_t kLoopNow = 5000000000;               // the loop's own time as it asks
  contacts.OnMessage("z2m/door", R"({"contact":true})");  // no silence time
  contacts.OnMessage("esp/window", "CLOSED");             // 60 s
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), WakeSource::kNever)
      << "the port not read yet (the start's prompts, the menu)";
  contacts.Refresh();
  // Beyond its silence time by a microsecond, plus a millisecond.
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), kLoopNow + 60001001);
  fakeNowUs += 10 * kSecondUs;
  contacts.OnMessage("esp/gate", "CLOSED");  // 30 s
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), kLoopNow + 30001001) << "point 7 first";
  fakeNowUs += 31 * kSecondUs;
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), kLoopNow) << "due until the panel reads it";
  contacts.Refresh();
  EXPECT_EQ(contacts.Troubles()[6], InputTrouble::SensorSilent);
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), kLoopNow + 19001001) << "point 6 next";
  fakeNowUs += 21 * kSecondUs;
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), WakeSource::kNever)
      << "not read a second after it fell due: nothing reads the port";
  contacts.OnMessage("esp/gate", "CLOSED");
  EXPECT_EQ(contacts.NextLookUs(kLoopNow), kLoopNow + 30001001) << "heard again";
}

// What a sensor sends reaches the log cut and escaped: no control code, no second line, no
// payload kept whole.
TEST(MqttContacts, UnreadablePayloadsAreLoggedShortAndEscaped) {
  struct Case {
    const char* topic;
    std::string payload;
  };
  const Case cases[] = {
      {"esp/window", "\x1b[2J\a\nmqtt: forged line"},
      {"z2m/door", R"({"contact":"\u001b[31m\n"})"},
      {"z2m/door/availability", std::string(1 << 20, 'x')},
  };
  for (const Case& c : cases) {
    MqttContacts contacts(Sensors(), {}, FakeNow);
    contacts.OnConnection(true);
    testing::internal::CaptureStderr();
    contacts.OnMessage(c.topic, c.payload);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find_first_of("\x1b\a"), std::string::npos) << log;
    EXPECT_LT(log.size(), 400u) << c.topic;
  }
}

}  // namespace
}  // namespace zuduzer
