#include "host/game_port_kinds.hpp"

#include "platform/linux/gameport/game_port_backends.hpp"
#include "remote/mqtt/mqtt_game_port.hpp"

namespace zuduzer {

GamePortKinds ProgramGamePortKinds(MqttClient* broker) {
  GamePortKinds kinds = MachineGamePortKinds();
  kinds.Add(MqttGamePortKind(broker));
  return kinds;
}

}  // namespace zuduzer
