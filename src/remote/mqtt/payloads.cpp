#include "remote/mqtt/payloads.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/terminal/cp437.hpp"

namespace zuduzer {
namespace {

std::string_view DeliveryName(Delivery delivery) {
  static constexpr std::string_view kNames[] = {"off", "taken", "failed"};
  return kNames[static_cast<size_t>(delivery)];
}

}  // namespace

MqttTopics::MqttTopics(const std::string& prefix)
    : status(prefix + "/status"),
      event(prefix + "/event"),
      dropped(prefix + "/dropped"),
      command(prefix + "/command"),
      prefix_(prefix) {}

std::string MqttTopics::State(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/state";
}

std::string MqttTopics::Legend(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/legend";
}

std::string Utf8Legend(std::string_view cp437) {
  while (!cp437.empty() && (cp437.back() == ' ' || cp437.back() == '\0')) cp437.remove_suffix(1);
  std::string out;
  for (char byte : cp437) AppendUtf8(out, Cp437ToCodePoint(static_cast<uint8_t>(byte)));
  return out;
}

std::string IsoLocalTime(const LocalDateTime& t, int utcOffsetSeconds) {
  int offsetMinutes = std::abs(utcOffsetSeconds) / 60;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.microsecond / 1000,
                utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

std::string EventJson(const RecordWritten& record, uint64_t seq, int utcOffsetSeconds) {
  nlohmann::ordered_json event;
  event["seq"] = seq;
  event["point"] = record.point;
  event["legend"] = Utf8Legend(record.legend);
  event["kind"] = RecordKindName(record.kind);
  event["time"] = IsoLocalTime(record.local, utcOffsetSeconds);
  event["printer"] = DeliveryName(record.printer);
  event["file"] = DeliveryName(record.file);
  return event.dump();
}

std::string NodeId(std::string_view clientId) {
  std::string id(clientId);
  for (char& ch : id) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-') ch = '_';
  }
  return id;
}

Discovery PointDiscovery(const DiscoveryDevice& device, const MqttTopics& topics, int point,
                         const std::string& legend) {
  std::string n = std::to_string(point);
  std::string object = device.nodeId + "_" + n;
  std::string name = legend.empty() ? "Point " + n : legend;
  nlohmann::ordered_json common;
  common["state_topic"] = topics.State(point);
  common["availability_topic"] = topics.status;
  common["payload_available"] = "online";
  common["payload_not_available"] = "offline";
  common["device"] = {{"identifiers", {device.nodeId}},
                      {"name", device.name},
                      {"model", "zuduzer"},
                      {"sw_version", ZUDUZER_VERSION}};

  nlohmann::ordered_json binary = {{"name", name}, {"unique_id", object}};
  binary.update(common);
  binary["device_class"] = "problem";
  binary["value_template"] = "{{ 'ON' if value in ['AL', 'AA'] else 'OFF' }}";

  nlohmann::ordered_json sensor = {{"name", name + " state"}, {"unique_id", object + "_state"}};
  sensor.update(common);
  sensor["icon"] = "mdi:alarm-light";

  return {device.discoveryPrefix + "/binary_sensor/" + object + "/config", binary.dump(),
          device.discoveryPrefix + "/sensor/" + object + "/config", sensor.dump()};
}

std::string LowerWord(std::string_view payload) {
  while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.front())))
    payload.remove_prefix(1);
  while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.back())))
    payload.remove_suffix(1);
  std::string word(payload);
  for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return word;
}

std::optional<uint8_t> CommandKey(std::string_view payload) {
  static constexpr std::pair<std::string_view, uint8_t> kCommands[] = {
      {"acknowledge", 'A'}, {"reset", 'R'}, {"voice", 'V'}};
  std::string word = LowerWord(payload);
  for (auto [name, key] : kCommands) {
    if (word == name) return key;
  }
  return std::nullopt;
}

}  // namespace zuduzer
