// The real binaries in a pseudo-terminal against a field simulator file: portcal measures the
// wiring of WIRING.md and writes IOSET.DAT, then the panel in ALARM mode follows the contacts
// through the whole sequence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

// The recommended network: RB always in circuit, RO across the odd contact, RE the even one.
constexpr int kRb = 4700, kRo = 22000, kRe = 47000;
// Ohms of one input for: both normal, odd alone in alarm, even alone, both in alarm.
constexpr std::array<int, 4> kCombinationOhms = {kRb, kRb + kRo, kRb + kRe, kRb + kRo + kRe};
// The readings the emulated port gives for them.
constexpr std::array<int, 4> kCombinationCounts = {76, 318, 593, 835};

// The simulator file, rewritten through a rename as an editor or a script would.
class SimFile {
 public:
  explicit SimFile(const fake::TempDir& dir) : dir_(dir) { Write(); }
  std::string Spec() const { return "--gameport=sim:" + (dir_.Path() / "field.sim").string(); }
  void Set(int input, int ohms) {
    ohms_[static_cast<size_t>(input)] = ohms;
    Write();
  }
  // The combination of point 1..8's contacts, given whether each is open (in alarm).
  void SetPoints(const std::array<bool, 8>& open) {
    for (size_t input = 0; input < 4; ++input) {
      int combination = (open[input * 2] ? 1 : 0) + (open[input * 2 + 1] ? 2 : 0);
      ohms_[input] = kCombinationOhms[static_cast<size_t>(combination)];
    }
    Write();
  }

 private:
  void Write() {
    std::string text;
    for (int ohms : ohms_) text += std::to_string(ohms) + "\n";
    dir_.Write("field.tmp", text);
    std::filesystem::rename(dir_.Path() / "field.tmp", dir_.Path() / "field.sim");
  }
  const fake::TempDir& dir_;
  std::array<int, 4> ohms_ = {kRb, kRb, kRb, kRb};
};

int NumberAt(const TerminalSession& term, int col, int row) {
  try {
    return std::stoi(term.Text(col, row, 6));
  } catch (const std::exception&) {
    return -1000;
  }
}

std::string CombinationText(int combination, int odd) {
  static const std::array<const char*, 4> kStates = {
      "NORMAL, point %d NORMAL", "ALARM,  point %d NORMAL", "NORMAL, point %d ALARM",
      "ALARM,  point %d ALARM"};
  char text[64];
  std::snprintf(text, sizeof text, kStates[static_cast<size_t>(combination)], odd + 1);
  return "point " + std::to_string(odd) + " " + text;
}

bool WaitForCodesWithin(TerminalSession& term, const std::vector<int>& points,
                        const std::string& code, int timeoutMs) {
  return term.WaitFor(
      [&] {
        for (int point : points) {
          auto [col, row] = CodeCell(point);
          if (term.Text(col, row, 2) != code) return false;
        }
        return true;
      },
      timeoutMs);
}

bool WaitForCodes(TerminalSession& term, const std::vector<int>& points, const std::string& code) {
  return WaitForCodesWithin(term, points, code, kGenerousMs);
}

// An R keyed while a return is shown for the first time finds the point not yet Returned and
// does nothing, so the key is pressed again, as an operator would, until the codes change.
bool ResetUntilCodes(TerminalSession& term, const std::vector<int>& points) {
  for (int tries = 0; tries < 20; ++tries) {
    term.Send("r");
    if (WaitForCodesWithin(term, points, "NO", 1000)) return true;
  }
  return false;
}

std::string Screen(const TerminalSession& term) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += term.Text(1, row, 80) + "\n";
  return text;
}

void Calibrate(const fake::TempDir& dir, SimFile& sim) {
  TerminalSession term({"--audio=none", sim.Spec()}, dir.Path(), 80, 25, PORTCAL_BINARY);
  for (int input = 0; input < 4; ++input) {
    int odd = input * 2 + 1;
    for (int step = 0; step < 4; ++step) {
      std::string prompt = "Set " + CombinationText(step, odd) + ", then press Enter.";
      ASSERT_TRUE(term.WaitForText(2, 16, prompt, kGenerousMs)) << Screen(term);
      sim.Set(input, kCombinationOhms[static_cast<size_t>(step)]);
      // The live reading shows the new combination before Enter measures it.
      int expected = kCombinationCounts[static_cast<size_t>(step)];
      ASSERT_TRUE(term.WaitFor(
          [&] { return std::abs(NumberAt(term, 44, 4 + input) - expected) <= 1; }, kGenerousMs))
          << Screen(term);
      term.Send("\r");
    }
    ASSERT_TRUE(
        term.WaitForText(2, 19, "Input " + std::to_string(input + 1) + " calibrated", kGenerousMs))
        << Screen(term);
    sim.Set(input, kRb);
  }
  ASSERT_TRUE(term.WaitForText(2, 16, "Write these thresholds to IOSET.DAT", kGenerousMs))
      << Screen(term);
  term.Send("y");
  ASSERT_TRUE(term.WaitForText(2, 19, "IOSET.DAT written.", kGenerousMs)) << Screen(term);
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
}

