// The real binary reporting to a real broker (mosquitto on a Unix socket in the test's own
// directory): a DEMO alarm cycle with the broker gone in the middle, remote keys, and ALARM mode
// on contacts read from sensors on the broker.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "broker/test_broker.hpp"
#include "e2e/flows.hpp"
#include "e2e/modes.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/notify_listener.hpp"

namespace zuduzer::e2e {
namespace {

using broker::Message;

constexpr int kCodeColumn = 16, kPoint3Row = 12;

// The broker in a directory of its own beside the panel's data files.
struct BrokerRun {
  explicit BrokerRun(const fake::TempDir& dir) : path(MakeDir(dir)), broker(path) {}
  static std::filesystem::path MakeDir(const fake::TempDir& dir) {
    std::filesystem::create_directory(dir.Path() / "broker");
    return dir.Path() / "broker";
  }
  std::filesystem::path path;
  broker::TestBroker broker;
};

std::string WriteConfig(const fake::TempDir& dir, const std::string& text) {
  dir.Write("zuduzer.conf", text);
  return "--config=" + (dir.Path() / "zuduzer.conf").string();
}

bool Has(const std::vector<Message>& messages, const std::string& topic,
         const std::string& payload) {
  for (const Message& m : messages) {
    if (m.topic == topic && m.payload == payload) return true;
  }
  return false;
}

// The events as they arrived, each once (QoS 1 may bring one twice after a reconnection).
std::vector<nlohmann::json> Events(const std::vector<Message>& messages) {
  std::vector<nlohmann::json> events;
  for (const Message& m : messages) {
    if (m.topic != "e2e/panel/demo/event") continue;
    nlohmann::json event = nlohmann::json::parse(m.payload);
    if (events.empty() || event["seq"] != events.back()["seq"]) events.push_back(event);
  }
  return events;
}

std::vector<nlohmann::json> Events(broker::TestSubscriber& reader) {
  return Events(reader.Messages());
}

TEST(MqttE2E, DemoCycleReachesTheBrokerInOrderAfterItWasAway) {
  if (!broker::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  fake::TempDir dir;
  // Recording to EVENT.DAT, voice off.
  dir.Write("SETUP.DAT", "1\r\n2\r\n0\r\n1\r\n0\r\n0\r\n0\r\n");
  dir.Write("LEGEND.DAT", "\r\n\r\nGARAGE\r\n\r\n\r\n\r\n\r\n\r\n");
  dir.Write("EVENT.DAT", "");
  BrokerRun run(dir);
  ASSERT_TRUE(run.broker.Start());
  std::string config = WriteConfig(dir, "[mqtt]\nbroker = \"" + run.broker.Url() +
                                            "\"\nprefix = \"e2e/panel\"\nremote_keys = true\n");
  // A reader whose session the broker keeps while it is away.
  broker::TestSubscriber reader(run.broker.Socket(), "reader", {"e2e/panel/#"}, true);
  ASSERT_TRUE(reader.WaitSubscribed(kGenerousMs));

  TerminalSession term({"--audio=none", config, "DEMO"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kDemoReadyPrompt)) << ScreenText(term);
  ASSERT_TRUE(WaitForScan(term));
  ASSERT_TRUE(reader.WaitFor(
      [](auto& m) { return Has(m, "e2e/panel/demo/point/3/legend", "GARAGE"); }, kGenerousMs));

  auto showsCode = [&](const char* code) {
    return [&term, code] { return Shows(term, kCodeColumn, kPoint3Row, code); };
  };
  auto eventCount = [&](size_t n) { return [n](auto& m) { return Events(m).size() >= n; }; };
  ASSERT_TRUE(PressUntil(term, "3", showsCode("AL")));
  ASSERT_TRUE(reader.WaitFor(eventCount(1), kGenerousMs));
  EXPECT_TRUE(Has(reader.Messages(), "e2e/panel/demo/point/3/state", "AL"));
  ASSERT_TRUE(PressUntil(term, "A", showsCode("AA")));
  ASSERT_TRUE(reader.WaitFor(eventCount(2), kGenerousMs));

  // The broker goes; the panel goes on at its usual speed and keeps the events.
  run.broker.Stop();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PressUntil(term, "3", showsCode("RN")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  ASSERT_TRUE(PressUntil(term, "R", showsCode("NO")));

  ASSERT_TRUE(run.broker.Start());
  ASSERT_TRUE(reader.WaitFor(eventCount(4), kGenerousMs));
  std::vector<nlohmann::json> events = Events(reader);
  ASSERT_EQ(events.size(), 4u);
  const char* kinds[] = {"ALARM", "ACKNOWLEDGED", "RETURN", "RESET"};
  const char* sources[] = {"auto", "keyboard", "auto", "keyboard"};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["seq"], i + 1) << events[i];
    EXPECT_EQ(events[i]["kind"], kinds[i]) << events[i];
    EXPECT_EQ(events[i]["source"], sources[i]) << events[i];
    EXPECT_EQ(events[i]["point"], 3);
    EXPECT_EQ(events[i]["legend"], "GARAGE");
    EXPECT_EQ(events[i]["run"], events[0]["run"]);
  }

  // Remote keys: quit is refused; acknowledge and a reset 0.3 s later (while the alarm sounds)
  // are both taken, the reset not lost to the acknowledgement's flush of typed keys.
  ASSERT_TRUE(PressUntil(term, "3", showsCode("AL")));
  reader.Publish("e2e/panel/demo/command", "quit");
  reader.Publish("e2e/panel/demo/command", R"({"command":"acknowledge","id":"a1"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  reader.Publish("e2e/panel/demo/command", R"({"command":"reset","id":"r1"})");
  ASSERT_TRUE(term.WaitFor(showsCode("AA"), kGenerousMs)) << ScreenText(term);
  ASSERT_TRUE(reader.WaitFor(eventCount(6), kGenerousMs));
  EXPECT_EQ(Events(reader).back()["kind"], "ACKNOWLEDGED");
  EXPECT_EQ(Events(reader).back()["source"], "mqtt");
  ASSERT_TRUE(reader.WaitFor(
      [](auto& m) { return broker::CountOn(m, "e2e/panel/demo/command/result") >= 3; },
      kGenerousMs));
  std::vector<std::string> results;
  for (const std::string& payload : reader.Payloads("e2e/panel/demo/command/result")) {
    nlohmann::json result = nlohmann::json::parse(payload);
    results.push_back(result["command"].get<std::string>() + " " +
                      result.value("id", std::string("-")) + " " +
                      result["result"].get<std::string>());
  }
  EXPECT_EQ(results,
            (std::vector<std::string>{"quit - refused", "acknowledge a1 taken", "reset r1 taken"}));

  // What a newcomer finds: the final states, retained.
  broker::TestSubscriber late(run.broker.Socket(), "late", {"e2e/panel/#"});
  ASSERT_TRUE(late.WaitFor([](auto& m) { return m.size() >= 8 + 1 + 1 + 1; }, kGenerousMs));
  std::vector<Message> retained = late.Messages();
  EXPECT_TRUE(Has(retained, "e2e/panel/demo/status", "online"));
  // DEMO's made-up states stay under its own topics, never the real panel's.
  for (const Message& m : reader.Messages())
    EXPECT_EQ(m.topic.rfind("e2e/panel/demo/", 0), 0u) << m.topic;
  EXPECT_TRUE(Has(retained, "e2e/panel/demo/point/3/state", "AA"));
  EXPECT_TRUE(Has(retained, "e2e/panel/demo/point/1/state", "NO"));

  ASSERT_TRUE(PressUntil(term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
  EXPECT_TRUE(reader.WaitFor([](auto& m) { return Has(m, "e2e/panel/demo/status", "offline"); },
                             kGenerousMs));
  std::string eventFile = dir.Read("EVENT.DAT");
  EXPECT_EQ(std::count(eventFile.begin(), eventFile.end(), '\n'), 5) << "EVENT.DAT still holds all";
}

TEST(MqttE2E, AlarmOnContactsFromTheBroker) {
  if (!broker::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  fake::TempDir dir;
  dir.Write("SETUP.DAT", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");  // quiet
  dir.Write("LEGEND.DAT", "\r\n\r\n\r\n\r\nDOOR\r\nWINDOW\r\n\r\n\r\n");
  std::string thresholds;
  for (int input = 0; input < 4; ++input) thresholds += "197\r\n456\r\n715\r\n";
  dir.Write("IOSET.DAT", thresholds);
  BrokerRun run(dir);
  ASSERT_TRUE(run.broker.Start());
  std::string config = WriteConfig(dir, "[mqtt]\nbroker = \"" + run.broker.Url() +
                                            "\"\nprefix = \"e2e/panel\"\n"
                                            "[mqtt.contact.5]\ntopic = \"z2m/door\"\n"
                                            "field = \"contact\"\n"
                                            "[mqtt.contact.6]\ntopic = \"esp/window\"\n"
                                            "closed = \"CLOSED\"\nopen = \"OPEN\"\n"
                                            "availability = \"esp/window/status\"\n");
  broker::TestSubscriber sensors(run.broker.Socket(), "sensors", {});
  sensors.Publish("z2m/door", R"({"contact":true,"battery":100})", true);
  sensors.Publish("esp/window", "CLOSED", true);
  broker::TestSubscriber watcher(run.broker.Socket(), "watcher", {"e2e/panel/point/+/trouble"});
  ASSERT_TRUE(watcher.WaitSubscribed(kGenerousMs));
  auto trouble = [&](int point, const std::string& word) {
    std::string topic = "e2e/panel/point/" + std::to_string(point) + "/trouble";
    return watcher.WaitFor(
        [&](auto& m) {
          std::string last;
          for (const Message& message : m)
            if (message.topic == topic) last = message.payload;
          return last == word;
        },
        kGenerousMs);
  };
  fake::TempDir state;
  setenv("XDG_STATE_HOME", state.Path().c_str(), 1);

  TerminalSession term({"--audio=none", config, "--gameport=mqtt", "ALARM"}, dir.Path());
  unsetenv("XDG_STATE_HOME");
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kAlarmReadyPrompt)) << ScreenText(term);
  auto codes = [&](const std::string& point5, const std::string& point6) {
    return [&term, point5, point6] {
      auto [col5, row5] = CodeCell(5);
      auto [col6, row6] = CodeCell(6);
      return term.Text(col5, row5, 2) == point5 && term.Text(col6, row6, 2) == point6;
    };
  };
  // Input 3 (points 5 and 6) reads as its network would: both closed, the odd point open, both.
  auto input3Reads = [&](int count) {
    return [&term, count] {
      std::istringstream readings(term.Text(1, 2, 30));
      int reading = 0;
      for (int input = 1; input <= 3; ++input) readings >> reading;
      return reading == count;
    };
  };
  ASSERT_TRUE(term.WaitFor(codes("NO", "NO"), kGenerousMs)) << ScreenText(term);
  EXPECT_TRUE(term.WaitFor(input3Reads(76), kGenerousMs)) << term.Text(1, 2, 30);

  sensors.Publish("z2m/door", R"({"contact":false,"battery":100})");
  ASSERT_TRUE(term.WaitFor(codes("AL", "NO"), kGenerousMs)) << ScreenText(term);
  EXPECT_TRUE(term.WaitFor(input3Reads(318), kGenerousMs)) << term.Text(1, 2, 30);
  EXPECT_TRUE(trouble(5, "none"));
  sensors.Publish("esp/window/status", "offline");
  ASSERT_TRUE(term.WaitFor(codes("AL", "AL"), kGenerousMs)) << ScreenText(term);
  EXPECT_TRUE(term.WaitFor(input3Reads(835), kGenerousMs)) << term.Text(1, 2, 30);
  // The window's alarm is its sensor's trouble, the door's an open door.
  EXPECT_TRUE(trouble(6, "sensor-offline"));
  EXPECT_TRUE(trouble(5, "none"));

  // Back: the door closed, the window's sensor online with its last reading.
  ASSERT_TRUE(PressUntil(term, "a", codes("AA", "AA"))) << ScreenText(term);
  sensors.Publish("z2m/door", R"({"contact":true,"battery":100})");
  sensors.Publish("esp/window/status", "online");
  ASSERT_TRUE(term.WaitFor(codes("RN", "RN"), kGenerousMs)) << ScreenText(term);
  EXPECT_TRUE(trouble(6, "none"));
  ASSERT_TRUE(PressUntil(term, "r", codes("NO", "NO"))) << ScreenText(term);

  // The broker gone: every sensor's point is in trouble until it is back.
  run.broker.Stop();
  ASSERT_TRUE(term.WaitFor(codes("AL", "AL"), kGenerousMs)) << ScreenText(term);
  ASSERT_TRUE(run.broker.Start());
  broker::TestSubscriber again(run.broker.Socket(), "again", {"e2e/panel/point/+/trouble"});
  sensors.Publish("z2m/door", R"({"contact":true,"battery":100})", true);
  sensors.Publish("esp/window", "CLOSED", true);
  EXPECT_TRUE(again.WaitFor(
      [&](auto& m) {
        return Has(m, "e2e/panel/point/5/trouble", "none") &&
               Has(m, "e2e/panel/point/6/trouble", "none");
      },
      30000));
  // The alarms stay until acknowledged; the contacts are closed again.
  ASSERT_TRUE(PressUntil(term, "a", codes("RN", "RN"))) << ScreenText(term);
  ASSERT_TRUE(PressUntil(term, "r", codes("NO", "NO"))) << ScreenText(term);
  ASSERT_TRUE(PressUntil(term, "q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0) << ScreenText(term);
  std::string log = state.Read("zuduzer/zuduzer.log");
  for (const char* line :
       {"point 6: trouble: sensor-offline", "point 6: the trouble is over (sensor-offline)",
        "point 5: trouble: broker-lost", "point 5: the trouble is over"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A sensor's reports twice a second on a thread of their own, from Start to Stop; they stop
// with the test, whatever ends it.
class SensorReports {
 public:
  explicit SensorReports(std::function<void()> report) : report_(std::move(report)) { Start(); }
  ~SensorReports() { Stop(); }
  void Start() {
    Stop();
    on_ = true;
    thread_ = std::thread([this] {
      while (on_) {
        report_();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    });
  }
  void Stop() {
    on_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void()> report_;
  std::atomic<bool> on_ = false;
  std::thread thread_;
};

// A sensor that falls silent is an alarm at its silence time, though nothing else comes to wake
// the panel at rest.
TEST(MqttE2E, ASilentSensorIsAnAlarmAtItsSilenceTime) {
  if (!broker::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  fake::TempDir dir;
  dir.Write("SETUP.DAT", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");  // quiet
  std::string thresholds;
  for (int input = 0; input < 4; ++input) thresholds += "197\r\n456\r\n715\r\n";
  dir.Write("IOSET.DAT", thresholds);
  BrokerRun run(dir);
  ASSERT_TRUE(run.broker.Start());
  dir.Write("LEGEND.DAT", "GATE\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  constexpr int kSilenceS = 2;
  std::string config = WriteConfig(dir, "[mqtt]\nbroker = \"" + run.broker.Url() +
                                            "\"\n[mqtt.contact.1]\ntopic = \"esp/gate\"\n"
                                            "silence = " +
                                            std::to_string(kSilenceS) + "\n");
  broker::TestSubscriber sensor(run.broker.Socket(), "sensor", {});
  // The sensor reports twice a second until it falls silent; nothing retained, so that a
  // reconnection cannot bring an old report back.
  std::atomic<int64_t> lastReportNs = 0;
  SensorReports reports([&] {
    sensor.Publish("esp/gate", "true");
    lastReportNs = std::chrono::steady_clock::now().time_since_epoch().count();
  });
  fake::TempDir state;
  setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  TerminalSession term({"--audio=none", config, "--gameport=mqtt", "ALARM"}, dir.Path());
  unsetenv("XDG_STATE_HOME");
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kAlarmReadyPrompt)) << ScreenText(term);
  auto [col, row] = CodeCell(1);
  auto shows = [&term, col, row](std::string code) {
    return [&term, col, row, code] { return term.Text(col, row, 2) == code; };
  };
  ASSERT_TRUE(term.WaitFor(shows("NO"), kGenerousMs)) << ScreenText(term);
  reports.Stop();

  // Silent: the alarm comes at the silence time, long before the clock line's next minute would
  // wake the panel.
  ASSERT_TRUE(term.WaitFor(shows("AL"), (kSilenceS + 10) * 1000)) << ScreenText(term);
  auto heard = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(lastReportNs));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - heard).count();
  EXPECT_GE(seconds, kSilenceS - 0.1);
  EXPECT_LE(seconds, kSilenceS + 5.0);

  // Heard again: the contact is closed, and the alarm is acknowledged and reset as any other.
  // The sensor goes on reporting meanwhile, however long the keys take.
  reports.Start();
  ASSERT_TRUE(PressUntil(term, "a", shows("RN"))) << ScreenText(term);
  ASSERT_TRUE(PressUntil(term, "r", shows("NO"))) << ScreenText(term);
  reports.Stop();
  ASSERT_TRUE(PressUntil(term, "q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0) << ScreenText(term);
  std::string log = state.Read("zuduzer/zuduzer.log");
  for (const char* line :
       {"point 1: trouble: sensor-silent", "point 1: the trouble is over (sensor-silent)"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Unattended with a broker: the panel's status is online only while the scan loop runs, never
// before the service manager hears READY=1, and offline once it is stopped.
TEST(MqttE2E, StatusIsOnlineOnlyWhileTheScanLoopRuns) {
  if (!broker::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  fake::TempDir dir;
  std::string thresholds;
  for (int input = 0; input < 4; ++input) thresholds += "197\r\n456\r\n715\r\n";
  dir.Write("IOSET.DAT", thresholds);
  dir.Write("field.sim", "4700\n4700\n4700\n4700\n");
  BrokerRun run(dir);
  ASSERT_TRUE(run.broker.Start());
  // The full start, so that the ready box holds the panel before its scan.
  std::string config =
      WriteConfig(dir, "[panel]\nunattended_start = \"full\"\n[mqtt]\nbroker = \"" +
                           run.broker.Url() + "\"\nprefix = \"e2e/panel\"\n");
  broker::TestSubscriber watcher(run.broker.Socket(), "watcher",
                                 {"e2e/panel/status", "e2e/panel/stage"});
  ASSERT_TRUE(watcher.WaitSubscribed(kGenerousMs));
  fake::NotifyListener manager;
  setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
  TerminalSession term({"--audio=none", "--unattended", config,
                        "--gameport=sim:" + (dir.Path() / "field.sim").string(), "ALARM"},
                       dir.Path());
  unsetenv("NOTIFY_SOCKET");
  ASSERT_TRUE(
      watcher.WaitFor([](auto& m) { return Has(m, "e2e/panel/stage", "starting"); }, kGenerousMs));
  // The ready box is up, so the scan has not begun: neither READY nor online yet. A minute: the
  // start's fixed pauses and sounds take most of the half minute it must stay within
  // (ServiceE2E checks that), and this test is about the order.
  ASSERT_TRUE(term.WaitForText(12, 13, "Ready To Activate ANNUNCIATOR", 60000)) << ScreenText(term);
  EXPECT_TRUE(manager.Messages().empty());
  std::vector<std::string> before = watcher.Payloads("e2e/panel/status");
  EXPECT_EQ(std::count(before.begin(), before.end(), "online"), 0);
  // The terminal is read meanwhile, so that the panel never waits for it.
  ASSERT_TRUE(term.WaitFor([&] { return !manager.Messages().empty(); }, 30000)) << ScreenText(term);
  EXPECT_EQ(manager.Messages().front(), "READY=1");
  EXPECT_TRUE(
      watcher.WaitFor([](auto& m) { return Has(m, "e2e/panel/status", "online"); }, kGenerousMs));
  // Published right after the status: it may arrive a moment later.
  EXPECT_TRUE(
      watcher.WaitFor([](auto& m) { return Has(m, "e2e/panel/stage", "scanning"); }, kGenerousMs));
  kill(term.Pid(), SIGTERM);
  term.WaitExit(kGenerousMs);
  EXPECT_TRUE(watcher.WaitFor(
      [](auto& m) {
        std::string status;
        for (const broker::Message& message : m) {
          if (message.topic == "e2e/panel/status") status = message.payload;
        }
        return status == "offline" && Has(m, "e2e/panel/stage", "stopped");
      },
      kGenerousMs));
}

}  // namespace
}  // namespace zuduzer::e2e
