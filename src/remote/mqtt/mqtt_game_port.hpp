// --gameport=mqtt: eight sensors on the broker, as the entry of the table of game-port kinds
// that the broker client adds to the machine's.
#pragma once

#include "platform/game_port_backend.hpp"

namespace zuduzer {

class MqttClient;

// The entry over broker's contacts; broker: the run's client, null when no broker is named
// (the help, or a run without one, whose --gameport=mqtt is refused).
GamePortKind MqttGamePortKind(MqttClient* broker);

}  // namespace zuduzer
