#include "host/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes/fake_platform.hpp"
#include "platform/linux/state_log.hpp"

namespace zuduzer {
namespace {

TEST(CommandLine, OptionsInBothFormsNeverCountAsWords) {
  CommandLine line = ParseCommandLine({"--audio=none", "demo", "--printer", "/tmp/lp",
                                       "--gameport=sim:x", "--directory", "-d", "two"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.words, (std::vector<std::string>{"demo", "two"}));
  EXPECT_EQ(line.audio, "none");
  EXPECT_EQ(line.printer, "/tmp/lp");
  EXPECT_EQ(line.gamePort, "sim:x");
  EXPECT_EQ(line.directory, "-d");  // the next argument is the value, whatever it looks like

  EXPECT_EQ(ParseCommandLine({"--", "--audio=none", "-h"}).words,
            (std::vector<std::string>{"--audio=none", "-h"}));
  // A word that is not an option goes to the program (and so to its usage screen).
  EXPECT_EQ(ParseCommandLine({"-x", "-", "HELP"}).words,
            (std::vector<std::string>{"-x", "-", "HELP"}));
}

TEST(CommandLine, HelpAndVersion) {
  for (const char* arg : {"-h", "--help"}) EXPECT_TRUE(ParseCommandLine({"DEMO", arg}).help);
  for (const char* arg : {"-V", "--version"}) EXPECT_TRUE(ParseCommandLine({arg}).version);
  EXPECT_FALSE(ParseCommandLine({"-H"}).help);
}

TEST(CommandLine, ErrorsNameTheOptionOnce) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--loud"}, "unknown option '--loud'"},
      {{"--Audio=none"}, "unknown option '--Audio=none'"},
      {{"DEMO", "--audio"}, "option '--audio' needs a value"},
      {{"--help=yes"}, "option '--help' takes no value"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error);

  EXPECT_EQ(OptionError("audio", "wav:", "cannot create x"), "--audio=wav:: cannot create x");
  EXPECT_EQ(OptionError("gameport", "sim:f", "--gameport=sim:f: cannot read f"),
            "--gameport=sim:f: cannot read f");
}

TEST(LogFile, StateDirectory) {
  EXPECT_EQ(LogFilePath("/s", "/home/u"), "/s/zuduzer/zuduzer.log");
  EXPECT_EQ(LogFilePath(nullptr, "/home/u"), "/home/u/.local/state/zuduzer/zuduzer.log");
  EXPECT_EQ(LogFilePath("relative", "/home/u"), "/home/u/.local/state/zuduzer/zuduzer.log");
}

TEST(LogFile, JournalStreamMatchesTheDescriptorItNames) {
  fake::TempDir dir;
  dir.Write("f", "");
  FILE* file = std::fopen((dir.Path() / "f").c_str(), "r");
  ASSERT_NE(file, nullptr);
  struct stat st {};
  ASSERT_EQ(fstat(fileno(file), &st), 0);
  std::string device = std::to_string(st.st_dev), inode = std::to_string(st.st_ino);
  EXPECT_TRUE(IsJournalStream((device + ":" + inode).c_str(), fileno(file)));
  for (const std::string& other : {device + ":" + std::to_string(st.st_ino + 1), device,
                                   device + ":" + inode + "x", std::string()}) {
    EXPECT_FALSE(IsJournalStream(other.c_str(), fileno(file))) << other;
  }
  EXPECT_FALSE(IsJournalStream(nullptr, fileno(file)));
  std::fclose(file);
}

}  // namespace
}  // namespace zuduzer
