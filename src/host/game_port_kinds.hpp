// The kinds --gameport knows in the programs: the machine's, then the remote parts' (the
// broker's contacts).
#pragma once

#include "platform/game_port_backend.hpp"

namespace zuduzer {

class MqttClient;

// broker: the run's broker client, null when there is none (and for the help).
GamePortKinds ProgramGamePortKinds(MqttClient* broker);

}  // namespace zuduzer
