#include "remote/mqtt/mqtt_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "broker/test_broker.hpp"
#include "fakes/alarm_cycle.hpp"
#include "fakes/fake_platform.hpp"
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(MqttClientTest);

using broker::Message;

constexpr int kWaitMs = 10000;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The panel's inbox as a consumer sees it: commands kept until the test takes or expires them.
struct RecordingKeys : KeyInjector {
  bool Inject(const RemoteKey& key) override {
    std::lock_guard lock(mutex);
    keys += static_cast<char>(key.ch);
    waiting.push_back(key);
    return true;
  }
  void Expire(KeySource source, std::vector<RemoteKey>& expired) override {
    std::lock_guard lock(mutex);
    if (!expireAll) return;
    for (const RemoteKey& key : waiting) {
      if (key.source == source) expired.push_back(key);
    }
    waiting.clear();
  }
  std::string Keys() {
    std::lock_guard lock(mutex);
    return keys;
  }
  std::vector<RemoteKey> Waiting() {
    std::lock_guard lock(mutex);
    return waiting;
  }
  std::mutex mutex;
  std::string keys;
  std::vector<RemoteKey> waiting;
  bool expireAll = false;
};

class MqttClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
    setenv("TZ", "UTC+2", 1);  // two hours behind UTC, no summer time
    tzset();
    settings.broker = broker.Url();
    settings.prefix = "t/p";
    settings.clientId = "panel";
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  template <typename What>
  void Post(What what) {
    hub.Post(std::make_shared<const Report>(Report{0, std::move(what)}));
  }
  void PostEvent(uint64_t seq, int point, EventKind kind, std::string legend = "DOOR") {
    Post(PointEvent{seq, point, kind, KeySource::Auto, std::move(legend),
                    LocalDateTime{2024, 5, 1, 3, 3, 12, 9, 7000}});
  }
  std::unique_ptr<MqttClient> StartClient(KeyInjector* keys = nullptr) {
    auto client = std::make_unique<MqttClient>(settings, "zuduzer", &queue);
    std::string error;
    EXPECT_TRUE(client->Configure(error)) << error;
    client->Start(keys);
    return client;
  }

  fake::TempDir dir;
  broker::TestBroker broker{dir.Path()};
  MqttSettings settings;
  OutboxHub hub;
  OutboxQueue& queue = hub.Attach();
};

