#include <gtest/gtest.h>

#include "config/setup_menu.hpp"
#include "fakes/fake_platform.hpp"
#include "shell/entry.hpp"

namespace zuduzer {
namespace {

constexpr char kDefaults[] = "1\r\n2\r\n0\r\n0\r\n1\r\n0\r\n0\r\n";

TEST(MenuMode, QAtOnceSavesTheDefaultsAndEmptiesTheEventFile) {
  fake::Fixture f;
  f.fake.dir.Write("EVENT.DAT", "old record\r\n");
  f.fake.keyboard.onIdle = [&] { f.fake.keyboard.Type("q"); };
  RunSetupMenu(f.ctx);
  EXPECT_EQ(f.fake.dir.Read("SETUP.DAT"), kDefaults);
  EXPECT_EQ(f.fake.dir.Read("EVENT.DAT"), "");
  EXPECT_EQ(f.fake.Text(1, 3, 25), "All Options Set and Saved");
}

TEST(MenuMode, ASaveThatCannotCreateTheFileShowsTheErrorAndTheMenuGoesOn) {
  fake::Fixture f;
  std::filesystem::create_directory(f.fake.dir.Path() / "SETUP.DAT");
  int waits = 0;
  std::string errorLine;
  f.fake.keyboard.onIdle = [&] {
    ++waits;
    if (waits == 1) f.fake.keyboard.Type("Q");
    if (waits == 2) {
      errorLine = f.fake.Text(2, 2, 43);
      std::filesystem::remove(f.fake.dir.Path() / "SETUP.DAT");
      f.fake.keyboard.Type("\r");
    }
    if (waits == 3) f.fake.keyboard.Type("Q");
  };
  RunSetupMenu(f.ctx);
  EXPECT_EQ(errorLine, " Disk ERROR, Can NOT Create SETUP.DAT File ");
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(f.fake.dir.Read("SETUP.DAT"), kDefaults);
}

TEST(MenuMode, TheMenuStartsFromTheDefaultsNotFromTheSavedFile) {
  fake::Fixture f;
  f.fake.dir.Write("SETUP.DAT", "5\r\n5\r\n1\r\n1\r\n0\r\n1\r\n1\r\n");
  // Enter for the start-up prompt, Enter long after the title's tunes, then Q in the menu.
  f.fake.keyboard.TypeAt(2000, "\r");
  f.fake.keyboard.TypeAt(300000, "\r");
  f.fake.keyboard.TypeAt(400000, "Q");
  EXPECT_EQ(RunProgram(f.ctx, {"menu"}), 0);
  EXPECT_EQ(f.fake.dir.Read("SETUP.DAT"), kDefaults);
  EXPECT_EQ(f.ctx.flags.usageWanted, 0);
}

}  // namespace
}  // namespace zuduzer
