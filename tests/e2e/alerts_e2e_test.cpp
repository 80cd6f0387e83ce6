// The real binary in DEMO with a notify command and the relay outputs in a file: one alarm of
// point 3 through acknowledge, return and reset, each step told to the command and shown on the
// outputs, and every output off once the panel quits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

// The cell, column then row, where each step below looks for point 3's two-letter code.
constexpr int kCodeColumn = 16, kPoint3Row = 12;

// Gives the full text of the outputs file, which the test compares for equality. The trouble
// output and the other seven lamps are fixed at off, so one of them switching on, or a line out of
// order, fails the step too.
std::string Relays(const std::string& horn, const std::string& ringback, const std::string& alarm,
                   const std::string& healthy, const std::string& lamp3) {
  return "horn " + horn + "\nringback " + ringback + "\nalarm " + alarm +
         "\ntrouble off\nhealthy " + healthy + "\nlamp.1 off\nlamp.2 off\nlamp.3 " + lamp3 +
         "\nlamp.4 off\nlamp.5 off\nlamp.6 off\nlamp.7 off\nlamp.8 off\n";
}

TEST(AlertsE2E, AnAlarmCycleReachesTheNotifyCommandAndTheOutputs) {
  fake::TempDir dir;
  const std::string folder = dir.Path().string();
  // The shell expands the ZUDUZER_ variables each time the script runs; only the folder is filled
  // in here. Appending keeps one line per call, in order of arrival.
  dir.Write("page.sh", "#!/bin/sh\necho \"$ZUDUZER_KIND $ZUDUZER_POINT $ZUDUZER_STATE\" >> \"" +
                           folder + "/told\"\n");
  chmod((dir.Path() / "page.sh").c_str(), 0755);
  dir.Write("z.conf", "[notify]\ncommand = [\"" + folder +
                          "/page.sh\"]\nevents = [\"start\", \"alarm\", \"acknowledged\", "
                          "\"return\", \"reset\", \"stop\"]\n[outputs]\ndevice = \"file:" +
                          folder + "/relays\"\n");
  TerminalSession term({"--audio=none", "--config=" + folder + "/z.conf", "DEMO"}, dir.Path(), 80,
                       25, ZUDUZER_BINARY, {{"XDG_STATE_HOME", folder}});
  // A file not yet there reads as empty, so awaitFile can start polling before the panel has
  // created it.
  auto file = [&](const char* name) { return dir.Exists(name) ? dir.Read(name) : std::string(); };
  auto awaitFile = [&](const char* name, const std::string& text) {
    return term.WaitFor([&] { return file(name) == text; }, kGenerousMs);
  };
  // Healthy is still off here and turns on only after the demo has started.
  ASSERT_TRUE(awaitFile("relays", Relays("off", "off", "off", "off", "off"))) << file("relays");
  ASSERT_TRUE(StartDemoWithoutFiles(term));
  EXPECT_TRUE(awaitFile("relays", Relays("off", "off", "off", "on", "off"))) << file("relays");

  ASSERT_TRUE(PressUntil(term, "3", [&] { return Shows(term, kCodeColumn, kPoint3Row, "AL"); }));
  EXPECT_TRUE(awaitFile("relays", Relays("on", "off", "on", "on", "flash"))) << file("relays");
  ASSERT_TRUE(PressUntil(term, "A", [&] { return Shows(term, kCodeColumn, kPoint3Row, "AA"); }));
  EXPECT_TRUE(awaitFile("relays", Relays("off", "off", "on", "on", "on"))) << file("relays");
  // The same key that tripped the point now returns it to normal. The alarm output stays on until
  // the reset, with ringback on and the lamp flashing again.
  ASSERT_TRUE(PressUntil(term, "3", [&] { return Shows(term, kCodeColumn, kPoint3Row, "RN"); }));
  EXPECT_TRUE(awaitFile("relays", Relays("off", "on", "on", "on", "flash"))) << file("relays");
  ASSERT_TRUE(PressUntil(term, "R", [&] { return Shows(term, kCodeColumn, kPoint3Row, "NO"); }));
  EXPECT_TRUE(awaitFile("relays", Relays("off", "off", "off", "on", "off"))) << file("relays");

  ASSERT_TRUE(PressUntil(
      term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using The X.E.B.  Ver. 1.0"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
  // No waiting here: the process has ended, so both files must already be complete.
  EXPECT_EQ(file("relays"), Relays("off", "off", "off", "off", "off"));
  // Start and stop concern no point: with both variables empty, echo leaves the kind and two
  // spaces.
  EXPECT_EQ(file("told"),
            "start  \nalarm 3 AL\nacknowledged 3 AA\nreturn 3 RN\nreset 3 NO\nstop  \n");
}

}  // namespace
}  // namespace zuduzer::e2e