// The process's stderr, where the client logs, sent to a file for as long as it lives.
class LogCapture {
 public:
  explicit LogCapture(const fake::TempDir& dir) : dir_(dir) {
    const int log =
        open((dir.Path() / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    dup2(log, STDERR_FILENO);
    close(log);
  }
  ~LogCapture() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() const { return dir_.Read("log"); }
  size_t Count(const std::string& text) const {
    const std::string logged = Text();
    size_t n = 0;
    for (size_t at = logged.find(text); at != std::string::npos; at = logged.find(text, at + 1))
      ++n;
    return n;
  }

 private:
  const fake::TempDir& dir_;
  int saved_ = dup(STDERR_FILENO);
};

bool Has(const std::vector<Message>& messages, const std::string& topic,
         const std::string& payload) {
  for (const Message& m : messages) {
    if (m.topic == topic && m.payload == payload) return true;
  }
  return false;
}

TEST_F(MqttClientTest, PublishesTheRunAndSaysOfflineAtTheEnd) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber watcher(broker.Socket(), "watcher", {"t/p/#", "homeassistant/#"});
  ASSERT_TRUE(watcher.WaitSubscribed(kWaitMs));
  auto client = StartClient();
  ASSERT_TRUE(watcher.WaitFor([](auto& m) { return Has(m, "t/p/point/1/state", "NO"); }, kWaitMs));

  PanelReady ready;
  ready.legends[0] = "FRONT D\x99OR       ";  // code page 437: Ö
  Post(RunStarted{"DEMO", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}});
  Post(ready);
  PointChanged change{1, PanelState::Normal, PanelState::Alarm, ready.legends[0], {}, {}};
  change.all[0] = PanelState::Alarm;
  Post(change);
  PostEvent(1, 1, EventKind::Alarm, ready.legends[0]);
  Post(RecordWritten{
      1, RecordKind::Alarm, ready.legends[0], "", Delivery::Off, Delivery::Taken, {}});
  ASSERT_TRUE(
      watcher.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/event") == 1; }, kWaitMs));

  std::vector<Message> seen = watcher.Messages();
  ASSERT_FALSE(seen.empty());
  // Online only once the scan loop runs; the stage says how far the run has come.
  EXPECT_EQ(seen.front().topic, "t/p/status");
  EXPECT_EQ(watcher.Payloads("t/p/status"), (std::vector<std::string>{"offline", "online"}));
  EXPECT_EQ(watcher.Payloads("t/p/stage"), (std::vector<std::string>{"starting", "scanning"}));
  EXPECT_EQ(watcher.Payloads("t/p/point/1/state"), (std::vector<std::string>{"NO", "AL"}));
  EXPECT_EQ(watcher.Payloads("t/p/point/1/legend"), (std::vector<std::string>{"FRONT DÖOR"}));
  EXPECT_TRUE(Has(seen, "t/p/point/8/state", "NO"));
  EXPECT_TRUE(Has(seen, "t/p/dropped", "0"));
  // The horn and the common outputs, as relays would show them: all at the connection, then
  // only those that changed.
  EXPECT_EQ(watcher.Payloads("t/p/horn"), (std::vector<std::string>{"OFF", "ON"}));
  EXPECT_EQ(watcher.Payloads("t/p/outputs/alarm"), (std::vector<std::string>{"OFF", "ON"}));
  EXPECT_EQ(watcher.Payloads("t/p/outputs/ringback"), (std::vector<std::string>{"OFF"}));
  EXPECT_EQ(watcher.Payloads("t/p/outputs/trouble"), (std::vector<std::string>{"OFF"}));
  nlohmann::json event = nlohmann::json::parse(watcher.Payloads("t/p/event").at(0));
  EXPECT_EQ(event, nlohmann::json::parse(R"({"seq":1,"run":"2024-05-01T03:10:00.000-02:00",
      "point":1,"legend":"FRONT DÖOR","kind":"ALARM","source":"auto",
      "time":"2024-05-01T03:12:09.007-02:00","recorded":true})"));

  // Discovery names each point by its legend once known; Home Assistant coming online asks
  // for it again.
  const std::string binary1 = "homeassistant/binary_sensor/panel_1/config";
  ASSERT_TRUE(watcher.WaitFor(
      [&](auto& m) {
        for (const Message& msg : m) {
          if (msg.topic == binary1 && msg.payload.find("FRONT DÖOR") != std::string::npos)
            return true;
        }
        return false;
      },
      kWaitMs));
  nlohmann::json config = nlohmann::json::parse(watcher.Payloads(binary1).back());
  EXPECT_EQ(config["state_topic"], "t/p/point/1/state");
  EXPECT_EQ(config["availability_topic"], "t/p/status");
  EXPECT_EQ(config["unique_id"], "panel_1");
  EXPECT_GE(broker::CountOn(seen, "homeassistant/sensor/panel_8/config"), 1u);
  size_t before = watcher.Payloads(binary1).size();
  watcher.Publish("homeassistant/status", "online");
  EXPECT_TRUE(
      watcher.WaitFor([&](auto& m) { return broker::CountOn(m, binary1) > before; }, kWaitMs));

  Post(RunEnded{0});
  client->Stop();
  ASSERT_TRUE(watcher.WaitFor(
      [](auto& m) {
        std::string status, stage;
        for (const Message& message : m) {
          if (message.topic == "t/p/status") status = message.payload;
          if (message.topic == "t/p/stage") stage = message.payload;
        }
        return broker::CountOn(m, "t/p/status") >= 3 && status == "offline" && stage == "stopped";
      },
      kWaitMs));
  // The end said once: a message of the watcher's own, sent once the client has gone, comes
  // after everything the client sent.
  watcher.Publish("t/p/marker", "end");
  ASSERT_TRUE(watcher.WaitFor([](auto& m) { return Has(m, "t/p/marker", "end"); }, kWaitMs));
  EXPECT_EQ(watcher.Payloads("t/p/status"),
            (std::vector<std::string>{"offline", "online", "offline"}));
  // What stays on the broker for the next reader.
  broker::TestSubscriber late(broker.Socket(), "late", {"t/p/#"});
  ASSERT_TRUE(late.WaitFor([](auto& m) { return m.size() >= 8 + 1 + 1 + 1; }, kWaitMs));
  std::vector<Message> retained = late.Messages();
  EXPECT_TRUE(Has(retained, "t/p/status", "offline"));
  EXPECT_TRUE(Has(retained, "t/p/point/1/state", "AL"));
  EXPECT_TRUE(Has(retained, "t/p/point/1/legend", "FRONT DÖOR"));
  EXPECT_EQ(broker::CountOn(retained, "t/p/event"), 0u) << "events are not retained";
}

TEST_F(MqttClientTest, ReachesABrokerDownAtStartAndKeepsTheNewestEventsInOrder) {
  // A reader whose session the broker keeps while both are away.
  ASSERT_TRUE(broker.Start());
  {
    broker::TestSubscriber reader(broker.Socket(), "reader", {"t/p/event", "t/p/dropped"}, true);
    ASSERT_TRUE(reader.WaitSubscribed(kWaitMs));
  }
  broker.Stop();

  settings.queue = 3;
  auto client = StartClient();
  for (int i = 0; i < 5; ++i) PostEvent(static_cast<uint64_t>(i + 1), i + 1, EventKind::Alarm);
  // The client takes the reports at once, with no broker.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber reader(broker.Socket(), "reader", {"t/p/event", "t/p/dropped"}, true);
  ASSERT_TRUE(
      reader.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/event") == 3; }, kWaitMs));
  std::vector<int> points;
  for (const std::string& e : reader.Payloads("t/p/event")) {
    nlohmann::json event = nlohmann::json::parse(e);
    points.push_back(event["point"]);
    EXPECT_EQ(event["seq"], event["point"]);
    EXPECT_EQ(event["recorded"], false) << "no record came for it";
  }
  EXPECT_EQ(points, (std::vector<int>{3, 4, 5}));
  EXPECT_TRUE(reader.WaitFor([](auto& m) { return Has(m, "t/p/dropped", "2"); }, kWaitMs));
}

TEST_F(MqttClientTest, TellsTheRecordersProblemRetainedAndWhetherEachEventWasRecorded) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber watcher(broker.Socket(), "watcher", {"t/p/#", "homeassistant/#"});
  ASSERT_TRUE(watcher.WaitSubscribed(kWaitMs));
  auto client = StartClient();
  ASSERT_TRUE(watcher.WaitFor([](auto& m) { return Has(m, "t/p/problem", "[]"); }, kWaitMs));
  Post(RunStarted{"ALARM", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}});
  Post(PanelReady{});

