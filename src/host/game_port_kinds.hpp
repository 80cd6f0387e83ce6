// The kinds --gameport knows in a program: the machine's, then its remote parts' (a broker's
// contacts), each part's made by its setup.
#pragma once

#include <string>

#include "host/file_settings.hpp"
#include "platform/game_port_backend.hpp"

namespace zuduzer {

// settings: the run's parts, whose setups give their contacts once made; the kinds refer to
// them and must not outlive them.
GamePortKinds ProgramGamePortKinds(FileSettings& settings);

// The --gameport option's lines in the help of a program with these parts.
std::string GamePortHelp(RemoteParts parts);

}  // namespace zuduzer
