#include "remote/mqtt/mqtt_settings.hpp"

#include "conffile/config_file.hpp"
#include "text/host_port.hpp"

namespace zuduzer {
namespace {

// Room left in a topic for what the panel puts after its prefix ("/point/8/attributes", the
// discovery topics' node and entity).
constexpr size_t kTopicRoom = 256;

}  // namespace

const char* MqttTextProblem(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return "must be UTF-8";
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return "must be UTF-8";
      code = code << 6 | (next & 0x3Fu);
    }
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return "must be UTF-8";
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
      return "must not hold control characters (a tab, a line end, ...)";
    if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
      return "must not hold the non-characters U+FDD0 to U+FDEF, U+FFFE or U+FFFF";
    i += length;
  }
  return nullptr;
}

namespace {

// A text the broker takes whole: at most what leaves room in a topic, as the protocol carries it.
bool CheckMqttText(const std::string& text, std::string& why) {
  if (text.size() > 65535 - kTopicRoom) {
    why = "must be at most " + std::to_string(65535 - kTopicRoom) + " bytes";
  } else if (const char* problem = MqttTextProblem(text)) {
    why = problem;
  }
  return why.empty();
}

// A topic or a part of one that the panel publishes under: no wildcards, no empty levels at
// the end.
bool CheckTopic(const std::string& topic, std::string& why) {
  if (!CheckMqttText(topic, why)) return false;
  if (topic.empty() || topic.back() == '/') {
    why = "must be a topic that does not end with '/'";
  } else if (topic.find_first_of(std::string_view("+#\0", 3)) != std::string::npos) {
    why = "must be a topic without the wildcards + and #";
  }
  return why.empty();
}

using Value = const ConfigValue&;

constexpr int64_t kWeekS = int64_t{7} * 24 * 3600;

bool StoreBroker(MqttSettings& s, int, Value v, std::string& why) {
  BrokerAddress ignored;
  return v.Text(s.broker, why) && ParseBrokerUrl(s.broker, ignored, why);
}

bool StoreTopic(std::string& topic, Value v, std::string& why) {
  return v.Text(topic, why) && CheckTopic(topic, why);
}

bool StoreWhole(int& out, int64_t min, int64_t max, Value v, std::string& why) {
  int64_t seconds = 0;
  if (!v.Whole(min, max, seconds, why)) return false;
  out = static_cast<int>(seconds);
  return true;
}

bool StoreNonEmpty(std::string& out, Value v, std::string& why) {
  if (!v.Text(out, why)) return false;
  if (out.empty()) why = "must not be empty";
  return why.empty();
}

constexpr ConfigKey<MqttSettings> kMqttKeys[] = {
    {"broker", StoreBroker},
    {"client_id",
     [](MqttSettings& s, int, Value v, std::string& why) {
       return StoreNonEmpty(s.clientId, v, why) && CheckMqttText(s.clientId, why);
     }},
    {"prefix",
     [](MqttSettings& s, int, Value v, std::string& why) { return StoreTopic(s.prefix, v, why); }},
    {"user", [](MqttSettings& s, int, Value v, std::string& why) { return v.Text(s.user, why); }},
    {"password",
     [](MqttSettings& s, int, Value v, std::string& why) { return v.Text(s.password, why); }},
    {"ca_file", [](MqttSettings& s, int, Value v,
                   std::string& why) { return StoreNonEmpty(s.caFile, v, why); }},
    {"keepalive", [](MqttSettings& s, int, Value v,
                     std::string& why) { return StoreWhole(s.keepAliveS, 5, 3600, v, why); }},
    {"queue", [](MqttSettings& s, int, Value v,
                 std::string& why) { return StoreWhole(s.queue, 1, 1000000, v, why); }},
    {"remote_keys",
     [](MqttSettings& s, int, Value v, std::string& why) { return v.Flag(s.remoteKeys, why); }},
    {"discovery",
     [](MqttSettings& s, int, Value v, std::string& why) { return v.Flag(s.discovery, why); }},
    {"discovery_prefix", [](MqttSettings& s, int, Value v,
                            std::string& why) { return StoreTopic(s.discoveryPrefix, v, why); }},
    {"refresh", [](MqttSettings& s, int, Value v,
                   std::string& why) { return StoreWhole(s.refreshS, 0, 86400, v, why); }},
    {"ha_status_topic", [](MqttSettings& s, int, Value v,
                           std::string& why) { return StoreTopic(s.haStatusTopic, v, why); }},
    {"demo_discovery",
     [](MqttSettings& s, int, Value v, std::string& why) { return v.Flag(s.demoDiscovery, why); }},
    {"bridge",
     [](MqttSettings& s, int, Value v, std::string& why) { return StoreTopic(s.bridge, v, why); }},
};

MqttContact& ContactOf(MqttSettings& s, int index) {
  return s.contacts[static_cast<size_t>(index - 1)];
}

constexpr ConfigKey<MqttSettings> kMqttContactKeys[] = {
    {"topic", [](MqttSettings& s, int n, Value v,
                 std::string& why) { return StoreTopic(ContactOf(s, n).topic, v, why); }},
    {"field", [](MqttSettings& s, int n, Value v,
                 std::string& why) { return StoreNonEmpty(ContactOf(s, n).field, v, why); }},
    {"closed", [](MqttSettings& s, int n, Value v,
                  std::string& why) { return v.Word(ContactOf(s, n).closed, why); }},
    {"open", [](MqttSettings& s, int n, Value v,
                std::string& why) { return v.Word(ContactOf(s, n).open, why); }},
    {"availability",
     [](MqttSettings& s, int n, Value v, std::string& why) {
       return StoreTopic(ContactOf(s, n).availability, v, why);
     }},
    {"silence",
     [](MqttSettings& s, int n, Value v, std::string& why) {
       return StoreWhole(ContactOf(s, n).silenceS, 0, kWeekS, v, why);
     }},
};

}  // namespace