  // The file fails its alarm's record (the problem told before the record, as the recorder
  // does), a record of a later event reaches the printer, and the file works again. A reset is
  // never recorded. The record of an acknowledgement of several points may come first.
  const std::string cause = "EVENT.DAT in /var/lib/zuduzer: access denied";
  PostEvent(1, 1, EventKind::Alarm);
  Post(PanelProblem{RecorderPart::EventFile, true, cause, 1});
  Post(RecordWritten{1, RecordKind::Alarm, "", "", Delivery::Off, Delivery::Failed, {}});
  const std::string failing = R"([{"part":"event-file","cause":")" + cause + R"("}])";
  ASSERT_TRUE(watcher.WaitFor([&](auto& m) { return Has(m, "t/p/problem", failing); }, kWaitMs));
  broker::TestSubscriber late(broker.Socket(), "late", {"t/p/problem"});
  EXPECT_TRUE(late.WaitFor([&](auto& m) { return Has(m, "t/p/problem", failing); }, kWaitMs))
      << "retained";
  Post(RecordWritten{2, RecordKind::Acknowledged, "", "", Delivery::Taken, Delivery::Off, {}});
  PostEvent(2, 2, EventKind::Acknowledged);
  PostEvent(3, 1, EventKind::Reset);
  Post(PanelProblem{RecorderPart::EventFile, false, "", 1});
  ASSERT_TRUE(
      watcher.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/event") == 3; }, kWaitMs));
  std::vector<nlohmann::json> recorded;
  for (const std::string& e : watcher.Payloads("t/p/event"))
    recorded.push_back(nlohmann::json::parse(e).value("recorded", nlohmann::json()));
  EXPECT_EQ(recorded, (std::vector<nlohmann::json>{false, true, nullptr}));
  ASSERT_TRUE(
      watcher.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/problem") == 3; }, kWaitMs));
  EXPECT_EQ(watcher.Payloads("t/p/problem"), (std::vector<std::string>{"[]", failing, "[]"}));

  nlohmann::json config = nlohmann::json::parse(
      watcher.Payloads("homeassistant/binary_sensor/panel_problem/config").at(0));
  EXPECT_EQ(config["state_topic"], "t/p/problem");
  EXPECT_EQ(config["device_class"], "problem");
  client->Stop();
}

// The configs Home Assistant got, in order: topic and the entity's name ("" when removed).
std::vector<std::pair<std::string, std::string>> Configs(const std::vector<Message>& messages) {
  std::vector<std::pair<std::string, std::string>> configs;
  for (const Message& m : messages) {
    if (!m.topic.ends_with("/config")) continue;
    std::string name;
    if (!m.payload.empty()) name = nlohmann::json::parse(m.payload).value("name", "");
    configs.emplace_back(m.topic, name);
  }
  return configs;
}

// Home Assistant hears of the panel when a connection is made (with the legends already known),
// when it says it is online on its birth topic whatever the discovery prefix, and when a legend
// changed; an alarm cycle on a point with a blank legend sends it nothing.
TEST_F(MqttClientTest, DiscoveryOnlyAtConnectionOnHomeAssistantsBirthAndAtAChange) {
  ASSERT_TRUE(broker.Start());
  settings.discoveryPrefix = "ha";
  broker::TestSubscriber ha(broker.Socket(), "ha", {"ha/#", "t/p/event"});
  ASSERT_TRUE(ha.WaitSubscribed(kWaitMs));
  PanelReady ready;
  ready.legends[0] = "GATE   ";
  for (const char* legend : {"DOOR   ", "GATE   "}) {  // a legend edited in MENU between runs
    PanelReady first;
    first.legends[0] = legend;
    const size_t before = Configs(ha.Messages()).size();
    OutboxHub runHub;  // each run its own outbox
    OutboxQueue& runQueue = runHub.Attach();
    auto client = std::make_unique<MqttClient>(settings, "zuduzer", &runQueue);
    std::string error;
    ASSERT_TRUE(client->Configure(error)) << error;
    client->Start(nullptr);
    auto post = [&](auto what) {
      runHub.Post(std::make_shared<const Report>(Report{0, std::move(what)}));
    };
    post(RunStarted{"ALARM", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}});
    post(first);
    const std::string want = Utf8Legend(legend);
    ASSERT_TRUE(ha.WaitFor(
        [&](auto& m) {
          auto configs = Configs(m);
          return configs.size() > before &&
                 configs.back() ==
                     std::pair<std::string, std::string>{"ha/switch/panel_voice/config", ""};
        },
        kWaitMs));
    // Every config of the run's announcement names the point by its legend.
    auto configs = Configs(ha.Messages());
    for (size_t i = before; i < configs.size(); ++i) {
      if (configs[i].first == "ha/binary_sensor/panel_1/config") {
        EXPECT_EQ(configs[i].second, want);
      }
    }
    post(RunEnded{0});
    client->Stop();
  }
  const size_t announced = Configs(ha.Messages()).size();
  EXPECT_EQ(announced, 2 * (PanelDiscovery({}, MqttTopics("t/p"), {}).size()));

  auto client = StartClient();
  Post(RunStarted{"ALARM", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}});
  Post(ready);
  ASSERT_TRUE(ha.WaitFor([&](auto& m) { return Configs(m).size() == 3 * announced / 2; }, kWaitMs));
  // A cycle of point 2, whose legend is blank.
  PanelState from = PanelState::Normal;
  for (size_t i = 0; i < fake::kAlarmCycle.size(); ++i) {
    const fake::CycleStep step = fake::kAlarmCycle[i];
    PointChanged change{2, from, step.state, "       ", {}, {}};
    change.all[1] = step.state;
    Post(change);
    PostEvent(i + 1, 2, step.kind, "       ");
    from = step.state;
  }
  ASSERT_TRUE(ha.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/event") == 4; }, kWaitMs));
  EXPECT_EQ(Configs(ha.Messages()).size(), 3 * announced / 2) << "no config in the cycle";

  // Home Assistant's birth message on its own topic, not under the discovery prefix.
  ha.Publish("ha/status", "online");
  ha.Publish("homeassistant/status", "online");
  ASSERT_TRUE(ha.WaitFor([&](auto& m) { return Configs(m).size() == 2 * announced; }, kWaitMs));
  // A legend that changed: only the configs that name it.
  PointChanged renamed{1, PanelState::Normal, PanelState::Alarm, "YARD", {}, {}};
  renamed.all[0] = PanelState::Alarm;
  Post(renamed);
  PostEvent(5, 1, EventKind::Alarm, "YARD");
  ASSERT_TRUE(ha.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/event") == 5; }, kWaitMs));
  auto configs = Configs(ha.Messages());
  ASSERT_EQ(configs.size(), 2 * announced + 4);
  for (size_t i = 2 * announced; i < configs.size(); ++i) {
    EXPECT_TRUE(configs[i].second.starts_with("YARD")) << configs[i].first;
    EXPECT_NE(configs[i].first.find("panel_1"), std::string::npos) << configs[i].first;
  }
}

// With refresh the retained states are published again now and then, so that a broker that kept
// an older one converges.
TEST_F(MqttClientTest, RefreshPublishesTheRetainedStatesAgain) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber watcher(broker.Socket(), "watcher", {"t/p/point/8/state"});
  ASSERT_TRUE(watcher.WaitSubscribed(kWaitMs));
  settings.refreshS = 1;
  auto client = StartClient();
  ASSERT_TRUE(watcher.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/point/8/state") >= 3; },
                              kWaitMs));
}

