// What answers the game port on this machine, chosen with --gameport=: nothing, a field
// simulator file, a joystick's axes, eight contacts (a joystick's buttons or GPIO lines), or the
// real port at 201h. Each backend is a file of this folder with its entry of the machine's
// table of kinds (platform/game_port_backend.hpp), from which the factory, its list of kinds and
// the help come; the host adds the kinds of the parts above the platform to it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/game_port_backend.hpp"

namespace zuduzer {

// The machine's kinds, in the order of the help: "" (a joystick when one is connected, else
// nothing), "none", "sim:FILE", "joystick[:N]", "port", and the contact backends
// (contact_backends.hpp).
GamePortKinds MachineGamePortKinds();

// The machine's kinds alone: MachineGamePortKinds().Make(...).
std::unique_ptr<GamePortBackend> MakeGamePort(const std::string& choice, Clock& clock,
                                              std::string& error, bool* nothing = nullptr);

// Each backend's entry of the table.
GamePortKind DefaultGamePortKind();  // ""
GamePortKind NoneGamePortKind();
GamePortKind SimFileGamePortKind();
GamePortKind JoystickGamePortKind();
GamePortKind HardwarePortKind();

// One line of a simulator file: ohms ("22000"), "open", or "count N" (1 to 65535).
bool ParseSimLine(std::string_view line, InputValue& value);

// A joystick axis position (-32768 to 32767) as ohms on 0 to 100 kilo-ohms.
int64_t AxisToOhms(int axis);

// Every point's trouble, when a source's one fault touches all eight.
inline PointTroubles AllPoints(bool troubled, InputTrouble trouble) {
  PointTroubles troubles{};
  if (troubled) troubles.fill(trouble);
  return troubles;
}

// How often the simulator file and the joystick are looked at, in time-cursor microseconds,
// while the program makes passes anyway.
inline constexpr uint64_t kSimPollUs = 5000;
inline constexpr uint64_t kJoystickPollUs = 2000;
// The passes that a loop at rest makes for a source that cannot tell of its changes: a
// joystick with no device file (a virtual one), and the real port at 201h, whose every pass is
// busy reading the port (the others': kSourcePassUs).
inline constexpr uint64_t kJoystickPassUs = 10000;
inline constexpr uint64_t kPortPassUs = 50000;

}  // namespace zuduzer
