#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "shell/entry.hpp"

namespace zuduzer {
namespace {

constexpr char kIoset[] = "1\r\n2\r\n3\r\n1\r\n2\r\n3\r\n1\r\n2\r\n3\r\n1\r\n2\r\n3\r\n";
constexpr char kFiling[] = "1\r\n2\r\n0\r\n1\r\n1\r\n0\r\n0\r\n";
constexpr char kPrinting[] = "1\r\n2\r\n1\r\n0\r\n1\r\n0\r\n0\r\n";

// What an unattended panel needs, and the first want named in one line with what to do.
TEST(UnattendedNeeds, TheFirstWantIsNamedWithWhatToDo) {
  struct Case {
    const char* name;
    const char* mode;
    bool ioset;
    const char* setup;  // null: no SETUP.DAT
    bool eventFile;
    int probe;  // what ProbeCreate answers for EVENT.DAT
    int printerAccess;
    std::string want;  // empty: it may start
  };
  const Case cases[] = {
      {"all there", "ALARM", true, kFiling, true, 0, 0, ""},
      {"DEMO needs no IOSET.DAT", "demo", false, nullptr, false, 0, 0, ""},
      {"the menu needs nothing", "MENU", false, nullptr, false, 5, 5, ""},
      {"no IOSET.DAT", "ALARM", false, kFiling, true, 0, 0,
       "/data/IOSET.DAT cannot be read: the file is missing (I/O result 2); calibrate first with "
       "zuduzer-portcal"},
      {"EVENT.DAT not the user's", "DEMO", false, nullptr, true, 5, 0,
       "/data/EVENT.DAT cannot be written: access denied for this user (I/O result 5); the file "
       "and its directory must exist and belong to the panel's user"},
      {"EVENT.DAT missing while filing", "ALARM", true, kFiling, false, 0, 0,
       "/data/EVENT.DAT cannot be written: the file is missing (I/O result 2)"},
      {"EVENT.DAT missing, not filing", "ALARM", true, kPrinting, false, 0, 0, ""},
      {"printer not the user's", "ALARM", true, kPrinting, false, 0, 5,
       "the printer /dev/usb/lp0 cannot be written: access denied for this user (I/O result 5); "
       "give the panel's user its group (lp)"},
      {"printer refused, not printing", "ALARM", true, kFiling, true, 0, 5, ""},
  };
  for (const Case& c : cases) {
    fake::FakePlatform fake;
    if (c.ioset) fake.dir.Write("IOSET.DAT", kIoset);
    if (c.setup != nullptr) fake.dir.Write("SETUP.DAT", c.setup);
    if (c.eventFile) fake.dir.Write("EVENT.DAT", "");
    if (c.probe != 0) fake.files.results[fake::ScriptedFiles::kProbeCreate].push_back(c.probe);
    fake.printer.accessResult = c.printerAccess;
    std::string why;
    EXPECT_EQ(CheckUnattendedNeeds(fake.platform, {c.mode}, "/data", why), c.want.empty())
        << c.name;
    EXPECT_TRUE(why.starts_with(c.want)) << c.name << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace zuduzer
