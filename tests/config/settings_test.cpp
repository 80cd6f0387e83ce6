#include "config/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "config/private/config.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

std::array<int16_t, 7> Fields(const Settings& s) {
  return {s.alarmStyle, s.resetStyle,      s.printerOn, s.fileOn,
          s.voiceOn,    s.autoAcknowledge, s.autoReset};
}

Settings MakeSettings(const std::array<int16_t, 7>& v) {
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

std::set<std::string> FilesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

TEST(LoadSettings, ReadsTheSevenValuesInLineOrder) {
  struct Case {
    const char* name;
    std::string file;
    std::array<int16_t, 7> fields;
  };
  const Case cases[] = {
      {"empty file", "", {0, 0, 0, 0, 0, 0, 0}},
      {"seven on the first line", "7\r\n", {7, 0, 0, 0, 0, 0, 0}},
      {"printerOn 2", "1\r\n2\r\n2\r\n0\r\n1\r\n0\r\n0\r\n", {1, 2, 2, 0, 1, 0, 0}},
      {"hexadecimal", "$A\r\n$1f\r\n1\r\n1\r\n1\r\n1\r\n1\r\n", {10, 31, 1, 1, 1, 1, 1}},
      {"bad value, then good lines", "3\r\nX5\r\n1\r\n1\r\n1\r\n1\r\n1\r\n", {3, 0, 0, 0, 0, 0, 0}},
      {"blank lines and spaces skipped",
       "\r\n\r\n  4\r\n\t5 rest\r\n-1\r\n",
       {4, 5, -1, 0, 0, 0, 0}},
      {"Ctrl-Z ends the file",
       "4\r\n\x1A"
       "5\r\n",
       {4, 0, 0, 0, 0, 0, 0}},
      {"extra lines ignored", "1\n2\n3\n4\n5\n6\n7\n8\n", {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.fake.dir.Write("SETUP.DAT", c.file);
    f.ctx.run.printerAvailable = 1;
    LoadSettings(f.ctx);  // no key is scripted: a fallback window would throw
    EXPECT_EQ(Fields(f.ctx.settings), c.fields) << c.name;
    EXPECT_EQ(f.ctx.run.printerAvailable, 1) << c.name;
    EXPECT_EQ(f.fake.Text(2, 2, 10), std::string(10, ' ')) << c.name;
  }
}

TEST(LoadSettings, MissingFileShowsTheFallbackWindowAndUsesTheDefaults) {
  struct Case {
    uint8_t demoMode;
    uint8_t echoAttr;
  };
  for (const Case& c : {Case{1, 0x44}, Case{0, 0x4F}}) {
    fake::Fixture f;
    f.ctx.flags.demoMode = c.demoMode;
    f.ctx.settings = MakeSettings({0, 0, 1, 1, 0, 1, 1});
    f.ctx.run = RunValues{PrinterMode, 1, 1, 1};
    f.ctx.console.WriteAt(34, 1, "P");
    f.ctx.console.WriteAt(51, 1, "F");
    f.ctx.console.WriteAt(2, 2, "under the window");

    std::vector<std::string> window;
    uint8_t titleAttr = 0, echoAttr = 0;
    std::string echo;
    f.fake.keyboard.onIdle = [&] {
      if (window.empty()) {
        for (int row = 1; row <= 5; ++row) window.push_back(f.fake.Text(1, row, 41));
        titleAttr = f.fake.Attr(3, 2);
        f.fake.keyboard.Type("x");
      } else if (echo.empty()) {
        echo = f.fake.Text(41, 4, 1);
        echoAttr = f.fake.Attr(41, 4);
        f.fake.keyboard.Type("\r");
      }
    };
    LoadSettings(f.ctx);

    ASSERT_EQ(window.size(), 5u);
    EXPECT_EQ(window[0], "\xD5" + std::string(39, '\xCD') + "\xB8");
    EXPECT_EQ(window[1], "\xB3 *Can NOT Open SETUP.DAT file to READ* \xB3");
    EXPECT_EQ(window[2], "\xB3 Using Default Settings of The X.E.B.  \xB3");
    EXPECT_EQ(window[3], "\xB3        ** PRESS ENTER **              \xB3");
    EXPECT_EQ(titleAttr, 0xCF);
    EXPECT_EQ(echo, "x");
    EXPECT_EQ(echoAttr, c.echoAttr) << "demoMode " << int{c.demoMode};

    EXPECT_EQ(Fields(f.ctx.settings), Fields(Settings{}));
    EXPECT_EQ(f.ctx.run.printerAvailable, 0);
    EXPECT_EQ(f.ctx.run.fileAvailable, 0);
    EXPECT_EQ(f.ctx.run.recorderMode, NoMode);
    EXPECT_EQ(f.fake.Text(2, 2, 16), "under the window") << "the window is closed";
    EXPECT_EQ(f.fake.Text(34, 1, 1), " ");
    EXPECT_EQ(f.fake.Text(51, 1, 1), " ");
  }
}

TEST(DeriveRunSettings, SilencesTheDemoSequenceAndDerivesTheRunValues) {
  struct Case {
    const char* name;
    bool demo;
    std::array<int16_t, 7> in;
    std::array<int16_t, 7> out;
    uint8_t voiceAvailable;
  };
  const Case cases[] = {
      {"DEMO F", true, {3, 4, 0, 0, 1, 0, 0}, {3, 4, 0, 0, 1, 0, 0}, 1},
      {"DEMO A", true, {3, 4, 0, 0, 1, 0, 1}, {3, 0, 0, 0, 1, 0, 1}, 1},
      {"DEMO S", true, {3, 4, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 1}, 0},
      {"DEMO (1,0)", true, {3, 4, 0, 0, 1, 1, 0}, {3, 4, 0, 0, 1, 1, 0}, 1},
      {"ALARM S", false, {3, 4, 0, 0, 1, 1, 1}, {3, 4, 0, 0, 1, 1, 1}, 1},
      {"ALARM A", false, {3, 4, 0, 0, 1, 0, 1}, {3, 4, 0, 0, 1, 0, 1}, 1},
      {"voice off", false, {1, 2, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0}, 0},
      {"voiceOn 2 leaves it", false, {1, 2, 0, 0, 2, 0, 0}, {1, 2, 0, 0, 2, 0, 0}, 7},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.ctx.settings = MakeSettings(c.in);
    f.ctx.run.voiceAvailable = 7;
    DeriveRunSettings(f.ctx, c.demo);
    EXPECT_EQ(Fields(f.ctx.settings), c.out) << c.name;
    EXPECT_EQ(f.ctx.run.voiceAvailable, c.voiceAvailable) << c.name;
  }
}

TEST(DeriveRunSettings, RecorderPairsSetTheRecorderValues) {
  struct Case {
    int16_t printerOn;
    int16_t fileOn;
    RunValues expected;  // recorderMode, printerAvailable, fileAvailable; voice not checked
  };
  const RunValues unchanged{-1, 9, 9, 0};
  const Case cases[] = {
      {1, 1, {ComboMode, 1, 1, 0}}, {0, 1, {FileMode, 0, 1, 0}}, {1, 0, {PrinterMode, 1, 0, 0}},
      {0, 0, {NoMode, 0, 0, 0}},    {2, 0, unchanged},           {1, -1, unchanged},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.ctx.settings.printerOn = c.printerOn;
    f.ctx.settings.fileOn = c.fileOn;
    f.ctx.run = unchanged;
    DeriveRunSettings(f.ctx, false);
    EXPECT_EQ(f.ctx.run.recorderMode, c.expected.recorderMode) << c.printerOn << "," << c.fileOn;
    EXPECT_EQ(f.ctx.run.printerAvailable, c.expected.printerAvailable)
        << c.printerOn << "," << c.fileOn;
    EXPECT_EQ(f.ctx.run.fileAvailable, c.expected.fileAvailable) << c.printerOn << "," << c.fileOn;

    // UpdateRecorderMode follows the same pairs and touches only the mode.
    f.ctx.run = unchanged;
    UpdateRecorderMode(f.ctx);
    EXPECT_EQ(f.ctx.run.recorderMode, c.expected.recorderMode) << c.printerOn << "," << c.fileOn;
    EXPECT_EQ(f.ctx.run.printerAvailable, 9);
  }
}

TEST(SaveSettings, WritesSevenLinesEmptiesTheEventFileAndConfirms) {
  fake::Fixture f;
  f.fake.dir.Write("SETUP.DAT", "old contents\r\n");
  f.fake.dir.Write("EVENT.DAT", "an old event record\r\n");
  f.ctx.settings = MakeSettings({3, 0, 1, 0, 1, 0, -1});

  EXPECT_TRUE(SaveSettings(f.ctx));
  EXPECT_EQ(f.fake.dir.Read("SETUP.DAT"), "3\r\n0\r\n1\r\n0\r\n1\r\n0\r\n-1\r\n");
  EXPECT_EQ(f.fake.dir.Read("EVENT.DAT"), "");
  EXPECT_EQ(f.fake.dir.Read("EVENT.BAK"), "an old event record\r\n") << "the history is kept";
  EXPECT_EQ(FilesIn(f.fake.dir.Path()),
            (std::set<std::string>{"SETUP.DAT", "EVENT.DAT", "EVENT.BAK"}));

  EXPECT_EQ(f.fake.Text(1, 3, 25), "All Options Set and Saved");
  EXPECT_EQ(f.fake.Attr(1, 3), 0x0E);
  EXPECT_EQ(f.fake.Text(1, 5, 38), "Type ZUDUZER DEMO    (For DEMO Mode  )");
  EXPECT_EQ(f.fake.Attr(1, 5), 0x02);
  EXPECT_EQ(f.fake.Text(1, 1, 22), std::string(22, ' ')) << "the saving box is cleared away";
  EXPECT_EQ(f.ctx.console.WhereX(), 1);
  EXPECT_EQ(f.ctx.console.WhereY(), 6);
  EXPECT_EQ(f.ctx.console.Attribute(), 0x0C);
}

TEST(SaveSettings, CreatesTheEventFileWhenThereWasNone) {
  fake::Fixture f;
  EXPECT_TRUE(SaveSettings(f.ctx));
  EXPECT_EQ(f.fake.dir.Read("SETUP.DAT"), "1\r\n2\r\n0\r\n0\r\n1\r\n0\r\n0\r\n");
  EXPECT_TRUE(f.fake.dir.Exists("EVENT.DAT"));
  EXPECT_EQ(FilesIn(f.fake.dir.Path()), (std::set<std::string>{"SETUP.DAT", "EVENT.DAT"}));
}

TEST(SaveSettings, AnEmptyEventFileLeavesTheKeptHistoryAlone) {
  fake::Fixture f;
  f.fake.dir.Write("event.bak", "records of an earlier run\r\n");
  f.fake.dir.Write("EVENT.DAT", "");
  EXPECT_TRUE(SaveSettings(f.ctx));
  EXPECT_EQ(f.fake.dir.Read("event.bak"), "records of an earlier run\r\n");
  EXPECT_EQ(f.fake.dir.Read("EVENT.DAT"), "");
  f.fake.dir.Write("EVENT.DAT", "new\r\n");
  EXPECT_TRUE(SaveSettings(f.ctx));
  EXPECT_EQ(FilesIn(f.fake.dir.Path()),
            (std::set<std::string>{"SETUP.DAT", "EVENT.DAT", "event.bak"}));
  EXPECT_EQ(f.fake.dir.Read("event.bak"), "new\r\n") << "the other spelling is replaced";
}

TEST(SaveSettings, CreationFailureShowsTheErrorWindowAndKeepsTheMenu) {
  fake::Fixture f;
  // A directory in the way: SETUP.DAT cannot be created.
  std::filesystem::create_directory(f.fake.dir.Path() / "SETUP.DAT");
  f.fake.dir.Write("EVENT.DAT", "an old event record\r\n");
  f.ctx.console.WriteAt(10, 10, "the options menu");
  f.ctx.windows.SaveScreen(ScreenSlot::Menu);
  Console::Cells menu = f.ctx.console.AllCells();

  std::vector<std::string> window;
  f.fake.keyboard.onIdle = [&] {
    if (!window.empty()) return;
    for (int row = 1; row <= 4; ++row) window.push_back(f.fake.Text(1, row, 45));
    f.fake.keyboard.Type("\r");
  };

  EXPECT_FALSE(SaveSettings(f.ctx));
  ASSERT_EQ(window.size(), 4u);
  EXPECT_EQ(window[0], "\xD5" + std::string(43, '\xCD') + "\xB8");
  EXPECT_EQ(window[1], "\xB3 Disk ERROR, Can NOT Create SETUP.DAT File \xB3");
  EXPECT_EQ(window[2], "\xB3 PRESS ENTER To RETURN To Options MENU.... \xB3");
  EXPECT_TRUE(f.ctx.console.AllCells() == menu) << "the menu screen is put back\n" << f.fake.Dump();
  EXPECT_EQ(f.fake.dir.Read("EVENT.DAT"), "an old event record\r\n");
  EXPECT_EQ(FilesIn(f.fake.dir.Path()), (std::set<std::string>{"SETUP.DAT", "EVENT.DAT"}));
}

}  // namespace
}  // namespace zuduzer
