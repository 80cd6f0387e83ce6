// The real binary with a configuration file it cannot use: the error names the file, the line
// and the key, and the program does not start.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zuduzer::e2e