// A DEMO run is no device of Home Assistant's unless asked, and one that was asked for removes
// what it announced when it ends.
TEST_F(MqttClientTest, DemoAnnouncesOnlyWhenAskedAndRemovesItAtItsEnd) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber ha(broker.Socket(), "ha", {"homeassistant/#", "t/p/demo/status"});
  ASSERT_TRUE(ha.WaitSubscribed(kWaitMs));
  settings.demo = true;
  for (bool asked : {false, true}) {
    settings.demoDiscovery = asked;
    auto said = [&](const std::vector<Message>& m, const char* status) {
      size_t n = 0;
      for (const Message& message : m)
        n += message.topic == "t/p/demo/status" && message.payload == status;
      return n;
    };
    const size_t online = said(ha.Messages(), "online");
    auto client = StartClient();
    Post(RunStarted{"DEMO", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}});
    Post(PanelReady{});
    ASSERT_TRUE(ha.WaitFor([&](auto& m) { return said(m, "online") > online; }, kWaitMs));
    Post(RunEnded{0});
    client->Stop();
    // A message of the watcher's own, sent once the client has gone, comes after all it sent.
    const std::string marker = asked ? "asked" : "not asked";
    ha.Publish("homeassistant/marker", marker);
    ASSERT_TRUE(
        ha.WaitFor([&](auto& m) { return Has(m, "homeassistant/marker", marker); }, kWaitMs));
    if (!asked) {
      EXPECT_TRUE(Configs(ha.Messages()).empty());
      continue;
    }
    std::map<std::string, std::string> last;
    for (const auto& [topic, name] : Configs(ha.Messages())) last[topic] = name;
    EXPECT_EQ(last.size(), PanelDiscovery({}, MqttTopics("t/p"), {}).size());
    EXPECT_TRUE(last.contains("homeassistant/binary_sensor/panel-demo_1/config"));
    for (const auto& [topic, name] : last) EXPECT_EQ(name, "") << topic << " left behind";
  }
}

