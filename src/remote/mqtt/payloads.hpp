// The topics the panel uses on a broker and the payloads it publishes and reads: pure text
// work, apart from the client's connection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outbox/report.hpp"

namespace zuduzer {

struct MqttTopics {
  explicit MqttTopics(const std::string& prefix);
  std::string status;                  // "online" / "offline", retained; "offline" is the last will
  std::string event;                   // one JSON object per record, QoS 1
  std::string dropped;                 // how many events were lost, retained
  std::string command;                 // remote keys in
  std::string State(int point) const;  // "NO", "AL", "AA", "RN", retained
  std::string Legend(int point) const;  // UTF-8, retained

 private:
  std::string prefix_;
};

// A legend as UTF-8, without the spaces that pad it.
std::string Utf8Legend(std::string_view cp437);

// "2024-05-01T12:00:00.123+02:00": the local time with its offset from UTC.
std::string IsoLocalTime(const LocalDateTime& local, int utcOffsetSeconds);

// {"seq":1,"point":3,"legend":"FRONT DOOR","kind":"ALARM","time":"...","printer":"taken",
//  "file":"off"}; seq counts the run's events from 1, so that a reader can tell a loss.
std::string EventJson(const RecordWritten& record, uint64_t seq, int utcOffsetSeconds);

// Home Assistant discovery of one point: a binary sensor that is on (a problem) while the point
// is in alarm (AL, AA), and a sensor with its state code.
struct Discovery {
  std::string binaryTopic, binaryConfig;
  std::string sensorTopic, sensorConfig;
};
struct DiscoveryDevice {
  std::string discoveryPrefix;  // "homeassistant"
  std::string nodeId;           // letters, digits, '_' and '-' only
  std::string name;             // the device's name in Home Assistant
};
Discovery PointDiscovery(const DiscoveryDevice& device, const MqttTopics& topics, int point,
                         const std::string& legend);

// The client id as a discovery node id: anything but letters, digits, '_' and '-' becomes '_'.
std::string NodeId(std::string_view clientId);

// A payload as a word: without the spaces around it, in lower case.
std::string LowerWord(std::string_view payload);

// The key a remote command stands for: "acknowledge" A, "reset" R, "voice" V (in any letter
// case, spaces around ignored); nothing for any other payload, "quit" included.
std::optional<uint8_t> CommandKey(std::string_view payload);

}  // namespace zuduzer
