// The real binary in a pseudo-terminal: the first prompt, its blinking, Enter, the endings and
// the terminal left as it was found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

struct Ran {
  int status;
  std::string out, err;
};

// Runs the binary with no terminal: input from /dev/null, output and errors to files.
Ran RunWithoutTerminal(const std::string& args) {
  fake::TempDir dir;
  std::string out = (dir.Path() / "out").string(), err = (dir.Path() / "err").string();
  std::string command =
      std::string(ZUDUZER_BINARY) + " " + args + " </dev/null >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

TEST(StartupE2E, PromptBlinksInLightBlueAndEnterGoesOn) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path());
  ASSERT_TRUE(term.WaitForText(1, 24, "<< Press ENTER >>", kGenerousMs)) << term.RawOutput();
  CellInfo cell = term.Cell(1, 24);
  EXPECT_EQ(cell.fg, kAnsiLightBlue);
  EXPECT_EQ(cell.bg, 0);
  ExpectBlinking(term, 1, 24, "<< Press ENTER >>");

  term.Send("\r");
  // The prompt goes and the blinking Working line follows.
  EXPECT_TRUE(term.WaitFor(
      [&] {
        return term.Text(1, 24, 17) == std::string(17, ' ') && term.Text(2, 3, 7) == "Working";
      },
      kGenerousMs));
  EXPECT_EQ(term.Cell(2, 3).fg, kAnsiYellow);

  // SIGTERM ends the run at its next wait, the terminal restored, by the same signal.
  kill(term.Pid(), SIGTERM);
  term.WaitExit(kGenerousMs);
  EXPECT_EQ(term.EndSignal(), SIGTERM);
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
  EXPECT_NE(term.RawOutput().rfind("\x1b[?25h"), std::string::npos) << "cursor left hidden";
  ExpectNoAlternateScreen(term.RawOutput());
}

// Without a sound card, joystick, broker or web mirror wanted, none of their libraries is loaded,
// nor the TLS libraries that they bring.
TEST(StartupE2E, AHeadlessPanelLoadsNoLibraryItDoesNotUse) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path());
  ASSERT_TRUE(term.WaitForText(1, 24, "<< Press ENTER >>", kGenerousMs)) << term.RawOutput();
  std::ifstream in("/proc/" + std::to_string(term.Pid()) + "/maps");
  std::stringstream maps;
  maps << in.rdbuf();
  // Any input device here might be a joystick, which the default game port looks for with SDL.
  std::error_code none;
  bool inputDevices = std::filesystem::directory_iterator("/dev/input", none) !=
                      std::filesystem::directory_iterator();
  for (const char* library :
       {"libSDL2", "libssl", "libcrypto", "libgnutls", "libmosquitto", "libmicrohttpd"}) {
    if (std::string_view(library) == "libSDL2" && inputDevices) continue;
    EXPECT_EQ(maps.str().find(library), std::string::npos) << library;
  }
}

TEST(StartupE2E, UnrecognisedWordEndsWithZeroAndRestoresTheTerminal) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "HELP"}, dir.Path());
  ASSERT_TRUE(term.WaitForText(1, 24, "<< Press ENTER >>", kGenerousMs)) << term.RawOutput();
  term.Send("\r");
  EXPECT_EQ(term.WaitExit(60000), 0);
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
  ExpectNoAlternateScreen(term.RawOutput());
  // Control codes never reach the terminal as text: every byte below 32 is ESC, CR or LF.
  for (char ch : term.RawOutput()) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20) {
      EXPECT_TRUE(byte == 0x1b || byte == '\r' || byte == '\n') << int(byte);
    }
  }
}

TEST(StartupE2E, SmallTerminalShowsANotice) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path(), 70, 20);
  EXPECT_TRUE(term.WaitForText(1, 1, "This terminal is 70 x 20.", kGenerousMs)) << term.RawOutput();
}

TEST(StartupE2E, CommandLineOutsideATerminal) {
  Ran notTerminal = RunWithoutTerminal("DEMO");
  EXPECT_EQ(notTerminal.status, 2);
  EXPECT_NE(notTerminal.err.find("not a terminal"), std::string::npos) << notTerminal.err;
  EXPECT_EQ(notTerminal.out, "");

  Ran help = RunWithoutTerminal("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: zuduzer"), std::string::npos);
  EXPECT_NE(help.out.find("zuduzer.log"), std::string::npos);

  Ran version = RunWithoutTerminal("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zuduzer " ZUDUZER_VERSION "\n");

  EXPECT_EQ(RunWithoutTerminal("-h").out, help.out);
  EXPECT_EQ(RunWithoutTerminal("-V").out, version.out);

  Ran unknown = RunWithoutTerminal("--loud DEMO");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown option '--loud'"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace zuduzer::e2e
