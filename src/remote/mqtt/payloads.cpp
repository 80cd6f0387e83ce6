#include "remote/mqtt/payloads.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "remote/remote_commands.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

constexpr size_t kIdMax = 64;

std::string Cut(std::string text, size_t most) {
  if (text.size() > most) text.resize(most);
  return text;
}

}  // namespace

MqttTopics::MqttTopics(const std::string& prefix)
    : status(prefix + "/status"),
      event(prefix + "/event"),
      dropped(prefix + "/dropped"),
      command(prefix + "/command"),
      commandResult(prefix + "/command/result"),
      voice(prefix + "/voice"),
      stage(prefix + "/stage"),
      horn(prefix + "/horn"),
      problem(prefix + "/problem"),
      prefix_(prefix) {}

std::string MqttTopics::Output(std::string_view name) const {
  return prefix_ + "/outputs/" + std::string(name);
}

std::string MqttTopics::State(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/state";
}

std::string MqttTopics::Legend(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/legend";
}

std::string MqttTopics::Trouble(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/trouble";
}

std::string MqttTopics::PointEvents(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/event";
}

std::string MqttTopics::Attributes(int point) const {
  return prefix_ + "/point/" + std::to_string(point) + "/attributes";
}

nlohmann::ordered_json EventObject(const PointEvent& e, const std::string& run,
                                   int utcOffsetSeconds) {
  nlohmann::ordered_json event;
  event["seq"] = e.seq;
  event["run"] = run;
  event["point"] = e.point;
  event["legend"] = Utf8Legend(e.legend);
  event["kind"] = EventKindName(e.kind);
  event["source"] = KeySourceName(e.source);
  event["time"] = IsoLocalTime(e.local, utcOffsetSeconds);
  return event;
}

std::string ProblemJson(const PanelView& view) {
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  for (RecorderPart part : {RecorderPart::EventFile, RecorderPart::Printer}) {
    if (view.Problem(part))
      problems.push_back({{"part", RecorderPartName(part)}, {"cause", view.ProblemCause(part)}});
  }
  return problems.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string AttributesJson(const std::string& legend, const PointEvent* last,
                           int utcOffsetSeconds) {
  nlohmann::ordered_json attributes;
  attributes["legend"] = legend;
  if (last != nullptr) {
    attributes["last_event"] = EventKindName(last->kind);
    attributes["source"] = KeySourceName(last->source);
    attributes["time"] = IsoLocalTime(last->local, utcOffsetSeconds);
    attributes["seq"] = last->seq;
  }
  return attributes.dump();
}

ParsedCommand ParseCommand(std::string_view payload) {
  ParsedCommand command;
  std::string word = LowerWord(payload);
  if (!word.empty() && word.front() == '{') {
    nlohmann::json json = nlohmann::json::parse(payload, nullptr, false);
    if (!json.is_object() || !json.contains("command") || !json["command"].is_string()) {
      command.name = Cut(word, 32);
      command.why = "a JSON command needs \"command\": a text";
      return command;
    }
    word = LowerWord(json["command"].get<std::string>());
    if (json.contains("id")) {
      const nlohmann::json& id = json["id"];
      const bool kind = id.is_string() || id.is_number();
      const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
      if (!kind || text.size() > kIdMax) {
        if (id.is_string()) command.id = Cut(text, kIdMax);
        command.name = Cut(word, 32);
        command.why = "the id must be a text or a number of at most 64 characters";
        return command;
      }
      command.id = id;
    }
  }
  command.name = Cut(word, 32);
  if (const RemoteCommand* entry = FindRemoteCommand(word)) {
    command.key = entry->key;
    command.voice = entry->voice;
    return command;
  }
  command.why = "not a command: acknowledge, reset, voice, voice on or voice off";
  return command;
}

std::string CommandResultJson(const std::string& name, const nlohmann::json& id,
                              CommandOutcome outcome, const std::string& reason,
                              const std::string& isoTime) {
  nlohmann::ordered_json result;
  result["command"] = name;
  if (!id.is_null()) result["id"] = id;
  result["result"] = CommandOutcomeName(outcome);
  if (outcome != CommandOutcome::Taken) result["reason"] = reason;
  result["time"] = isoTime;
  // Text from outside, cut short, may end inside a UTF-8 sequence: replaced, not refused.
  return result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string NodeId(std::string_view clientId) {
  std::string id(clientId);
  for (char& ch : id) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-') ch = '_';
  }
  return id;
}

namespace {

// A default entity id's object part: lower-case letters, digits and '_'.
std::string Slug(std::string_view text) {
  std::string slug;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    slug += std::isalnum(c) ? text::LowerAscii(ch) : '_';
  }
  return slug;
}

}  // namespace

