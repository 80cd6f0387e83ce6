#include "platform/linux/command_line.hpp"

#include <gtest/gtest.h>

#include "platform/linux/state_log.hpp"

namespace zuduzer {
namespace {

TEST(CommandLine, OptionsNeverCountAsWords) {
  CommandLine line =
      ParseCommandLine({"--audio=none", "demo", "--printer=/tmp/lp", "--gameport=sim:x", "two"});
  EXPECT_TRUE(line.error.empty());
  EXPECT_EQ(line.words, (std::vector<std::string>{"demo", "two"}));
  EXPECT_EQ(line.audio, "none");
  EXPECT_EQ(line.printer, "/tmp/lp");
  EXPECT_EQ(line.gamePort, "sim:x");

  EXPECT_EQ(ParseCommandLine({"--", "--audio=none"}).words,
            (std::vector<std::string>{"--audio=none"}));
  EXPECT_EQ(ParseCommandLine({"-x"}).words, (std::vector<std::string>{"-x"}));
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
}

TEST(CommandLine, UnusableOptions) {
  for (const char* arg : {"--loud", "--audio", "--help=yes", "--Audio=none"}) {
    EXPECT_FALSE(ParseCommandLine({arg}).error.empty()) << arg;
  }
}

TEST(LogFile, StateDirectory) {
  EXPECT_EQ(LogFilePath("/s", "/home/u"), "/s/zuduzer/zuduzer.log");
  EXPECT_EQ(LogFilePath(nullptr, "/home/u"), "/home/u/.local/state/zuduzer/zuduzer.log");
  EXPECT_EQ(LogFilePath("relative", "/home/u"), "/home/u/.local/state/zuduzer/zuduzer.log");
}

}  // namespace
}  // namespace zuduzer