TEST_F(MqttClientTest, StopsAtOnceWithoutABroker) {
  auto client = StartClient();
  PostEvent(1, 1, EventKind::Alarm);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  client->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(MqttClientTest, RemoteCommandsAreAnsweredTakenRefusedOrExpired) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber remote(broker.Socket(), "remote",
                                {"t/p/status", "t/p/command", "t/p/command/result", "t/p/voice"});
  ASSERT_TRUE(remote.WaitSubscribed(kWaitMs));
  // A retained command would act at every connection: it is refused.
  remote.Publish("t/p/command", "reset", true);
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return Has(m, "t/p/command", "reset"); }, kWaitMs));
  settings.remoteKeys = true;
  RecordingKeys keys;
  auto client = StartClient(&keys);
  Post(PanelReady{});
  // The client subscribes before it says it is online.
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return Has(m, "t/p/status", "online"); }, kWaitMs));
  Post(VoiceChanged{true, true});
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return Has(m, "t/p/voice", "ON"); }, kWaitMs));

  for (const char* command : {"acknowledge", "quit", "Q", "", " Reset\n", "clear", "VOICE",
                              "acknowledge all", "voice on", R"({"command":"voice off","id":7})",
                              R"({"command":"acknowledge","id":"x1"})", R"({"id":"x2"})"}) {
    remote.Publish("t/p/command", command);
  }
  EXPECT_TRUE(WaitUntil([&] { return keys.Keys().size() >= 5; }, kWaitMs));
  EXPECT_EQ(keys.Keys(), "ARVVA");
  auto results = [&] { return broker::CountOn(remote.Messages(), "t/p/command/result"); };
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/command/result") >= 8; },
                             kWaitMs));

  // The panel takes the first three and refuses the fourth; the last expires.
  std::vector<RemoteKey> waiting = keys.Waiting();
  ASSERT_EQ(waiting.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    Post(CommandDone{waiting[i], i < 3 ? CommandOutcome::Taken : CommandOutcome::Refused,
                     i < 3 ? "" : "the panel is not in DEMO or ALARM", LocalDateTime{}});
  }
  {
    std::lock_guard lock(keys.mutex);
    keys.waiting.erase(keys.waiting.begin(), keys.waiting.begin() + 4);
    keys.expireAll = true;
  }
  Post(VoiceChanged{true, true});  // a report wakes the client, which then looks for expiries
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/command/result") >= 13; },
                             kWaitMs))
      << results();
  std::vector<std::string> seen;
  for (const std::string& payload : remote.Payloads("t/p/command/result")) {
    nlohmann::json result = nlohmann::json::parse(payload);
    EXPECT_TRUE(result.contains("time"));
    // A number's id comes back as a number, a text's as a text.
    std::string id = !result.contains("id")     ? "-"
                     : result["id"].is_number() ? "#" + result["id"].dump()
                                                : result["id"].get<std::string>();
    std::string line =
        result["command"].get<std::string>() + " " + id + " " + result["result"].get<std::string>();
    if (result["result"] != "taken") line += " (" + result["reason"].get<std::string>() + ")";
    seen.push_back(line);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "reset - refused (a retained command is never taken)",
                "quit - refused (not a command: acknowledge, reset, voice, voice on or voice off)",
                "q - refused (not a command: acknowledge, reset, voice, voice on or voice off)",
                " - refused (not a command: acknowledge, reset, voice, voice on or voice off)",
                "clear - refused (not a command: acknowledge, reset, voice, voice on or voice off)",
                "acknowledge all - refused (not a command: acknowledge, reset, voice, voice on or "
                "voice off)",
                "voice on - refused (the voice is already on)",
                "{\"id\":\"x2\"} - refused (a JSON command needs \"command\": a text)",
                "acknowledge - taken",
                "reset - taken",
                "voice - taken",
                "voice off #7 refused (the panel is not in DEMO or ALARM)",
                "acknowledge x1 expired (the panel did not take it within 10 s)",
            }));
}

