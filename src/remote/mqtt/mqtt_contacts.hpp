// Eight contacts read from sensors on a broker, for --gameport=mqtt: each point's topic carries
// its contact's state as a plain payload or as a field of a JSON object (Zigbee2MQTT's
// "contact"), and an optional availability topic says whether the sensor is online. The game
// port sees them through the series network of each input (platform/contact_network.hpp).
//
// Fail-safe: a contact counts open (its point in alarm) while its state is unknown, its sensor
// is offline or silent for longer than its silence time, the bridge that all sensors go through
// is not online, or the broker is out of reach; each of these is the point's trouble. A point
// without a topic has no sensor and counts closed. A payload that cannot be read changes nothing
// and is logged, once per topic, then counted.
//
// The panel sleeps on WakeFds() while it waits: the network thread rings it whenever a message or
// the connection changes what the contacts or their troubles are, and NextLookUs gives the
// moment the next silent sensor turns into trouble.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contact_network.hpp"
#include "platform/log.hpp"
#include "platform/machine_time.hpp"
#include "platform/wake_source.hpp"
#include "remote/mqtt/mqtt_settings.hpp"

namespace zuduzer {

class MqttContacts : public ContactInputs, public WakeSource {
 public:
  // Microseconds of monotonic time: the machine's, which the wait loop reads too.
  using Now = uint64_t (*)();
  // bridge: a state topic that stands for every sensor; empty for none.
  explicit MqttContacts(const std::array<MqttContact, kPointCount>& settings,
                        std::string bridge = {}, Now now = MonotonicNowUs);
  ~MqttContacts() override;
  MqttContacts(const MqttContacts&) = delete;
  MqttContacts& operator=(const MqttContacts&) = delete;

  // Any thread (the panel's): never waits.
  ContactStates Contacts() override;
  // Why each contact that counts open for want of news does so.
  PointTroubles Troubles() override;

  // The panel's side of the wake. Refresh: the panel reads the contacts.
  void Refresh() override { lastLookUs_ = NowUs(); }
  std::span<const int> WakeFds() override { return OneFd(wakeFd_); }
  bool Woken(int fd, uint64_t nowUs) override;
  // The first moment a sensor heard so far becomes silent, on the wait loop's clock (nowUs is
  // its now), and nowUs while the panel has not read a silence that has just begun; kNever when
  // no sensor can, or before the panel first reads the port.
  uint64_t NextLookUs(uint64_t nowUs) override;

  static constexpr size_t kMostPayloadBytes = size_t{16} * 1024;  // a reading's payload at most
  static constexpr size_t kShownBytes = 60;                       // of a payload in the log

  // The network thread's side.
  std::vector<std::string> Topics() const;  // every state and availability topic, once
  void OnMessage(std::string_view topic, std::string_view payload);
  void OnConnection(bool connected);

 private:
  struct Point {
    std::atomic<Contact> state{Contact::Unknown};
    std::atomic<bool> offline{false};
    std::atomic<int64_t> heardUs{0};
  };
  int64_t NowUs() const;
  void TakeMessage(std::string_view topic, std::string_view payload);
  PointTroubles TroublesAt(int64_t nowUs);
  // Wakes the panel when what it reads is not what it read before the news.
  void RingIfChanged(const ContactStates& contacts, const PointTroubles& troubles);
  // A "state" word, plain or in a JSON object's "state" field ({"state":"online"}).
  static std::string StateWord(std::string_view payload);
  void Unreadable(std::string_view topic, std::string_view payload, const std::string& why);

  std::array<MqttContact, kPointCount> settings_;
  Now now_;
  std::array<Point, kPointCount> points_;
  std::string bridge_;
  std::atomic<bool> bridgeOnline_{true};
  std::atomic<bool> connected_{false};
  SaidOnce unreadable_{LogPriority::Warning};  // each topic's unreadable payloads
  int wakeFd_;
  int64_t lastLookUs_ = -1;  // the panel's last read, on the contacts' own clock; -1: none yet
};

}  // namespace zuduzer
