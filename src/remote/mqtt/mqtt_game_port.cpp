/*
 * Describes the "mqtt" kind of game port, whose make callback builds an emulated port over the
 * broker client's contacts, or returns null with the reason in why.
 */
#include "remote/mqtt/mqtt_game_port.hpp"

#include "remote/mqtt/mqtt_client.hpp"

namespace zuduzer {

GamePortKind MqttGamePortKind(MqttClient* broker) {
  return {.word = "mqtt",
          .usage = "mqtt",
          .help =
              "'mqtt': eight sensors on the MQTT broker, named in the\n"
              "configuration file's [mqtt.contact.N] tables (MQTT.md)\n",
          .make = [broker](std::string_view, Clock& clock,
                           std::string& why) -> std::unique_ptr<GamePortBackend> {
            if (broker == nullptr) {
              why = "a broker is needed: --mqtt=URL, or broker in [mqtt]";
              return nullptr;
            }
            if (!broker->UseContacts(why)) return nullptr;
            // One object serves twice: as the contacts to read and as the source that wakes the
            // panel.
            return MakeEmulatedPort(clock, broker->Contacts(), &broker->Contacts());
          }};
}

}  // namespace zuduzer
