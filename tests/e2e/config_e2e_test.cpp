// The real binary with a configuration file it cannot use: the error names the file, the line
// and the key, and the program does not start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

TEST(ConfigE2E, BadFileNamesFileLineAndKeyAndEndsWithTwo) {
  fake::TempDir dir;
  dir.Write("bad.conf", "[mqtt]\nbroker = \"mqtt://localhost\"\nkeep_alive = 30\n");
  std::string file = (dir.Path() / "bad.conf").string();
  TerminalSession term({"--audio=none", "--config=" + file, "DEMO"}, dir.Path());
  EXPECT_EQ(term.WaitExit(kGenerousMs), 2);
  EXPECT_NE(term.RawOutput().find("zuduzer: " + file + ":3: mqtt.keep_alive: unknown key"),
            std::string::npos)
      << term.RawOutput();
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
}

// The [panel] section sets what the options set, and an option given wins over it. A value of
// the file that cannot be used is told of its line and key, never as an option nobody typed:
// a value of no known form as the file is read, one that names what is not there when it is
// used.
TEST(ConfigE2E, PanelSectionSetsTheOptionsAndTheCommandLineWins) {
  fake::TempDir dir;
  const std::string file = (dir.Path() / "panel.conf").string();
  struct Case {
    const char* text;
    const char* error;
  };
  const Case bad[] = {
      {"[panel]\naudio = \"none\"\ndirectory = \"/no/such/place\"\n",
       ":3: panel.directory: no such directory"},
      {"[panel]\n\naudio = \"loud\"\n", ":3: panel.audio: unknown audio output \"loud\""},
      {"[panel]\naudio = \"wav:\"\n", ":2: panel.audio: needs a file name"},
      {"[panel]\ngameport = \"sim\"\n", ":2: panel.gameport: unknown game port; use none, sim:"},
      {"[panel]\ngameport = \"sim:/no/such/file\"\n", ":2: panel.gameport: "},
  };
  for (const Case& c : bad) {
    dir.Write("panel.conf", c.text);
    TerminalSession term({"--config=" + file, "DEMO"}, dir.Path());
    EXPECT_EQ(term.WaitExit(kGenerousMs), 2);
    EXPECT_NE(term.RawOutput().find("zuduzer: " + file + c.error), std::string::npos)
        << term.RawOutput();
    EXPECT_EQ(term.RawOutput().find("--"), std::string::npos) << term.RawOutput();
  }
  dir.Write("panel.conf", "[panel]\ndirectory = \"/no/such/place\"\naudio = \"none\"\n");
  TerminalSession term({"--config=" + file, "--directory=" + dir.Path().string(), "DEMO"},
                       dir.Path());
  EXPECT_TRUE(term.WaitForText(kStartPrompt.col, kStartPrompt.row, kStartPrompt.text, kGenerousMs))
      << term.RawOutput();
}

// A credential that is a FIFO (nothing writes it) neither holds up the start nor is skipped:
// the program says which and ends with 2 before it takes the terminal.
TEST(ConfigE2E, ACredentialOfTheWrongKindStopsTheStart) {
  fake::TempDir dir;
  std::filesystem::path credentials = dir.Path() / "credentials";
  std::filesystem::create_directory(credentials);
  ASSERT_EQ(mkfifo((credentials / "web-token").c_str(), 0600), 0);
  TerminalSession term(
      {"--audio=none", "--web=0", "DEMO"}, dir.Path(), 80, 25, ZUDUZER_BINARY,
      {{"CREDENTIALS_DIRECTORY", credentials.string()}, {"XDG_CONFIG_HOME", dir.Path().string()}});
  EXPECT_EQ(term.WaitExit(kGenerousMs), 2);
  EXPECT_NE(term.RawOutput().find(
                "zuduzer: the credential web-token: " + (credentials / "web-token").string() +
                ": the file is not a regular file"),
            std::string::npos)
      << term.RawOutput();
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
}

// The service manager's credentials, read by the program's own (not root) user as systemd
// leaves them: the web token is taken, and checked like any other.
TEST(ConfigE2E, CredentialsAreReadAsTheServiceUser) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
  fake::TempDir dir;
  std::filesystem::path credentials = dir.Path() / "credentials";
  std::filesystem::create_directory(credentials);
  dir.Write("credentials/web-token", "too-short\n");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(credentials.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((credentials / "web-token").c_str(), kNobody, kNobody), 0);
  std::filesystem::permissions(
      credentials, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::filesystem::permissions(credentials / "web-token", std::filesystem::perms::owner_read);
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  const std::string script = "export CREDENTIALS_DIRECTORY=" + credentials.string() +
                             " HOME=" + dir.Path().string() +
                             "; exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" "
                             "--audio=none --web=0 DEMO";
  TerminalSession term({"-c", script, ZUDUZER_BINARY}, dir.Path(), 80, 25, "/bin/sh");
  EXPECT_EQ(term.WaitExit(kGenerousMs), 2);
  EXPECT_NE(term.RawOutput().find("zuduzer: the credential web-token: "), std::string::npos)
      << term.RawOutput();
}

}  // namespace
}  // namespace zuduzer::e2e
