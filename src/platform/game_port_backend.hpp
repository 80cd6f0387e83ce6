// What answers the game port, as the machine's composition sees it: a backend (a game port that
// is its own source of news for the wait loop), the emulated port over an input source, and the
// table of the kinds that --gameport names. The machine's own kinds live beside the machine
// (src/platform/linux/gameport/); a part above the platform (the broker's contacts) adds its
// kind to the table from outside, so the platform names none of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/game_port.hpp"
#include "platform/wake_source.hpp"

namespace zuduzer {

// A game port together with what it offers the front end's wait loop: descriptors that tell of
// changes (the simulator file's inotify watches, a joystick's device, the GPIO lines' edge
// events, the broker contacts' wake), or the passes it needs (a source with no descriptor is
// looked at on a schedule); nothing when it needs no pass of its own.
class GamePortBackend : public GamePort, public WakeSource {
 public:
  // Nothing answers the port: every input open, every point's input in trouble.
  virtual bool AnswersNothing() const { return false; }
};

// The backend of "none": nothing at all.
std::unique_ptr<GamePortBackend> MakeNothingPort(Clock& clock);

// The emulated port together with the source it owns. wake: the source's own news (its
// descriptors and looks), or null for a source that cannot tell of its changes, which is looked
// at every kSourcePassUs while the port is read.
std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, std::unique_ptr<InputSource> source,
                                                  WakeSource* wake = nullptr);
// The same over a source that lives on elsewhere (the broker client's contacts).
std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, InputSource& source,
                                                  WakeSource* wake = nullptr);

// The passes that a loop at rest makes for a source that cannot tell of its changes (buttons,
// GPIO lines on a chip that gives no edge events), in time-cursor microseconds.
inline constexpr uint64_t kSourcePassUs = 10000;

// A look that a source needs at lookUs, while the program reads the port at all: its last look,
// at lastUs, is at most a second before nowUs; else WakeSource::kNever. All three on one time
// (the real port's: the machine's monotonic time).
uint64_t LookIfInUse(uint64_t lookUs, uint64_t lastUs, uint64_t nowUs);
// The same for a source that keeps its moments (lookUs, lastUs) on the clock's time cursor,
// answered on the wait loop's time: loopNowUs runs beside the cursor, a little ahead of it or
// behind, and the look is due as long after loopNowUs as lookUs is after the cursor's now.
uint64_t CursorLookIfInUse(Clock& clock, uint64_t lookUs, uint64_t lastUs, uint64_t loopNowUs);

// One kind of --gameport value: its word, what may follow it, and its maker.
struct GamePortKind {
  // What follows the word: nothing ("none"), optionally ":..." ("joystick[:N]"), or always
  // ":..." ("sim:FILE").
  enum class Rest : uint8_t { None, Optional, Required };
  // Makes the backend from the whole value (the word and its rest); null with why, which the
  // table prefixes with "--gameport=VALUE: ".
  using Maker = std::function<std::unique_ptr<GamePortBackend>(std::string_view value, Clock& clock,
                                                               std::string& why)>;

  std::string_view word;  // "" for the value given when --gameport is not
  Rest rest = Rest::None;
  std::string_view usage{};  // in the list of kinds: "sim:FILE"
  std::string_view help{};   // the --help lines, unindented, each ending in a new line
  Maker make;
};

// Every kind --gameport knows, in the order of the help and of the list of kinds.
class GamePortKinds {
 public:
  void Add(GamePortKind kind) { kinds_.push_back(std::move(kind)); }

  // The backend for value, by the first kind whose word and rest it matches; null with error,
  // which begins with "--gameport=VALUE: ". nothing, when given, tells whether nothing answers
  // the port ("none", or no joystick found for "").
  // Whether value is of a kind in the table (its word, and a rest where the kind wants one),
  // without making anything; false with why ("unknown game port; use ...").
  bool Knows(std::string_view value, std::string& why) const;

  std::unique_ptr<GamePortBackend> Make(std::string_view value, Clock& clock, std::string& error,
                                        bool* nothing = nullptr) const;

  // The help's lines of --gameport: the option, then each kind's lines.
  std::string Help() const;

 private:
  const GamePortKind* Find(std::string_view value) const;
  std::vector<GamePortKind> kinds_;
};

}  // namespace zuduzer
