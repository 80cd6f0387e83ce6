#include "host/game_port_kinds.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_platform.hpp"
#include "remote/remote_parts.hpp"

namespace zuduzer {
namespace {

// The program's kinds: the machine's, then the broker's contacts, in the list of kinds of an
// unknown value and in the help alike.
TEST(ProgramGamePortKinds, TheRemotePartsKindsFollowTheMachinesInTheListAndTheHelp) {
  FileSettings settings(kRemoteParts);
  fake::FakePlatform fake;
  std::string error;
  EXPECT_EQ(ProgramGamePortKinds(settings).Make("gamepad", fake.clock, error), nullptr);
  EXPECT_EQ(error,
            "--gameport=gamepad: unknown game port; use none, sim:FILE, joystick[:N], port, "
            "buttons[:N], gpio:CHIP:L1,...,L8 or mqtt");
  const std::string help = GamePortHelp(kRemoteParts);
  ASSERT_EQ(help.rfind("  --gameport=KIND   what answers the game port", 0), 0u) << help;
  const size_t gpio = help.find("'gpio:CHIP:L1,...,L8");
  const size_t mqtt = help.find("\n                    'mqtt': eight sensors on the MQTT broker");
  EXPECT_NE(gpio, std::string::npos);
  EXPECT_NE(mqtt, std::string::npos) << help;
  EXPECT_LT(gpio, mqtt);
}

}  // namespace
}  // namespace zuduzer
