#include "text/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "text/host_port.hpp"

namespace zuduzer::text {
namespace {

TEST(Text, TrimsOnlyWhatEachRuleCallsBlank) {
  struct Case {
    const char* text;
    std::string_view spaceOrControl;
    std::string_view asciiSpace;
    std::string_view blank;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", "\r\n"},
      {" a b ", "a b", "a b", "a b"},
      {"\v\fa\r\n", "a", "a", "\v\fa\r\n"},
      {"\x01"
       "a\x1f",
       "a",
       "\x01"
       "a\x1f",
       "\x01"
       "a\x1f"},
      {"\x7f"
       "a\xa0",
       "\x7f"
       "a\xa0",
       "\x7f"
       "a\xa0",
       "\x7f"
       "a\xa0"},  // DEL, no-break space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text, IsSpaceOrControl), c.spaceOrControl) << '"' << c.text << '"';
    EXPECT_EQ(Trim(c.text, IsAsciiSpace), c.asciiSpace) << '"' << c.text << '"';
    EXPECT_EQ(Trim(c.text, IsBlank), c.blank) << '"' << c.text << '"';
  }
  // A NUL is a control character, not a space.
  const std::string nul("\0a\0", 3);
  EXPECT_EQ(Trim(nul, IsSpaceOrControl), "a");
  EXPECT_EQ(Trim(nul, IsAsciiSpace), nul);
  EXPECT_EQ(TrimFront(" a ", IsBlank), "a ");
  EXPECT_EQ(TrimBack(" a ", IsBlank), " a");
}

TEST(Text, ComparesWithoutCaseInAsciiOnly) {
  EXPECT_TRUE(EqualsNoCase("Bearer", "bEARER"));
  EXPECT_TRUE(EqualsNoCase("", ""));
  EXPECT_FALSE(EqualsNoCase("open", "opens"));
  EXPECT_FALSE(EqualsNoCase("[", "{"));  // 0x5B and 0x7B differ by the case bit but are no letters
  EXPECT_FALSE(EqualsNoCase("\xc9", "\xe9"));  // nor are bytes above ASCII
  EXPECT_EQ(LowerAscii("CoUnT 1\xc9"), "count 1\xc9");
  EXPECT_EQ(UpperCase("Demo 1\xE4z"), "DEMO 1\xE4Z");  // bytes above 127 pass unchanged
}

TEST(Text, ReadsWholeNumbers) {
  struct Case {
    const char* text;
    bool unsignedOk;
    uint32_t unsignedValue;
    bool signedOk;
    int64_t signedValue;
  };
  const Case cases[] = {
      {"0", true, 0, true, 0},
      {"007", true, 7, true, 7},
      {"4294967295", true, 4294967295U, true, 4294967295},
      {"4294967296", false, 0, true, 4294967296},
      {"99999999999999999999", false, 0, false, 0},
      {"-0", false, 0, true, 0},
      {"-12", false, 0, true, -12},
      {"+12", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {" 12", false, 0, false, 0},
      {"12 ", false, 0, false, 0},
      {"12x", false, 0, false, 0},
      {"0x1F", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t u = 99;
    int64_t s = 99;
    EXPECT_EQ(ParseWhole(c.text, u), c.unsignedOk) << '"' << c.text << '"';
    EXPECT_EQ(u, c.unsignedOk ? c.unsignedValue : 99) << '"' << c.text << '"';
    EXPECT_EQ(ParseWhole(c.text, s), c.signedOk) << '"' << c.text << '"';
    EXPECT_EQ(s, c.signedOk ? c.signedValue : 99) << '"' << c.text << '"';
  }
  int small = 0;
  EXPECT_FALSE(ParseWhole(std::to_string(int64_t{std::numeric_limits<int>::max()} + 1), small));
}

TEST(Text, SplitsHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
    bool bracketed;
    bool hasPort;
  };
  const Case cases[] = {
      {"broker", true, "broker", "", false, false},
      {"broker:1883", true, "broker", "1883", false, true},
      {"broker:", true, "broker", "", false, true},
      {":80", true, "", "80", false, true},
      {"", true, "", "", false, false},
      {"a:b:c", true, "a:b", "c", false,
       true},  // an unbracketed IPv6 address: the caller's to refuse
      {"[::1]", true, "::1", "", true, false},
      {"[::1]:80", true, "::1", "80", true, true},
      {"[::1]:", true, "::1", "", true, true},
      {"[]:80", true, "", "80", true, true},
      {"[::1]:8:0", true, "::1", "8:0", true, true},
      {"[::1", false, "", "", false, false},
      {"[::1]80", false, "", "", false, false},
      {"[::1]/", false, "", "", false, false},
  };
  for (const Case& c : cases) {
    HostPort split;
    EXPECT_EQ(SplitHostPort(c.text, split), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(split.host, c.host) << c.text;
    EXPECT_EQ(split.port, c.port) << c.text;
    EXPECT_EQ(split.bracketed, c.bracketed) << c.text;
    EXPECT_EQ(split.hasPort, c.hasPort) << c.text;
  }
}

TEST(Text, ReadsPortsInRange) {
  int port = -1;
  EXPECT_TRUE(ParsePort("0", 0, port));
  EXPECT_EQ(port, 0);
  EXPECT_TRUE(ParsePort("65535", 1, port));
  EXPECT_EQ(port, 65535);
  for (const char* bad : {"0", "65536", "4294967296", "", "+80", "-1", " 80", "80 "}) {
    port = -1;
    EXPECT_FALSE(ParsePort(bad, 1, port)) << '"' << bad << '"';
    EXPECT_EQ(port, -1) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace zuduzer::text
