#include "remote/mqtt/payloads.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace zuduzer {
namespace {

TEST(MqttPayloads, LocalTimeWithItsOffset) {
  LocalDateTime t{2024, 12, 31, 2, 23, 59, 58, 999999};
  EXPECT_EQ(IsoLocalTime(t, 0), "2024-12-31T23:59:58.999+00:00");
  EXPECT_EQ(IsoLocalTime(t, 5 * 3600 + 1800), "2024-12-31T23:59:58.999+05:30");
  EXPECT_EQ(IsoLocalTime(t, -(3 * 3600 + 1800)), "2024-12-31T23:59:58.999-03:30");
}

TEST(MqttPayloads, NamesAndLegends) {
  EXPECT_EQ(NodeId("zuduzer-my.host/1"), "zuduzer-my_host_1");
  EXPECT_EQ(Utf8Legend("K\x81HLRAUM \xDB   "), "KüHLRAUM █");
  EXPECT_EQ(Utf8Legend("                  "), "");
  MqttTopics topics("site/a");
  EXPECT_EQ(topics.State(8), "site/a/point/8/state");
  EXPECT_EQ(topics.Legend(1), "site/a/point/1/legend");
  EXPECT_EQ(topics.command, "site/a/command");
}

}  // namespace
}  // namespace zuduzer

