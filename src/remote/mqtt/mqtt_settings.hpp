// What the broker client needs: where the broker is, who the panel is there, and what it may do.
// The [mqtt] section of the configuration file and the --mqtt option fill it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "conffile/config_file.hpp"
#include "platform/game_port.hpp"

namespace zuduzer {

struct BrokerAddress {
  enum class Kind : uint8_t { Tcp, Tls, Unix };
  Kind kind = Kind::Tcp;
  std::string host;  // or the socket's path
  int port = 0;      // 0 for a Unix socket
};

// Why the text is no string the protocol carries (UTF-8 without NUL, control characters or
// non-characters, as the broker library checks), or null when it is one.
const char* MqttTextProblem(std::string_view text);

// "mqtt://HOST[:PORT]" (1883), "mqtts://HOST[:PORT]" (8883, TLS) or "unix:PATH"; HOST may be
// an IPv6 address in brackets. False with why.
bool ParseBrokerUrl(std::string_view url, BrokerAddress& address, std::string& why);

// One contact read from the broker for --gameport=mqtt.
struct MqttContact {
  std::string topic;  // where the sensor publishes; empty: no sensor, the contact counts closed
  std::string field;  // a field of a JSON payload ("contact"); empty: the payload itself
  std::string closed = "true";  // the value that means closed (in any letter case)
  std::string open = "false";   // the value that means open
  std::string availability;     // where the sensor says "online" or "offline"; empty: none
  int silenceS = 0;             // silent for longer than this, the contact counts open; 0: never
};

struct MqttSettings {
  std::string broker;    // a broker URL; empty: MQTT is off
  std::string clientId;  // empty: "zuduzer-HOSTNAME"
  std::string prefix;    // the topics' prefix; empty: "zuduzer/HOSTNAME"
  // A DEMO run: its own topics and id (<prefix>/demo, <client id>-demo), so that its made-up
  // states never reach the real panel's topics nor take the real panel off the broker.
  bool demo = false;
  std::string user;
  std::string password;  // from the file or ZUDUZER_MQTT_PASSWORD only; never logged
  std::string caFile;    // the certificate authorities for mqtts://; empty: the system's
  // 0: the default, kKeepAliveS, or kContactsKeepAliveS when the contacts come from the
  // broker (a broker that stops answering is noticed after about two keep-alives).
  int keepAliveS = 0;
  int queue = 1000;         // events kept, oldest dropped first, while the broker is away
  bool remoteKeys = false;  // <prefix>/command may acknowledge, reset and switch the voice
  bool discovery = true;    // Home Assistant discovery
  std::string discoveryPrefix = "homeassistant";
  // Where Home Assistant says "online" when it starts (its birth message): the panel announces
  // itself again then.
  std::string haStatusTopic = "homeassistant/status";
  // Seconds between publishings of every retained state again (the status and each point's
  // state and trouble), so that a broker that kept an older one (a bridge that delivered it out
  // of order) converges; 0: never.
  int refreshS = 0;
  // A DEMO run announces its made-up panel only when asked, and removes it at its end.
  bool demoDiscovery = false;
  std::array<MqttContact, kPointCount> contacts;  // points 1 to 8: [mqtt.contact.N]
  // A bridge's state topic ("zigbee2mqtt/bridge/state") that stands for every sensor: while it
  // is not online, every contact counts open. Empty: none.
  std::string bridge;
};

inline constexpr int kKeepAliveS = 30, kContactsKeepAliveS = 5;

// The [mqtt] section's keys, and those of its tables [mqtt.contact.1] to [mqtt.contact.8].
extern const ConfigSection<MqttSettings> kMqttConfigSection;
extern const ConfigSection<MqttSettings> kMqttContactConfigSection;

// The environment variable that may hold the broker password.
inline constexpr const char* kMqttPasswordVariable = "ZUDUZER_MQTT_PASSWORD";

}  // namespace zuduzer