// A client at rest sleeps until the keep-alive, but a command that the panel lets expire is
// answered without any other news to wake the client.
TEST_F(MqttClientTest, AnExpiredCommandIsAnsweredWhileAllElseRests) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber remote(broker.Socket(), "remote", {"t/p/status", "t/p/command/result"});
  ASSERT_TRUE(remote.WaitSubscribed(kWaitMs));
  settings.remoteKeys = true;
  settings.keepAliveS = 3600;
  RecordingKeys keys;
  auto client = StartClient(&keys);
  Post(PanelReady{});
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return Has(m, "t/p/status", "online"); }, kWaitMs));
  remote.Publish("t/p/command", R"({"command":"acknowledge","id":"late"})");
  ASSERT_TRUE(WaitUntil([&] { return keys.Keys() == "A"; }, kWaitMs));
  {
    std::lock_guard lock(keys.mutex);
    keys.expireAll = true;
  }
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/command/result") == 1; },
                             kWaitMs));
  nlohmann::json result = nlohmann::json::parse(remote.Payloads("t/p/command/result").at(0));
  EXPECT_EQ(result["id"], "late");
  EXPECT_EQ(result["result"], "expired") << result;
}

// A burst of commands at a panel that takes none (stopped, as by SIGSTOP): each gets exactly
// one result, those the inbox cannot keep refused at once, the rest expired, and the log counts
// them.
TEST_F(MqttClientTest, EveryCommandOfABurstAtAStoppedPanelGetsOneResult) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber remote(broker.Socket(), "remote", {"t/p/status", "t/p/command/result"});
  ASSERT_TRUE(remote.WaitSubscribed(kWaitMs));
  LogCapture log(dir);
  settings.remoteKeys = true;
  std::atomic<uint64_t> nowUs{1};
  KeyInbox inbox([&] { return nowUs.load(); });  // the panel's, which nobody empties
  auto client = StartClient(&inbox);
  Post(PanelReady{});
  ASSERT_TRUE(remote.WaitFor([](auto& m) { return Has(m, "t/p/status", "online"); }, kWaitMs));
  constexpr int kCommands = 600;
  for (int i = 0; i < kCommands; ++i)
    remote.Publish("t/p/command", R"({"command":"acknowledge","id":)" + std::to_string(i) + "}");
  const size_t refused = kCommands - KeyInbox::kCapacity;
  ASSERT_TRUE(remote.WaitFor(
      [&](auto& m) { return broker::CountOn(m, "t/p/command/result") == refused; }, kWaitMs));
  nowUs += KeyInbox::kCommandLifeUs;  // the panel goes on 10 s later: the rest have expired
  ASSERT_TRUE(remote.WaitFor(
      [&](auto& m) { return broker::CountOn(m, "t/p/command/result") >= kCommands; }, kWaitMs));
  client.reset();  // the counts are told at the end
  std::vector<int> answers(kCommands);
  size_t expired = 0;
  for (const std::string& payload : remote.Payloads("t/p/command/result")) {
    nlohmann::json result = nlohmann::json::parse(payload);
    ++answers.at(result["id"].get<size_t>());
    expired += result["result"] == "expired";
  }
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 1), kCommands);
  EXPECT_EQ(expired, KeyInbox::kCapacity);
  EXPECT_EQ(log.Count("refused a command (too many commands are waiting for the panel)"), 1u)
      << "said once, then counted: " << log.Text();
  EXPECT_EQ(log.Count("refused a command (again " + std::to_string(refused - 1) + " times)"), 1u)
      << log.Text();
}

}  // namespace
}  // namespace zuduzer