std::vector<DiscoveryMessage> PanelDiscovery(const DiscoveryDevice& device,
                                             const MqttTopics& topics,
                                             const std::array<std::string, kPointCount>& legends) {
  nlohmann::ordered_json deviceBlock = {{"identifiers", {device.nodeId}},
                                        {"name", device.name},
                                        {"manufacturer", "zuduzer"},
                                        {"model", "Eight-point alarm annunciator"},
                                        {"sw_version", ZUDUZER_VERSION}};
  if (!device.configurationUrl.empty()) deviceBlock["configuration_url"] = device.configurationUrl;
  const nlohmann::ordered_json origin = {{"name", "zuduzer"}, {"sw_version", ZUDUZER_VERSION}};
  std::string slug = Slug(device.nodeId);
  std::vector<DiscoveryMessage> messages;
  // One entity: its object (in its unique id and discovery topic, as the panel has always named
  // them), its entity id's object, its name and platform keys; every entity but the
  // connectivity follows the panel's availability.
  auto topicOf = [&](const std::string& component, const std::string& object) {
    return device.discoveryPrefix + "/" + component + "/" + device.nodeId + "_" + object +
           "/config";
  };
  auto add = [&](const std::string& component, const std::string& object, const std::string& unique,
                 const std::string& entity, const std::string& name,
                 const nlohmann::ordered_json& keys, bool available = true) {
    nlohmann::ordered_json config = {{"name", name},
                                     {"unique_id", device.nodeId + "_" + unique},
                                     {"default_entity_id", component + "." + slug + "_" + entity}};
    if (available) {
      config["availability_topic"] = topics.status;
      config["payload_available"] = "online";
      config["payload_not_available"] = "offline";
    }
    config.update(keys);
    config["device"] = deviceBlock;
    config["origin"] = origin;
    messages.push_back({component, topicOf(component, object), config.dump()});
  };
  for (int k = 1; k <= kPointCount; ++k) {
    std::string n = std::to_string(k);
    const std::string& legend = legends[static_cast<size_t>(k - 1)];
    std::string name = legend.empty() ? "Point " + n : legend;
    std::string entity = "point_" + n;
    add("binary_sensor", n, n, entity, name,
        {{"state_topic", topics.State(k)},
         {"device_class", "problem"},
         {"value_template", "{{ 'ON' if value in ['AL', 'AA'] else 'OFF' }}"}});
    add("sensor", n, n + "_state", entity + "_state", name + " state",
        {{"state_topic", topics.State(k)},
         {"device_class", "enum"},
         {"options", {"NO", "AL", "AA", "RN"}},
         {"icon", "mdi:alarm-light"},
         {"json_attributes_topic", topics.Attributes(k)}});
    add("binary_sensor", n + "_trouble", n + "_trouble", entity + "_trouble", name + " trouble",
        {{"state_topic", topics.Trouble(k)},
         {"device_class", "problem"},
         {"entity_category", "diagnostic"},
         {"value_template", "{{ 'OFF' if value == 'none' else 'ON' }}"},
         // Why, as the sensor's attribute: the trouble word itself.
         {"json_attributes_topic", topics.Trouble(k)},
         {"json_attributes_template", "{{ {'reason': value} | tojson }}"}});
    add("event", n, n + "_event", entity + "_event", name + " events",
        {{"state_topic", topics.PointEvents(k)},
         {"event_types", {"alarm", "acknowledged", "return", "reset"}}});
  }
  // The horn and the common outputs, as relays would show them.
  add("binary_sensor", "horn", "horn", "horn", "Horn",
      {{"state_topic", topics.horn}, {"device_class", "sound"}});
  struct CommonOutput {
    const char* output;
    const char* name;
    const char* deviceClass;  // empty: none
  };
  constexpr CommonOutput kCommonOutputs[] = {{"ringback", "Ringback", ""},
                                             {"alarm", "Common alarm", "problem"},
                                             {"trouble", "Trouble", "problem"}};
  for (const CommonOutput& o : kCommonOutputs) {
    nlohmann::ordered_json keys = {{"state_topic", topics.Output(o.output)}};
    if (o.deviceClass[0] != '\0') keys["device_class"] = o.deviceClass;
    const std::string object = std::string("output_") + o.output;
    add("binary_sensor", object, object, object, o.name, keys);
  }
  // The panel's own fault: a recorder part that cannot write, the causes as its reason.
  add("binary_sensor", "problem", "problem", "problem", "Recorder problem",
      {{"state_topic", topics.problem},
       {"device_class", "problem"},
       {"entity_category", "diagnostic"},
       {"value_template", "{{ 'OFF' if value_json | length == 0 else 'ON' }}"},
       {"json_attributes_topic", topics.problem},
       {"json_attributes_template",
        "{{ {'reason': value_json | map(attribute='cause') | join('; ')} | tojson }}"}});
  add("binary_sensor", "connectivity", "connectivity", "connectivity", "Panel",
      {{"state_topic", topics.status},
       {"payload_on", "online"},
       {"payload_off", "offline"},
       {"device_class", "connectivity"},
       {"entity_category", "diagnostic"}},
      false);
  auto command = [&](const std::string& component, const std::string& object,
                     const std::string& name, nlohmann::ordered_json keys) {
    if (device.remoteKeys) {
      keys["command_topic"] = topics.command;
      add(component, object, object, object, name, keys);
    } else {
      messages.push_back({component, topicOf(component, object), ""});
    }
  };
  command("button", "acknowledge", "Acknowledge",
          {{"payload_press", "acknowledge"}, {"icon", "mdi:check-circle"}});
  command("button", "reset", "Reset", {{"payload_press", "reset"}, {"icon", "mdi:restore"}});
  command("switch", "voice", "Voice",
          {{"state_topic", topics.voice},
           {"payload_on", "voice on"},
           {"payload_off", "voice off"},
           {"state_on", "ON"},
           {"state_off", "OFF"},
           {"icon", "mdi:account-voice"}});
  return messages;
}

nlohmann::ordered_json PointEventObject(const PointEvent& e,
                                        const nlohmann::ordered_json& eventObject) {
  nlohmann::ordered_json event = {{"event_type", LowerWord(EventKindName(e.kind))}};
  event.update(eventObject);
  return event;
}

std::string LowerWord(std::string_view payload) {
  return text::LowerAscii(text::Trim(payload, text::IsAsciiSpace));
}

std::optional<uint8_t> CommandKey(std::string_view payload) {
  ParsedCommand command = ParseCommand(payload);
  if (command.key == 0) return std::nullopt;
  return command.key;
}

}  // namespace zuduzer
