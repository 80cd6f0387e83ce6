// Eight contacts read from sensors on a broker, for --gameport=mqtt: each point's topic carries
// its contact's state as a plain payload or as a field of a JSON object (Zigbee2MQTT's
// "contact"), and an optional availability topic says whether the sensor is online. The game
// port sees them through the series network of each input (platform/contact_network.hpp).
//
// Fail-safe: a contact counts open (its point in alarm) while its state is unknown, its sensor
// is offline or silent for longer than its silence time, the bridge that all sensors go through
// is not online, or the broker is out of reach; each of these is the point's trouble. A point
// without a topic has no sensor and counts closed. A payload that cannot be read changes nothing
// and is logged, once per topic.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contact_network.hpp"
#include "remote/mqtt/mqtt_settings.hpp"

namespace zuduzer {

class MqttContacts : public ContactInputs {
 public:
  using Now = std::chrono::steady_clock::time_point (*)();
  // bridge: a state topic that stands for every sensor; empty for none.
  explicit MqttContacts(const std::array<MqttContact, 8>& settings, std::string bridge = {},
                        Now now = std::chrono::steady_clock::now);

  // Any thread (the panel's): never waits.
  ContactStates Contacts() override;
  // Why each contact that counts open for want of news does so.
  PointTroubles Troubles() override;

  static constexpr size_t kMostPayloadBytes = 16 * 1024;  // a reading's payload at most
  static constexpr size_t kShownBytes = 60;               // of a payload in the log

  // The network thread's side.
  std::vector<std::string> Topics() const;  // every state and availability topic, once
  void OnMessage(std::string_view topic, std::string_view payload);
  void OnConnection(bool connected);

 private:
  struct Point {
    std::atomic<Contact> state{Contact::Unknown};
    std::atomic<bool> offline{false};
    std::atomic<int64_t> heardMs{0};
  };
  int64_t NowMs() const;
  // A "state" word, plain or in a JSON object's "state" field ({"state":"online"}).
  static std::string StateWord(std::string_view payload);
  void Unreadable(std::string_view topic, std::string_view payload, const std::string& why);

  std::array<MqttContact, 8> settings_;
  Now now_;
  std::array<Point, 8> points_;
  std::string bridge_;
  std::atomic<bool> bridgeOnline_{true};
  std::atomic<bool> connected_{false};
  std::set<std::string, std::less<>> unreadableLogged_;
};

}  // namespace zuduzer