namespace zuduzer {
namespace {

// Home Assistant's side: a button pressed publishes its payload_press on its command_topic; the
// event entity of a point gets the point's events with their type.
TEST_F(MqttClientTest, AButtonPressAcknowledgesAndEachPointHasItsEvents) {
  ASSERT_TRUE(broker.Start());
  broker::TestSubscriber ha(broker.Socket(), "ha", {"homeassistant/#", "t/p/point/+/event"});
  ASSERT_TRUE(ha.WaitSubscribed(kWaitMs));
  settings.remoteKeys = true;
  RecordingKeys keys;
  auto client = StartClient(&keys);
  Post(RunStarted{"DEMO", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}});
  Post(PanelReady{});  // the panel is announced once its legends are known
  const std::string button = "homeassistant/button/panel_acknowledge/config";
  ASSERT_TRUE(ha.WaitFor([&](auto& m) { return broker::CountOn(m, button) >= 1; }, kWaitMs));
  nlohmann::json config = nlohmann::json::parse(ha.Payloads(button).back());
  ha.Publish(config["command_topic"], config["payload_press"]);
  EXPECT_TRUE(WaitUntil([&] { return keys.Keys() == "A"; }, kWaitMs)) << keys.Keys();

  PostEvent(1, 6, EventKind::Reset);
  ASSERT_TRUE(
      ha.WaitFor([](auto& m) { return broker::CountOn(m, "t/p/point/6/event") >= 1; }, kWaitMs));
  nlohmann::json event = nlohmann::json::parse(ha.Payloads("t/p/point/6/event").at(0));
  EXPECT_EQ(event["event_type"], "reset");
  EXPECT_EQ(event["seq"], 1);
  nlohmann::json entity =
      nlohmann::json::parse(ha.Payloads("homeassistant/event/panel_6/config").back());
  EXPECT_EQ(entity["state_topic"], "t/p/point/6/event");
}

// A broker that stops answering keeps its connections open: the contacts it carries must still
// count as out of reach soon, as they do at once when it is gone.
TEST_F(MqttClientTest, ContactsFromAHungBrokerAreInTroubleSoon) {
  ASSERT_TRUE(broker.Start());
  settings.contacts[0] = {"s/door", "", "closed", "open", "", 0};
  MqttClient client(settings, "zuduzer", nullptr);
  std::string error;
  ASSERT_TRUE(client.Configure(error)) << error;
  ASSERT_TRUE(client.UseContacts(error)) << error;
  client.Start(nullptr);
  {
    broker::TestSubscriber sensor(broker.Socket(), "sensor", {"s/door"});
    ASSERT_TRUE(sensor.WaitSubscribed(kWaitMs));
    sensor.Publish("s/door", "closed", true);
    ASSERT_TRUE(
        WaitUntil([&] { return client.Contacts().Contacts()[0] == Contact::Closed; }, kWaitMs));
  }
  broker.Hang();
  // The library gives up after two quiet keep-alives of 5 s; the rest is room for a loaded
  // machine.
  EXPECT_TRUE(WaitUntil([&] { return client.Contacts().Troubles()[0] == InputTrouble::BrokerLost; },
                        30000));
  EXPECT_EQ(client.Contacts().Contacts()[0], Contact::Unknown);
  broker.Stop();
  client.Stop();
}

// Two panels with one client id take it from each other at every connection: each says so
// and waits, instead of fighting about once a second.
TEST_F(MqttClientTest, AClientIdInUseElsewhereIsToldAndTriedRarely) {
  ASSERT_TRUE(broker.Start());
  std::optional<LogCapture> log(dir);
  auto count = [&](const std::string& text) { return log->Count(text); };
  auto first = StartClient();
  OutboxQueue& otherQueue = hub.Attach();
  auto second = std::make_unique<MqttClient>(settings, "zuduzer", &otherQueue);
  std::string error;
  EXPECT_TRUE(second->Configure(error)) << error;
  second->Start(nullptr);

  const std::string told = "another client uses the id panel";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count(told) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const size_t toldCount = count(told);
  const size_t connectedThen = count("mqtt: connected");
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const size_t connectedLater = count("mqtt: connected");
  first->Stop();
  second->Stop();
  log.reset();
  EXPECT_GE(toldCount, 1u) << dir.Read("log");
  EXPECT_LE(connectedLater - connectedThen, 2u) << dir.Read("log");
}

// An id that did not come through the file's checks (the host name's) is refused as such.
TEST_F(MqttClientTest, AClientIdTheProtocolCannotCarryIsNamed) {
  const struct {
    const char* id;
    const char* why;
  } cases[] = {
      {"panel-\xff", "the client id panel-\\xff must be UTF-8: set one with [mqtt] client_id"},
      {"pa\tnel", "the client id pa\\x09nel must not hold control characters"},
  };
  for (const auto& c : cases) {
    settings.clientId = c.id;
    MqttClient client(settings, "zuduzer", &queue);
    std::string error;
    EXPECT_FALSE(client.Configure(error)) << c.id;
    EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
  }
}

// A port that takes connections and never speaks, as a TLS port does to a plain client.
TEST_F(MqttClientTest, ABrokerThatNeverAnswersIsToldOnce) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  settings.broker = "mqtt://" + where;

  std::optional<LogCapture> log(dir);
  auto client = StartClient();
  const std::string told = "no answer from the broker at " + where;
  EXPECT_TRUE(WaitUntil([&] { return log->Count(told) > 0; }, 30000));
  client->Stop();
  const size_t toldCount = log->Count(told);
  const std::string logged = log->Text();
  log.reset();
  close(listener);
  EXPECT_EQ(toldCount, 1u) << logged;
}

}  // namespace
}  // namespace zuduzer
