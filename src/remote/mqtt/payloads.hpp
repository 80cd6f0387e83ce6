// The topics the panel uses on a broker and the payloads it publishes and reads: pure text
// work, apart from the client's connection.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outbox/report.hpp"
#include "remote/local_time.hpp"
#include "remote/panel_view.hpp"

namespace zuduzer {

struct MqttTopics {
  explicit MqttTopics(const std::string& prefix);
  std::string status;         // "online" / "offline", retained; "offline" is the last will
  std::string event;          // one JSON object per record, QoS 1
  std::string dropped;        // how many events were lost, retained
  std::string command;        // remote keys in
  std::string commandResult;  // what became of each command, JSON
  std::string voice;          // "ON" / "OFF", retained
  std::string stage;          // "starting", "menu", "scanning", "stopped", retained
  std::string horn;           // "ON" / "OFF", retained: any alarm unacknowledged
  std::string problem;        // the panel's own failing parts, JSON (ProblemJson), retained
  // "ON" / "OFF", retained: the common outputs "ringback", "alarm" and "trouble"
  std::string Output(std::string_view name) const;
  std::string State(int point) const;        // "NO", "AL", "AA", "RN", retained
  std::string Legend(int point) const;       // UTF-8, retained
  std::string Trouble(int point) const;      // the input's trouble word or "none", retained
  std::string Attributes(int point) const;   // JSON: legend and last event, retained
  std::string PointEvents(int point) const;  // the point's events for its event entity

 private:
  std::string prefix_;
};

// {"seq":1,"run":"...","point":3,"legend":"FRONT DOOR","kind":"ALARM","source":"auto",
//  "time":"..."}; seq counts the run's events from 1, so that a reader can tell a loss. The
// publisher adds "recorded" to the events the recorder records (all but a reset).
nlohmann::ordered_json EventObject(const PointEvent& event, const std::string& run,
                                   int utcOffsetSeconds);

// The recorder's parts that fail to write, each with its cause, for <prefix>/problem:
// [{"part":"event-file","cause":"..."}]; [] while every part writes.
std::string ProblemJson(const PanelView& view);

// A point's attributes for Home Assistant: {"legend":"...","last_event":"ALARM",
// "source":"auto","time":"...","seq":1}; before any event only the legend.
std::string AttributesJson(const std::string& legend, const PointEvent* last, int utcOffsetSeconds);

// A remote command as read from <prefix>/command: a plain word ("acknowledge", "reset",
// "voice", "voice on", "voice off", in any letter case, spaces around ignored) or JSON
// {"command": WORD, "id": TEXT or NUMBER}. key is 0 for a payload that names no command, with
// why.
// NOLINTNEXTLINE(bugprone-exception-escape): JSON's moves do not throw; the check cannot tell
struct ParsedCommand {
  std::string name;   // the command as a word of the table, or the payload's own (cut short)
  nlohmann::json id;  // echoed in the result as sent, a text or a number; null when none
  uint8_t key = 0;
  std::optional<bool> voice;  // "voice on" / "voice off": the state wanted
  std::string why;
};
ParsedCommand ParseCommand(std::string_view payload);

// {"command":"reset","id":"7","result":"taken","time":"..."}, with "reason" unless taken; the id
// as the command had it (none when null).
std::string CommandResultJson(const std::string& command, const nlohmann::json& id,
                              CommandOutcome outcome, const std::string& reason,
                              const std::string& isoTime);

// Home Assistant discovery of the panel as one device: per point a binary sensor of class
// problem (on while AL or AA), a sensor with its state code (an enum of the four codes) and the
// point's attributes, and an event entity fed by the point's events; the panel's connectivity;
// with remote keys, Acknowledge and Reset buttons and the voice switch. Each entity has a fixed
// default entity id built from the node id and the point, so that its name may follow the
// legend while its id never changes.
struct DiscoveryDevice {
  std::string discoveryPrefix;   // "homeassistant"
  std::string nodeId;            // letters, digits, '_' and '-' only
  std::string name;              // the device's name in Home Assistant
  std::string configurationUrl;  // the web mirror; empty: none
  bool remoteKeys = false;
};
struct DiscoveryMessage {
  std::string component;  // "binary_sensor", "sensor", "event", "button", "switch"
  std::string topic;
  std::string payload;  // empty: removes an entity that remote keys no longer offer
};
std::vector<DiscoveryMessage> PanelDiscovery(const DiscoveryDevice& device,
                                             const MqttTopics& topics,
                                             const std::array<std::string, kPointCount>& legends);

// A point's events for its event entity: the event's object (EventObject) with "event_type"
// (alarm, acknowledged, return, reset) first.
nlohmann::ordered_json PointEventObject(const PointEvent& event,
                                        const nlohmann::ordered_json& eventObject);

// The client id as a discovery node id: anything but letters, digits, '_' and '-' becomes '_'.
std::string NodeId(std::string_view clientId);

// A payload as a word: without the spaces around it, in lower case.
std::string LowerWord(std::string_view payload);

// The key a remote command stands for: "acknowledge" A, "reset" R, "voice" V (in any letter
// case, spaces around ignored); nothing for any other payload, "quit" included.
std::optional<uint8_t> CommandKey(std::string_view payload);

}  // namespace zuduzer