TEST(AlarmE2E, CalibratedInputsDriveEveryPointThroughTheSequence) {
  fake::TempDir dir;
  SimFile sim(dir);
  ASSERT_NO_FATAL_FAILURE(Calibrate(dir, sim));

  // Midway between the readings, each within the one count a reading may be off.
  std::istringstream thresholds(dir.Read("IOSET.DAT"));
  for (int input = 0; input < 4; ++input) {
    for (int expected : {197, 456, 715}) {
      int value = 0;
      ASSERT_TRUE(thresholds >> value) << dir.Read("IOSET.DAT");
      EXPECT_NEAR(value, expected, 1) << "input " << input + 1;
    }
  }

  // Quiet settings, so that the repeated alarm display costs no sound time.
  dir.Write("SETUP.DAT", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  std::string legends;
  for (int point = 1; point <= 8; ++point) legends += "CONTACT " + std::to_string(point) + "\r\n";
  dir.Write("LEGEND.DAT", legends);

  TerminalSession term({"--audio=none", sim.Spec(), "ALARM"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << Screen(term);
  ASSERT_TRUE(PressEnterAt(term, kAlarmReadyPrompt)) << Screen(term);
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(WaitForCodes(term, all, "NO")) << Screen(term);

  for (int point = 1; point <= 8; ++point) {
    SCOPED_TRACE("point " + std::to_string(point));
    std::array<bool, 8> open{};
    open[static_cast<size_t>(point - 1)] = true;
    sim.SetPoints(open);
    ASSERT_TRUE(WaitForCodes(term, {point}, "AL")) << Screen(term);
    auto [col, row] = CodeCell(point);
    EXPECT_EQ(term.Text(col + 5, row, 9), "CONTACT " + std::to_string(point));
    std::vector<int> others;
    for (int other : all)
      if (other != point) others.push_back(other);
    EXPECT_TRUE(WaitForCodes(term, others, "NO")) << Screen(term);

    term.Send("a");
    ASSERT_TRUE(WaitForCodes(term, {point}, "AA")) << Screen(term);
    sim.SetPoints({});
    ASSERT_TRUE(WaitForCodes(term, {point}, "RN")) << Screen(term);
    ASSERT_TRUE(ResetUntilCodes(term, {point})) << Screen(term);
  }

  // Both contacts of every input open at once: the highest band of each input.
  sim.SetPoints({true, true, true, true, true, true, true, true});
  ASSERT_TRUE(WaitForCodes(term, all, "AL")) << Screen(term);
  term.Send("a");
  ASSERT_TRUE(WaitForCodes(term, all, "AA")) << Screen(term);
  sim.SetPoints({});
  ASSERT_TRUE(WaitForCodes(term, all, "RN")) << Screen(term);
  ASSERT_TRUE(ResetUntilCodes(term, all)) << Screen(term);

  term.Send("q");
  EXPECT_EQ(term.WaitExit(60000), 0) << Screen(term);
}

// portcal's own command line: its help and version, and a stray word refused before the
// terminal is touched.
TEST(AlarmE2E, PortcalCommandLine) {
  fake::TempDir dir;
  auto run = [&](const std::string& args, std::string& out) {
    std::string outFile = (dir.Path() / "out").string();
    std::string command =
        std::string(PORTCAL_BINARY) + " " + args + " </dev/null >" + outFile + " 2>&1";
    int status = std::system(command.c_str());
    out = dir.Read("out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  EXPECT_EQ(run("--help", out), 0);
  for (const char* text :
       {"Usage: zuduzer-portcal", "IOSET.DAT", "sim:FILE", "joystick[:N]", "'port'"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  EXPECT_EQ(run("--version", out), 0);
  EXPECT_EQ(out, "zuduzer-portcal " ZUDUZER_VERSION "\n");
  EXPECT_EQ(run("ALARM", out), 2);
  EXPECT_NE(out.find("zuduzer-portcal: unexpected word 'ALARM'"), std::string::npos) << out;
  EXPECT_EQ(run("", out), 2);
  EXPECT_NE(out.find("zuduzer-portcal: not a terminal"), std::string::npos) << out;

  // A game port it cannot open, told once the terminal is its own: still under its own name.
  const std::string missing = (dir.Path() / "missing.sim").string();
  TerminalSession term({"--audio=none", "--gameport=sim:" + missing}, dir.Path(), 80, 25,
                       PORTCAL_BINARY);
  EXPECT_EQ(term.WaitExit(kGenerousMs), 2);
  EXPECT_NE(term.RawOutput().find("zuduzer-portcal: "), std::string::npos) << term.RawOutput();
  EXPECT_EQ(term.RawOutput().find("zuduzer: "), std::string::npos) << term.RawOutput();
}

}  // namespace
}  // namespace zuduzer::e2e
