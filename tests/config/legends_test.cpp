#include "config/legends.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "config/private/config.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/full_disk.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

using Legends = std::array<std::string, 8>;

Legends TableOf(const Context& ctx) {
  Legends legends;
  for (int point = 1; point <= 8; ++point)
    legends[static_cast<size_t>(point - 1)] = ctx.legends[point];
  return legends;
}

TEST(LoadLegends, ReadsEightLinesIntoTheTable) {
  struct Case {
    const char* name;
    std::string file;
    Legends legends;
  };
  const Case cases[] = {
      {"three lines",
       "Front Door\r\nBack Door\r\nGarage\r\n",
       {"Front Door", "Back Door", "Garage"}},
      {"25 characters", "ABCDEFGHIJKLMNOPQRSTUVWXY\r\nnext\r\n", {"ABCDEFGHIJKLMNOPQR", "next"}},
      {"Ctrl-Z ends the file", "one\r\n\x1Atwo\r\n", {"one"}},
      {"lines after the eighth",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"Linux line ends", "a\nb\n", {"a", "b"}},
      {"UTF-8 from a Linux editor",
       "K\xC3\xBC"
       "che\r\n",
       {"K\x81"
        "che"}},
      {"code page 437 as DOS wrote it",
       "K\x81"
       "che\r\n",
       {"K\x81"
        "che"}},
      {"UTF-8 the code page lacks", "\xE2\x82\xAC 5 \xC3\xA9t\xC3\xA9\r\n", {"? 5 \x82t\x82"}},
      {"limit counts converted characters",
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84XY\r\n",
       {std::string(18, '\x8E')}},
      {"broken UTF-8 is code page 437", "\xC3\xBC\xFF\r\n", {"\xC3\xBC\xFF"}},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.fake.dir.Write("LEGEND.DAT", c.file);
    LoadLegends(f.ctx);  // no key is scripted: an error window would throw
    EXPECT_EQ(TableOf(f.ctx), c.legends) << c.name;
  }
}

TEST(LoadLegends, WritesEachLegendAtItsPanelPlaceInLightBlue) {
  fake::Fixture f;
  f.fake.dir.Write("legend.dat",
                   "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\n");
  LoadLegends(f.ctx);
  EXPECT_EQ(f.fake.Text(59, 8, 4), "five");
  EXPECT_EQ(f.fake.Attr(59, 8), 0x09);
  EXPECT_EQ(f.fake.Text(21, 14, 4), "four");
  EXPECT_EQ(f.fake.Attr(21, 14), 0x09);
  EXPECT_EQ(f.fake.Text(21, 8, 3), "one");
  EXPECT_EQ(f.fake.Text(59, 14, 5), "eight");
}

TEST(LoadLegends, MissingFileShowsTheErrorWindowAndKeepsEmptyLegends) {
  fake::Fixture f;
  f.fake.console.WriteAt(2, 2, "under");
  std::vector<std::string> window;
  uint8_t attr = 0;
  f.fake.keyboard.onIdle = [&] {
    for (int row = 2; row <= 4; ++row) window.push_back(f.fake.Text(2, row, 49));
    attr = f.fake.Attr(2, 2);
    f.fake.keyboard.Type("\r");
  };
  LoadLegends(f.ctx);
  ASSERT_EQ(window.size(), 3u);
  EXPECT_EQ(window[0], " << Disk ERROR >> Can NOT Read LEGEND.DAT File.. ");
  EXPECT_EQ(window[1], " Using DEFAULT Legends.......................... ");
  EXPECT_EQ(window[2], "               *** PRESS ENTER ***               ");
  EXPECT_EQ(attr, 0x4E);
  EXPECT_EQ(f.fake.Text(2, 2, 5), "under") << "the window is closed";
  EXPECT_EQ(TableOf(f.ctx), Legends{});
}

