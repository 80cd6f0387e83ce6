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

namespace zuduzer {

// choice: "" (a joystick when one is connected, else none), "none", "sim:FILE",
// "joystick[:N]", "port", or a contact backend (contact_backends.hpp). Returns null and sets
// error, which begins with "--gameport=CHOICE: ", when the backend cannot be used.
std::unique_ptr<GamePort> MakeGamePort(const std::string& choice, Clock& clock, std::string& error);

// The emulated port together with the source it owns.
std::unique_ptr<GamePort> MakeEmulatedPort(Clock& clock, std::unique_ptr<InputSource> source);

// One line of a simulator file: ohms ("22000"), "open", or "count N" (1 to 65535).
bool ParseSimLine(std::string_view line, InputValue& value);

// A joystick axis position (-32768 to 32767) as ohms on 0 to 100 kilo-ohms.
int64_t AxisToOhms(int axis);

// How often the simulator file and the joystick are looked at, in time-cursor microseconds.
inline constexpr uint64_t kSimPollUs = 5000;
inline constexpr uint64_t kJoystickPollUs = 2000;

}  // namespace zuduzer
