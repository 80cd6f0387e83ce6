// What answers the game port on this machine, chosen with --gameport=.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/game_port.hpp"

namespace zuduzer {

// spec: "" (a joystick when one is connected, else none), "none", "sim:FILE", "joystick[:N]",
// "port". Returns null and sets error when the backend cannot be used.
std::unique_ptr<GamePort> MakeGamePort(const std::string& spec, Clock& clock, std::string& error);

}  // namespace zuduzer
