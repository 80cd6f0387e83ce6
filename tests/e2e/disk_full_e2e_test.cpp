// The real binary in DEMO with EVENT.DAT on a tiny file system that fills up: the panel shows
// the recorder error, keeps running, loses none of the records written before, leaves no
// fragment of the record that did not fit, and files again once space is freed and F pressed.
// The file system is a tmpfs mounted for the test; where the machine does not allow mounting,
// the test is skipped (the recorder's error paths are also tested on the fake machine).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/flows.hpp"
#include "e2e/modes.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

constexpr int kPage = 4096;
constexpr int kLine = 73;  // a record and its CR LF

// A tmpfs of a few pages over a fresh directory, unmounted again at the end.
class TinyFileSystem {
 public:
  TinyFileSystem() {
    mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~TinyFileSystem() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }
  const fake::TempDir& Dir() const { return dir_; }

  // Takes every free block, so that a file can grow only within its last block.
  void Fill() const {
    std::ofstream filler(dir_.Path() / "filler", std::ios::binary);
    const std::string block(kPage, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  void Free() const { std::filesystem::remove(dir_.Path() / "filler"); }

 private:
  fake::TempDir dir_;
  bool mounted_ = false;
  std::string error_;
};

// The legend and status columns of point 1's record.
std::string RecordHead(const char* status) {
  return "POINT 1" + std::string(14, ' ') + " Status: " + status;
}

TEST(DiskFullE2E, PanelShowsTheErrorKeepsRunningAndLosesNothing) {
  TinyFileSystem fs;
  if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.Error();
  const fake::TempDir& dir = fs.Dir();
  dir.Write("SETUP.DAT", std::string(kSetup));
  dir.Write("LEGEND.DAT", Legends());
  // A history that ends two records short of its block: two more fit, the third needs a
  // block the full disk does not have.
  std::string history;
  while (history.size() + 3 * kLine <= kPage) history += kHistory.substr(0, kLine);
  dir.Write("EVENT.DAT", history);
  fs.Fill();

  TerminalSession term({"--audio=none", "--gameport=none", "DEMO"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kDemoReadyPrompt));
  ASSERT_TRUE(WaitForScan(term));

  auto [col, row] = CodeCell(1);
  auto shows = [&term, col = col, row = row](const char* code) {
    return [&term, col, row, code] { return term.Text(col, row, 2) == code; };
  };
  auto cycle = [&] {
    for (const auto& [key, code] : {std::pair{"1", "AL"}, {"a", "AA"}, {"1", "RN"}, {"r", "NO"}}) {
      if (!PressUntil(term, key, shows(code))) return ::testing::AssertionFailure() << code;
    }
    return ::testing::AssertionSuccess();
  };

  // ALARM and ACKNOWLEDGED fit; the RETURN does not.
  bool sawDeviceMessage = false;
  for (const auto& [key, code] : {std::pair{"1", "AL"}, {"a", "AA"}, {"1", "RN"}}) {
    ASSERT_TRUE(PressUntil(term, key,
                           [&] {
                             sawDeviceMessage =
                                 sawDeviceMessage || Shows(term, 63, 23, "DISK WRITE ERROR");
                             return shows(code)();
                           }))
        << code << "\n"
        << ScreenText(term);
  }
  ASSERT_TRUE(term.WaitFor(
      [&] {
        sawDeviceMessage = sawDeviceMessage || Shows(term, 63, 23, "DISK WRITE ERROR");
        return Shows(term, 63, 23, "  DISK ERROR    ");
      },
      kGenerousMs))
      << ScreenText(term);
  EXPECT_TRUE(sawDeviceMessage) << "the device message during the buzz";
  // The recorder letter F, blinking yellow on red.
  ASSERT_TRUE(term.WaitFor([&] { return Shows(term, 51, 1, "F"); }, kGenerousMs));
  EXPECT_EQ(term.Cell(51, 1).fg, kAnsiYellow);
  EXPECT_EQ(term.Cell(51, 1).bg, kAnsiRed);
  ExpectBlinking(term, 51, 1, "F");

  // The panel goes on, with filing off.
  ASSERT_TRUE(PressUntil(term, "r", shows("NO")));
  ASSERT_TRUE(cycle()) << ScreenText(term);
  const std::string before = dir.Read("EVENT.DAT");
  ASSERT_EQ(before.size(), history.size() + 2 * kLine)
      << "a fragment of the record that did not fit";
  EXPECT_EQ(before.substr(0, history.size()), history);
  EXPECT_EQ(EventFileProblem(before), "");
  EXPECT_EQ(before.substr(history.size(), 37), RecordHead("*ALARM "));
  EXPECT_EQ(before.substr(history.size() + kLine, 37), RecordHead("*ACK** "));

  // Space again, F, and the next cycle is filed.
  fs.Free();
  ASSERT_TRUE(PressUntil(term, "f", [&] { return Shows(term, 63, 23, " File Reset     "); }));
  ASSERT_TRUE(cycle()) << ScreenText(term);
  const std::string after = dir.Read("EVENT.DAT");
  EXPECT_EQ(after.compare(0, before.size(), before), 0);
  EXPECT_EQ(after.size(), before.size() + 3 * kLine);
  EXPECT_EQ(EventFileProblem(after), "");

  ASSERT_TRUE(PressUntil(term, "q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
}

}  // namespace
}  // namespace zuduzer::e2e
