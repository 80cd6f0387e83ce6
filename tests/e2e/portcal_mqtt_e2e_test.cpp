// The calibration tool on contacts from a real broker: --gameport=mqtt connects it (for the
// contacts only) and its live readings follow the sensors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "broker/test_broker.hpp"
#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

TEST(PortcalMqttE2E, LiveReadingsFollowTheBrokersContacts) {
  if (!broker::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  fake::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "broker");
  broker::TestBroker broker(dir.Path() / "broker");
  ASSERT_TRUE(broker.Start());
  dir.Write("zuduzer.conf",
            "[mqtt]\nbroker = \"" + broker.Url() +
                "\"\n[mqtt.contact.5]\ntopic = \"z2m/door\"\nfield = \"contact\"\n");
  broker::TestSubscriber sensors(broker.Socket(), "sensors", {});
  sensors.Publish("z2m/door", R"({"contact":true})", true);

  TerminalSession term(
      {"--audio=none", "--config=" + (dir.Path() / "zuduzer.conf").string(), "--gameport=mqtt"},
      dir.Path(), 80, 25, PORTCAL_BINARY);
  // Input 3 (points 5 and 6; 6 has no sensor and counts closed) on its row of live readings.
  auto input3Reads = [&](int count) {
    return [&term, count] {
      try {
        return std::abs(std::stoi(term.Text(44, 6, 6)) - count) <= 1;
      } catch (const std::exception&) {
        return false;
      }
    };
  };
  EXPECT_TRUE(term.WaitFor(input3Reads(76), kGenerousMs)) << term.Text(1, 6, 80);
  sensors.Publish("z2m/door", R"({"contact":false})", true);
  EXPECT_TRUE(term.WaitFor(input3Reads(318), kGenerousMs)) << term.Text(1, 6, 80);
  term.Send("\x1b");
}

}  // namespace
}  // namespace zuduzer::e2e