// Types one legend per prompt of the editor; the first is typed in two goes, so that its echo
// and the file can be seen before Enter.
struct EditorScript {
  explicit EditorScript(fake::Fixture& fixture, Legends typed)
      : f(fixture), keys(std::move(typed)) {
    f.fake.keyboard.onIdle = [this] { Next(); };
  }
  void Next() {
    if (waitingForEnter) {
      echo = f.fake.Text(16, 19, 25);
      fileDuringTyping = f.fake.dir.Read("LEGEND.DAT");
      f.fake.keyboard.Type("\r");
      waitingForEnter = false;
      return;
    }
    if (next >= keys.size()) return;  // the editor should not ask again
    prompts.push_back(f.fake.Text(4, 19, 48));
    const std::string& legend = keys[next++];
    f.fake.keyboard.Type(legend);
    if (next == 1) {
      waitingForEnter = true;
    } else {
      f.fake.keyboard.Type("\r");
    }
  }

  fake::Fixture& f;
  Legends keys;
  size_t next = 0;
  bool waitingForEnter = false;
  std::vector<std::string> prompts;
  std::string echo;
  std::string fileDuringTyping;
};

TEST(EditLegends, StoresEightTypedLegendsWhenAllAreTyped) {
  fake::Fixture f;
  f.fake.dir.Write("LEGEND.DAT", "old legend\r\n");
  f.ctx.legends[1] = "loaded";
  EditorScript script(
      f, {"ABCDEFGHIJKLMNOPQRSTUVWXY", "", "Garage", "Hall", "Kitchen", "Attic", "Shed", "Gate"});
  EditLegends(f.ctx);

  EXPECT_EQ(f.fake.dir.Read("LEGEND.DAT"),
            "ABCDEFGHIJKLMNOPQR\r\n\r\nGarage\r\nHall\r\nKitchen\r\nAttic\r\nShed\r\nGate\r\n");
  EXPECT_EQ(script.fileDuringTyping, "old legend\r\n") << "the old file stays until the end";
  EXPECT_EQ(script.echo, "ABCDEFGHIJKLMNOPQRSTUVWXY") << "the echo runs past the field";
  ASSERT_EQ(script.prompts.size(), 8u);
  EXPECT_EQ(script.prompts[0], "    Legend :" + std::string(18, ' ') + " 18 Characters MAX");
  EXPECT_EQ(f.fake.Attr(16, 19), 0x70);  // black on light grey
  EXPECT_EQ(f.fake.Text(21, 8, 18), "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(f.fake.Attr(21, 8), 0x0A);
  EXPECT_EQ(f.fake.Text(59, 8, 7), "Kitchen");
  EXPECT_EQ(f.fake.Text(2, 25, 21), " The X.E.B.  Ver. 1.0");
  EXPECT_EQ(f.ctx.legends[1], "loaded") << "the editor leaves the table alone";
  // Each legend is shown for a second before the next prompt.
  EXPECT_GE(f.fake.clock.totalDelayMs, 8000u);

  // The sounds are the opening warble and then the spoken prompts, in order.
  fake::Fixture expected;
  Warble(expected.ctx);
  for (const char* words :
       {"P-UH-L-EE-Z", "EH-N-T-R",   "L-EH-J-IH-N", "Wh-UH-N",     "N-AH-W",   "EH-N-T-R",
        "L-EH-J-IH-N", "T-OO",       "EH-N-T-R",    "L-EH-J-IH-N", "Th-R-EE",  "n-eh-k-s-t",
        "L-EH-J-IH-N", "F-OH-R",     "L-EH-J-IH-N", "F-ah-EE-V",   "N-AH-W",   "L-EH-J-IH-N",
        "S-IH-K-S",    "n-eh-k-s-t", "L-EH-J-IH-N", "S-EH-V-EH-N", "L-eh-S-T", "B-UH-T",
        "N-AH-T",      "L-EE-S-T",   "L-EH-J-IH-N", "A-EE-T"}) {
    Speak(expected.ctx, words);
  }
  auto states = [](const fake::FakePlatform& p) {
    std::vector<SpeakerState> out;
    for (const fake::SpeakerEvent& e : p.speakerLog.events) out.push_back(e.state);
    return out;
  };
  EXPECT_TRUE(states(f.fake) == states(expected.fake)) << "the prompts are spoken in order";
}

TEST(EditLegends, TypedLegendsReadBackEqual) {
  // Code-page-437 bytes that happen to form UTF-8 ("\xc3\xa9" is the two glyphs of é) or not,
  // next to ASCII, and a full field of box characters.
  const Legends typed = {
      "\xca\xb9", "\xc3\xa9", "Caf\x82 \xc3\xa9t\xe9", std::string(18, '\xcd'), "\xff\x80",
      "plain",    "",         "\xe2\x95\x94"};
  fake::Fixture f;
  EditorScript script(f, typed);
  EditLegends(f.ctx);
  fake::Fixture run;
  run.fake.dir.Write("LEGEND.DAT", f.fake.dir.Read("LEGEND.DAT"));
  LoadLegends(run.ctx);
  EXPECT_EQ(TableOf(run.ctx), typed);
}

TEST(EditLegends, SaveErrorScreenWhenTheFileCannotBeWritten) {
  enum class Fault { CannotCreate, DiskFull, ReplaceFails };
  struct Case {
    const char* name;
    Fault fault;
    size_t promptsBeforeError;
  };
  for (const Case& c : {Case{"cannot be created", Fault::CannotCreate, 0},
                        Case{"replacement fails", Fault::ReplaceFails, 8},
                        Case{"no free block, though an empty file fits", Fault::DiskFull, 0}}) {
    fake::Fixture base;
    fake::FakePlatform& fake = base.fake;
    fake::FullDisk fullDisk;
    if (c.fault == Fault::DiskFull && !fullDisk.Mounted()) {
      GTEST_SKIP() << "a full disk needs the right to mount a small file system";
    }
    LinuxFiles onFullDisk{fullDisk.Path()};
    Platform platform{fake.clock,
                      fake.console,
                      fake.keyboard,
                      fake.speaker,
                      c.fault == Fault::DiskFull ? static_cast<Files&>(onFullDisk) : fake.files,
                      fake.printer,
                      fake.gamePort,
                      NoSupervisor()};
    Context ctx{platform};
    if (c.fault == Fault::CannotCreate) {
      std::filesystem::create_directory(fake.dir.Path() / "LEGEND.DAT");
    } else if (c.fault == Fault::ReplaceFails) {
      fake.files.results[fake::ScriptedFiles::kReplace].push_back(io::kDiskWriteError);
    }

    size_t prompts = 0;
    std::string errorScreen;
    fake.keyboard.onIdle = [&] {
      if (fake.Text(2, 2, 41) == " *** Can NOT SAVE  LEGEND.DAT File ***   ") {
        ASSERT_TRUE(errorScreen.empty()) << "only one save-error screen";
        for (int row = 2; row <= 5; ++row) errorScreen += fake.Text(2, row, 41) + "|";
        EXPECT_EQ(fake.Attr(2, 3), 0xF4) << c.name;  // blinking red on light grey
      } else {
        ++prompts;
      }
      fake.keyboard.Type("\r");
    };
    EditLegends(ctx);
    EXPECT_EQ(prompts, c.promptsBeforeError) << c.name;
    EXPECT_EQ(
        errorScreen,
        " *** Can NOT SAVE  LEGEND.DAT File ***   | >>>>>>* DISK ERROR HAS OCURRED *<<<<<   "
        "| Check or REPLACE Disk, Press ENTER to   | Return to Options Menu, < PRESS ENTER > |")
        << c.name;
  }
}

}  // namespace
}  // namespace zuduzer