const ConfigSection<MqttSettings> kMqttConfigSection{"mqtt", 0, kMqttKeys};
const ConfigSection<MqttSettings> kMqttContactConfigSection{"mqtt.contact", kPointCount,
                                                            kMqttContactKeys};

bool ParseBrokerUrl(std::string_view url, BrokerAddress& address, std::string& why) {
  address = {};
  if (url.starts_with("unix:")) {
    address.kind = BrokerAddress::Kind::Unix;
    address.host = url.substr(5);
    if (address.host.empty()) why = "a Unix socket needs its path: unix:PATH";
    return why.empty();
  }
  std::string_view rest;
  if (url.starts_with("mqtt://")) {
    address.kind = BrokerAddress::Kind::Tcp;
    address.port = 1883;
    rest = url.substr(7);
  } else if (url.starts_with("mqtts://")) {
    address.kind = BrokerAddress::Kind::Tls;
    address.port = 8883;
    rest = url.substr(8);
  } else {
    why = "must be mqtt://HOST[:PORT], mqtts://HOST[:PORT] or unix:PATH";
    return false;
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('@') != std::string_view::npos) {
    why = "the user and password go in the configuration file, not in the broker's address";
    return false;
  }
  // A ':' left in the host is an IPv6 address without its brackets, which would otherwise be
  // taken for a host and a port ("::1" as host ":", port 1).
  text::HostPort split;
  if (!text::SplitHostPort(rest, split) ||
      (!split.bracketed && split.host.find(':') != std::string_view::npos)) {
    why = "an IPv6 address goes in brackets, a port after them: [ADDRESS]:PORT";
    return false;
  }
  if (split.host.empty() || split.host.find_first_of("/ ") != std::string_view::npos) {
    why = "needs a host name or address";
    return false;
  }
  if (split.hasPort && !text::ParsePort(split.port, 1, address.port)) {
    why = "the port must be a number from 1 to 65535";
    return false;
  }
  address.host = split.host;
  return true;
}

}  // namespace zuduzer
