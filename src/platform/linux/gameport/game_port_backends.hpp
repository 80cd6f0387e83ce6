// What answers the game port on this machine, chosen with --gameport=: nothing, a field
// simulator file, a joystick's axes, eight contacts (a joystick's buttons or GPIO lines), or the
// real port at 201h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/game_port.hpp"
#include "platform/wake_source.hpp"

namespace zuduzer {

// A game port together with what it offers the front end's wait loop: descriptors that tell of
// changes (the simulator file's inotify watches, a joystick's device, the GPIO lines' edge
// events, the broker contacts' wake), or the passes it needs (a
// source with no descriptor is looked at on a schedule); nothing when it needs no pass of its own.
class GamePortBackend : public GamePort, public WakeSource {};

// choice: "" (a joystick when one is connected, else none), "none", "sim:FILE",
// "joystick[:N]", "port", or a contact backend (contact_backends.hpp). Returns null and sets
// error, which begins with "--gameport=CHOICE: ", when the backend cannot be used. nothing, when
// given, tells whether nothing answers the port ("none", or no joystick found for "").
std::unique_ptr<GamePortBackend> MakeGamePort(const std::string& choice, Clock& clock,
                                              std::string& error, bool* nothing = nullptr);

// The emulated port together with the source it owns. wake: the source's own news (its
// descriptors and looks), or null for a source that cannot tell of its changes, which is looked
// at every kSourcePassUs while the port is read.
std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, std::unique_ptr<InputSource> source,
                                                  WakeSource* wake = nullptr);
// The same over a source that lives on elsewhere (the broker client's contacts).
std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, InputSource& source,
                                                  WakeSource* wake = nullptr);

// One line of a simulator file: ohms ("22000"), "open", or "count N" (1 to 65535).
bool ParseSimLine(std::string_view line, InputValue& value);

// A joystick axis position (-32768 to 32767) as ohms on 0 to 100 kilo-ohms.
int64_t AxisToOhms(int axis);

// A look that a source needs at lookUs, while the program reads the port at all: its last look,
// at lastUs, is at most a second before nowUs; else WakeSource::kNever. All three on one time
// (the real port's: the machine's monotonic time).
uint64_t LookIfInUse(uint64_t lookUs, uint64_t lastUs, uint64_t nowUs);
// The same for a source that keeps its moments (lookUs, lastUs) on the clock's time cursor,
// answered on the wait loop's time: loopNowUs runs beside the cursor, a little ahead of it or
// behind, and the look is due as long after loopNowUs as lookUs is after the cursor's now.
uint64_t CursorLookIfInUse(Clock& clock, uint64_t lookUs, uint64_t lastUs, uint64_t loopNowUs);

// How often the simulator file and the joystick are looked at, in time-cursor microseconds,
// while the program makes passes anyway.
inline constexpr uint64_t kSimPollUs = 5000;
inline constexpr uint64_t kJoystickPollUs = 2000;
// The passes that a loop at rest makes for a source that cannot tell of its changes: a
// joystick with no device file (a virtual one), any other source without a descriptor (buttons,
// GPIO lines on a chip that gives no edge events), and the real port at 201h, whose every pass
// is busy reading the port.
inline constexpr uint64_t kJoystickPassUs = 10000;
inline constexpr uint64_t kSourcePassUs = 10000;
inline constexpr uint64_t kPortPassUs = 50000;

}  // namespace zuduzer
