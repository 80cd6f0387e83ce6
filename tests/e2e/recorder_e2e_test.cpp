// The real binary recording to a printer file and EVENT.DAT: the printer set-up window, the
// heading, and the three records of one alarm cycle, in order and with the legend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

constexpr int kCodeColumn = 16, kPoint2Row = 10;

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

TEST(RecorderE2E, AlarmCycleGoesToPrinterAndEventFile) {
  fake::TempDir dir;
  // Alarm and reset styles 1 and 2, printer and file on, voice on, full sequence.
  dir.Write("SETUP.DAT", "1\r\n2\r\n1\r\n1\r\n1\r\n0\r\n0\r\n");
  dir.Write("LEGEND.DAT", "\r\nBACK DOOR\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  dir.Write("EVENT.DAT", "");
  dir.Write("printer.txt", "");
  const std::string printerArg = "--printer=" + (dir.Path() / "printer.txt").string();
  TerminalSession term({"--audio=none", printerArg, "DEMO"}, dir.Path());

  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kPrinterSetupPrompt));
  ASSERT_TRUE(PressEnterAt(term, kDemoReadyPrompt));
  ASSERT_TRUE(WaitForScan(term));
  EXPECT_TRUE(Shows(term, 21, kPoint2Row, "BACK DOOR"));

  for (auto [key, code] :
       {std::pair{"2", "AL"}, std::pair{"A", "AA"}, std::pair{"2", "RN"}, std::pair{"R", "NO"}}) {
    ASSERT_TRUE(PressUntil(term, key, [&] { return Shows(term, kCodeColumn, kPoint2Row, code); }))
        << key << " gives no " << code << "\n"
        << ScreenText(term);
  }
  ASSERT_TRUE(PressUntil(term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  ASSERT_EQ(term.WaitExit(kGenerousMs), 0);

  const std::string legend = "BACK DOOR            ";  // padded to 21
  std::vector<std::string> printed = CrLfLines(dir.Read("printer.txt"));
  ASSERT_EQ(printed.size(), 14u) << dir.Read("printer.txt");
  // The heading: its title line and the dashes under it, then the events.
  EXPECT_EQ(printed[6].size(), 76u);
  EXPECT_NE(printed[6].find(" EVENT RECORDER "), std::string::npos) << printed[6];
  EXPECT_EQ(printed[9], std::string(76, '-'));
  EXPECT_EQ(printed[10], "");
  const char* printerStatus[] = {"Status: ALARM STATE   ", "Status: ACKNOWLEDGED  ",
                                 "Status: RETURN NORMAL "};
  for (int i = 0; i < 3; ++i) {
    const std::string& line = printed[11 + i];
    EXPECT_EQ(line.size(), 77u) << line;
    EXPECT_EQ(line.substr(0, 21 + 22), legend + printerStatus[i]) << line;
  }

  std::vector<std::string> filed = CrLfLines(dir.Read("EVENT.DAT"));
  ASSERT_EQ(filed.size(), 3u) << dir.Read("EVENT.DAT");
  const char* fileStatus[] = {" Status: *ALARM ", " Status: *ACK** ", " Status: RETURN "};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filed[i].size(), 71u) << filed[i];
    EXPECT_EQ(filed[i].substr(0, 21 + 16), legend + fileStatus[i]) << filed[i];
    // The same stamp as the printed line of the same event.
    EXPECT_EQ(filed[i].substr(37), printed[11 + i].substr(43)) << filed[i];
  }
}

}  // namespace
}  // namespace zuduzer::e2e