namespace zuduzer {
namespace {

// The keys Home Assistant's MQTT documentation lists for each platform: those every entity takes,
// the platform's own, and the ones it requires.
struct Schema {
  std::string component;
  std::set<std::string> keys;
  std::set<std::string> required;
};

const std::set<std::string> kEntityKeys = {"availability",
                                           "availability_mode",
                                           "availability_template",
                                           "availability_topic",
                                           "default_entity_id",
                                           "device",
                                           "enabled_by_default",
                                           "encoding",
                                           "entity_category",
                                           "entity_picture",
                                           "icon",
                                           "json_attributes_template",
                                           "json_attributes_topic",
                                           "name",
                                           "object_id",
                                           "origin",
                                           "payload_available",
                                           "payload_not_available",
                                           "platform",
                                           "qos",
                                           "unique_id"};
const std::set<std::string> kDeviceKeys = {"configuration_url", "connections",  "hw_version",
                                           "identifiers",       "manufacturer", "model",
                                           "model_id",          "name",         "serial_number",
                                           "suggested_area",    "sw_version",   "via_device"};
const std::set<std::string> kOriginKeys = {"name", "sw_version", "support_url"};

const Schema kSchemas[] = {
    {"binary_sensor",
     {"device_class", "expire_after", "force_update", "off_delay", "payload_off", "payload_on",
      "state_topic", "value_template"},
     {"state_topic"}},
    {"sensor",
     {"device_class", "expire_after", "force_update", "last_reset_value_template", "options",
      "suggested_display_precision", "state_class", "state_topic", "unit_of_measurement",
      "value_template"},
     {"state_topic"}},
    {"event",
     {"device_class", "event_types", "state_topic", "value_template"},
     {"state_topic", "event_types"}},
    {"button",
     {"command_template", "command_topic", "device_class", "payload_press", "retain"},
     {"command_topic"}},
    {"switch",
     {"command_template", "command_topic", "device_class", "optimistic", "payload_off",
      "payload_on", "retain", "state_off", "state_on", "state_topic", "value_template"},
     {"command_topic"}},
};

TEST(HomeAssistantDiscovery, EveryPayloadHasOnlyDocumentedKeysAndTheRequiredOnes) {
  MqttTopics topics("site/a");
  std::array<std::string, kPointCount> legends{"FRONT DOOR"};
  for (bool remoteKeys : {true, false}) {
    DiscoveryDevice device{"homeassistant", "zuduzer-cupboard", "zuduzer cupboard",
                           remoteKeys ? "http://cupboard:8080/" : "", remoteKeys};
    std::vector<DiscoveryMessage> messages = PanelDiscovery(device, topics, legends);
    std::set<std::string> uniqueIds, entityIds, configTopics;
    std::map<std::string, int> perComponent;
    for (const DiscoveryMessage& message : messages) {
      SCOPED_TRACE(message.topic);
      EXPECT_TRUE(configTopics.insert(message.topic).second);
      EXPECT_TRUE(message.topic.starts_with("homeassistant/" + message.component + "/"));
      if (message.payload.empty()) {
        EXPECT_FALSE(remoteKeys) << "only what remote keys would offer is removed";
        EXPECT_TRUE(message.component == "button" || message.component == "switch");
        continue;
      }
      const Schema* schema = nullptr;
      for (const Schema& s : kSchemas) {
        if (s.component == message.component) schema = &s;
      }
      ASSERT_NE(schema, nullptr);
      ++perComponent[message.component];
      nlohmann::json config = nlohmann::json::parse(message.payload);
      for (const auto& [key, value] : config.items())
        EXPECT_TRUE(kEntityKeys.contains(key) || schema->keys.contains(key)) << key;
      for (const std::string& key : schema->required) EXPECT_TRUE(config.contains(key)) << key;
      for (const auto& [key, value] : config["device"].items())
        EXPECT_TRUE(kDeviceKeys.contains(key)) << key;
      for (const auto& [key, value] : config["origin"].items())
        EXPECT_TRUE(kOriginKeys.contains(key)) << key;
      EXPECT_EQ(config["origin"]["name"], "zuduzer");
      EXPECT_EQ(config["device"]["identifiers"], nlohmann::json::array({"zuduzer-cupboard"}));
      EXPECT_EQ(config["device"].contains("configuration_url"), remoteKeys);
      EXPECT_TRUE(config["device"].contains("manufacturer") && config["device"].contains("model"));
      EXPECT_TRUE(uniqueIds.insert(config["unique_id"].get<std::string>()).second);
      // A fixed entity id of the platform's domain, whatever the name says.
      std::string entityId = config["default_entity_id"];
      EXPECT_TRUE(entityIds.insert(entityId).second);
      EXPECT_TRUE(entityId.starts_with(message.component + ".zuduzer_cupboard_")) << entityId;
      EXPECT_EQ(entityId.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.", 0),
                std::string::npos);
      if (config.contains("device_class") && config["device_class"] == "enum") {
        EXPECT_EQ(config["options"], nlohmann::json::array({"NO", "AL", "AA", "RN"}));
      }
      if (message.component == "event") {
        EXPECT_EQ(config["event_types"],
                  nlohmann::json::array({"alarm", "acknowledged", "return", "reset"}));
      }
      if (config.contains("command_topic")) {
        EXPECT_EQ(config["command_topic"], "site/a/command");
      }
    }
    // A point's alarm and its input's trouble, the horn and the three common outputs, the
    // recorder's problem and the connectivity.
    EXPECT_EQ(perComponent["binary_sensor"], 2 * kPointCount + 4 + 1 + 1);
    EXPECT_EQ(perComponent["sensor"], kPointCount);
    EXPECT_EQ(perComponent["event"], kPointCount);
    EXPECT_EQ(perComponent["button"], remoteKeys ? 2 : 0);
    EXPECT_EQ(perComponent["switch"], remoteKeys ? 1 : 0);
  }

  // The names follow the legends; the ids stay.
  DiscoveryDevice device{"homeassistant", "p", "zuduzer p", "", false};
  nlohmann::json first = nlohmann::json::parse(PanelDiscovery(device, topics, legends)[0].payload);
  EXPECT_EQ(first["name"], "FRONT DOOR");
  EXPECT_EQ(first["unique_id"], "p_1");
  EXPECT_EQ(first["default_entity_id"], "binary_sensor.p_point_1");
  legends[0] = "";
  first = nlohmann::json::parse(PanelDiscovery(device, topics, legends)[0].payload);
  EXPECT_EQ(first["name"], "Point 1");
  EXPECT_EQ(first["default_entity_id"], "binary_sensor.p_point_1");
}

TEST(MqttPayloads, CommandsAsWordsOrJsonWithAnId) {
  struct Case {
    const char* payload;
    uint8_t key;
    const char* id;  // as it is echoed in JSON; "null": none
  };
  for (const Case& c :
       std::initializer_list<Case>{{" Acknowledge\n", 'A', "null"},
                                   {"voice off", 'V', "null"},
                                   {R"({"command":"RESET","id":17})", 'R', "17"},
                                   {R"({"command":"reset","id":-2.5})", 'R', "-2.5"},
                                   {R"({"command":"reset","id":"k-1"})", 'R', "\"k-1\""},
                                   {R"({"command":"reset","id":"17"})", 'R', "\"17\""},
                                   {R"({"command":"quit"})", 0, "null"},
                                   {R"({"command":7})", 0, "null"},
                                   {R"({"command":"reset","id":[1]})", 0, "null"},
                                   {"{not json", 0, "null"},
                                   {"acknowledge all", 0, "null"}}) {
    ParsedCommand command = ParseCommand(c.payload);
    EXPECT_EQ(command.key, c.key) << c.payload;
    EXPECT_EQ(command.id.dump(), c.id) << c.payload;
    EXPECT_EQ(command.why.empty(), c.key != 0) << c.payload;
  }
  EXPECT_EQ(ParseCommand(R"({"command":"reset","id":")" + std::string(65, 'x') + "\"}").key, 0);
}

}  // namespace
}  // namespace zuduzer
