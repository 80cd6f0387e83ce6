#include "remote/mqtt/payloads.hpp"

#include <gtest/gtest.h>

namespace zuduzer {
namespace {

TEST(MqttPayloads, LocalTimeWithItsOffset) {
  LocalDateTime t{2024, 12, 31, 2, 23, 59, 58, 999999};
  EXPECT_EQ(IsoLocalTime(t, 0), "2024-12-31T23:59:58.999+00:00");
  EXPECT_EQ(IsoLocalTime(t, 5 * 3600 + 1800), "2024-12-31T23:59:58.999+05:30");
  EXPECT_EQ(IsoLocalTime(t, -(3 * 3600 + 1800)), "2024-12-31T23:59:58.999-03:30");
}

TEST(MqttPayloads, NamesAndLegends) {
  EXPECT_EQ(NodeId("zuduzer-my.host/1"), "zuduzer-my_host_1");
  EXPECT_EQ(Utf8Legend("K\x81HLRAUM \xDB   "), "KüHLRAUM █");
  EXPECT_EQ(Utf8Legend("                  "), "");
  MqttTopics topics("site/a");
  EXPECT_EQ(topics.State(8), "site/a/point/8/state");
  EXPECT_EQ(topics.Legend(1), "site/a/point/1/legend");
  EXPECT_EQ(topics.command, "site/a/command");
}

}  // namespace
}  // namespace zuduzer
