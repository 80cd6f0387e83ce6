/*
 * Checks how a table of game port kinds turns an option value into a port. The fixture fills the
 * table with makers that write their own name and the value they were given into one shared
 * string, so a case can tell which kind matched. The test adds a kind from outside, runs each
 * value through Make, and then compares the help text put together from the table.
 */
#include "platform/game_port_backend.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

// A table of kinds that record which one made the port; "broken" always fails.
struct KindsFixture {
  fake::FakePlatform fake;
  std::string made;
  GamePortKinds kinds;

  // The maker keeps a pointer to this fixture, so the fixture must stay in place for as long as
  // its table is used.
  GamePortKind::Maker Maker(std::string name) {
    return [this, name](std::string_view value, Clock& clock,
                        std::string& why) -> std::unique_ptr<GamePortBackend> {
      made = name + "(" + std::string(value) + ")";
      if (name == "broken") {
        why = "it is broken";
        return nullptr;
      }
      return name == "nothing" ? MakeNothingPort(clock)
                               : MakeEmulatedPort(clock, std::make_unique<FixedInputs>());
    };
  }

  KindsFixture() {
    using enum GamePortKind::Rest;
    kinds.Add({.word = "", .help = "what answers:\n", .make = Maker("nothing")});
    kinds.Add({.word = "none", .usage = "none", .help = "'none': no\n", .make = Maker("nothing")});
    kinds.Add({.word = "file",
               .rest = Required,
               .usage = "file:F",
               .help = "'file:F': a file\nof four lines\n",
               .make = Maker("file")});
    kinds.Add({.word = "stick", .rest = Optional, .usage = "stick[:N]", .make = Maker("stick")});
  }
};

TEST(GamePortKinds, AValueIsMadeByTheKindOfItsWordAndRestAndAnOutsideKindJoinsTheList) {
  KindsFixture f;
  f.kinds.Add({.word = "broken",
               .usage = "broken",
               .help = "'broken': from outside\n",
               .make = f.Maker("broken")});
  const struct {
    const char* value;
    const char* made;  // "": no kind matched
    bool nothing;
  } cases[] = {
      {"", "nothing()", true},
      {"none", "nothing(none)", true},
      {"file:a:b", "file(file:a:b)", false},
      {"stick", "stick(stick)", false},
      {"stick:2", "stick(stick:2)", false},
      {"file", "", false},
      {"none:x", "", false},
      {"stickx", "", false},
      {":x", "", false},
      {"broken", "broken(broken)", false},
  };
  for (const auto& c : cases) {
    // Emptied so that a value no kind matches cannot pass with the name left by the case before.
    f.made.clear();
    std::string error;
    // Starts as the opposite of the expected answer, so the check below passes only if Make writes
    // it.
    bool nothing = !c.nothing;
    auto port = f.kinds.Make(c.value, f.fake.clock, error, &nothing);
    EXPECT_EQ(f.made, c.made) << c.value;
    if (std::string_view(c.made).empty()) {
      // The kind with the empty word has no usage and is left out of this list; the kind added
      // last comes after "or".
      EXPECT_EQ(error, std::string("--gameport=") + c.value +
                           ": unknown game port; use none, file:F, stick[:N] or broken");
    } else if (std::string_view(c.value) == "broken") {
      EXPECT_EQ(port, nullptr);
      EXPECT_EQ(error, "--gameport=broken: it is broken");
    } else {
      ASSERT_NE(port, nullptr) << c.value << ": " << error;
      EXPECT_EQ(nothing, c.nothing) << c.value;
    }
  }

  // The second line of a kind's help is indented like its first, and "stick", which has no help,
  // adds no line.
  EXPECT_EQ(f.kinds.Help(),
            "  --gameport=KIND   what answers:\n"
            "                    'none': no\n"
            "                    'file:F': a file\n"
            "                    of four lines\n"
            "                    'broken': from outside\n");
}

}  // namespace
}  // namespace zuduzer
