// Eight contacts read from sensors on a broker, for --gameport=mqtt: each point's topic carries
// its contact's state as a plain payload or as a field of a JSON object (Zigbee2MQTT's
// "contact"), and an optional availability topic says whether the sensor is online. The game
// port sees them through the series network of each input (platform/contact_network.hpp).
//
// Fail-safe: a contact counts open (its point in alarm) while its state is unknown, its sensor
// is offline or silent for longer than its silence time, or the broker is out of reach. A point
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
  explicit MqttContacts(const std::array<MqttContact, 8>& settings,
                        Now now = std::chrono::steady_clock::now);

  // Any thread (the panel's): never waits.
  ContactStates Contacts() override;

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
  void Unreadable(std::string_view topic, std::string_view payload, const std::string& why);

  std::array<MqttContact, 8> settings_;
  Now now_;
  std::array<Point, 8> points_;
  std::atomic<bool> connected_{false};
  std::set<std::string, std::less<>> unreadableLogged_;
};

}  // namespace zuduzer
