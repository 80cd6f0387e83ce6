#include "remote/mqtt/mqtt_contacts.hpp"
#include "text/text.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/log.hpp"
#include "remote/mqtt/payloads.hpp"

namespace zuduzer {
namespace {

// A JSON value as the word it stands for: true, 12, "closed"; nothing for the rest.
std::optional<std::string> JsonWord(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return value.dump();
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

// The word a payload carries, in lower case: itself, or one field of a JSON object. False, with
// why, when it carries none.
bool ReadingOf(std::string_view payload, const std::string& field, std::string& word,
               std::string& why) {
  if (field.empty()) {
    word = LowerWord(payload);
    return true;
  }
  nlohmann::json json = nlohmann::json::parse(payload, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    why = "not a JSON object";
  } else if (!json.contains(field)) {
    why = "no field \"" + field + "\"";
  } else if (auto value = JsonWord(json[field])) {
    word = LowerWord(*value);
    return true;
  } else {
    why = "field \"" + field + "\" is not a text, a whole number, true or false";
  }
  return false;
}

}  // namespace

MqttContacts::MqttContacts(const std::array<MqttContact, kPointCount>& settings, std::string bridge,
                           Now now)
    : settings_(settings),
      now_(now),
      bridge_(std::move(bridge)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MqttContacts::~MqttContacts() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

int64_t MqttContacts::NowUs() const {
  return static_cast<int64_t>(now_());
}

bool MqttContacts::Woken(int, uint64_t) {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
  return true;
}

uint64_t MqttContacts::NextLookUs(uint64_t nowUs) {
  if (lastLookUs_ < 0) return kNever;  // the port not read in this run (the menu, DEMO)
  int64_t now = NowUs();
  PointTroubles troubles = TroublesAt(now);
  int64_t first = INT64_MAX;
  for (size_t i = 0; i < troubles.size(); ++i) {
    const MqttContact& contact = settings_[i];
    bool heard = troubles[i] == InputTrouble::None || troubles[i] == InputTrouble::SensorSilent;
    if (contact.topic.empty() || contact.silenceS == 0 || !heard) continue;
    // Silent once more than the silence time has passed since it was heard; due until a pass
    // has read it since, or for a second where no pass reads the port (a prompt of its own).
    constexpr int64_t kDueForUs = 1000000;
    int64_t silentAt = points_[i].heardUs + int64_t{contact.silenceS} * 1000000 + 1;
    if (silentAt > lastLookUs_ && now - silentAt <= kDueForUs) first = std::min(first, silentAt);
  }
  if (first == INT64_MAX) return kNever;
  if (first <= now) return nowUs;
  // On the wait loop's clock, a millisecond late rather than a moment early: a look before the
  // sensor is silent would find nothing and need another.
  constexpr int64_t kMarginUs = 1000;
  return nowUs + static_cast<uint64_t>(first - now + kMarginUs);
}

void MqttContacts::RingIfChanged(const ContactStates& contacts, const PointTroubles& troubles) {
  if (contacts == Contacts() && troubles == Troubles()) return;
  uint64_t one = 1;
  // A counter already at its limit wakes the panel all the same.
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

ContactStates MqttContacts::Contacts() {
  ContactStates states{};
  PointTroubles troubles = Troubles();
  for (size_t i = 0; i < states.size(); ++i) {
    if (settings_[i].topic.empty()) {
      states[i] = Contact::Closed;
    } else if (troubles[i] != InputTrouble::None) {
      states[i] = Contact::Unknown;
    } else {
      states[i] = points_[i].state;
    }
  }
  return states;
}

PointTroubles MqttContacts::Troubles() {
  return TroublesAt(NowUs());
}

PointTroubles MqttContacts::TroublesAt(int64_t now) {
  PointTroubles troubles{};
  bool connected = connected_;
  bool bridgeOnline = bridgeOnline_;
  for (size_t i = 0; i < troubles.size(); ++i) {
    const MqttContact& contact = settings_[i];
    const Point& point = points_[i];
    bool silent = contact.silenceS > 0 && now - point.heardUs > int64_t{contact.silenceS} * 1000000;
    if (contact.topic.empty()) {
      troubles[i] = InputTrouble::None;
    } else if (!connected) {
      troubles[i] = InputTrouble::BrokerLost;
    } else if (!bridgeOnline) {
      troubles[i] = InputTrouble::BridgeOffline;
    } else if (point.offline) {
      troubles[i] = InputTrouble::SensorOffline;
    } else if (point.state == Contact::Unknown) {
      troubles[i] = InputTrouble::SensorUnknown;  // never heard: not yet silent
    } else if (silent) {
      troubles[i] = InputTrouble::SensorSilent;
    }
  }
  return troubles;
}

std::vector<std::string> MqttContacts::Topics() const {
  std::set<std::string> topics;
  for (const MqttContact& contact : settings_) {
    if (contact.topic.empty()) continue;
    topics.insert(contact.topic);
    if (!contact.availability.empty()) topics.insert(contact.availability);
  }
  if (!bridge_.empty() && !topics.empty()) topics.insert(bridge_);
  return {topics.begin(), topics.end()};
}

void MqttContacts::OnConnection(bool connected) {
  ContactStates contacts = Contacts();
  PointTroubles troubles = Troubles();
  connected_ = connected;
  RingIfChanged(contacts, troubles);
}

std::string MqttContacts::StateWord(std::string_view payload) {
  std::string value = LowerWord(payload);
  nlohmann::json json = nlohmann::json::parse(payload, nullptr, false);
  if (json.is_object() && json.contains("state") && json["state"].is_string())
    value = LowerWord(json["state"].get<std::string>());
  return value;
}

void MqttContacts::OnMessage(std::string_view topic, std::string_view payload) {
  // A reading is a word or a small JSON object: a larger payload is not read at all.
  if (payload.size() > kMostPayloadBytes) {
    Unreadable(topic, payload,
               "longer than " + std::to_string(kMostPayloadBytes) + " bytes, not a reading");
    return;
  }
  ContactStates contacts = Contacts();
  PointTroubles troubles = Troubles();
  TakeMessage(topic, payload);
  RingIfChanged(contacts, troubles);
}

void MqttContacts::TakeMessage(std::string_view topic, std::string_view payload) {
  if (!bridge_.empty() && topic == bridge_) {
    // Zigbee2MQTT says "online", "offline" or, newer, {"state":"online"}; any other word (an
    // error state) is not online either.
    bridgeOnline_ = StateWord(payload) == "online";
  }
  for (size_t i = 0; i < settings_.size(); ++i) {
    const MqttContact& contact = settings_[i];
    Point& point = points_[i];
    if (contact.topic.empty()) continue;
    std::string why;
    if (topic == contact.topic) {
      std::string word;
      const bool read = ReadingOf(payload, contact.field, word, why);
      if (read && word == LowerWord(contact.closed)) {
        point.state = Contact::Closed;
      } else if (read && word == LowerWord(contact.open)) {
        point.state = Contact::Open;
      } else {
        if (read)
          why = "\"" + text::Printable(word, kShownBytes) + "\" is neither \"" + contact.closed +
                "\" nor \"" + contact.open + "\"";
        Unreadable(topic, payload, why);
        continue;
      }
      point.heardUs = NowUs();
    }
    if (topic == contact.availability) {
      // Zigbee2MQTT says "online" or, newer, {"state":"online"}.
      std::string value = StateWord(payload);
      if (value == "online" || value == "offline") {
        point.offline = value == "offline";
      } else {
        Unreadable(topic, payload, "neither \"online\" nor \"offline\"");
      }
    }
  }
}

void MqttContacts::Unreadable(std::string_view topic, std::string_view payload,
                              const std::string& why) {
  const std::string shown = text::Printable(payload, kShownBytes);
  const std::string subject = "mqtt: " + text::Printable(topic, kShownBytes) + ": cannot read";
  unreadable_.Say(subject, subject + " \"" + shown + "\": " + why +
                               "; it changes nothing, and the next ones on this topic are counted");
}

}  // namespace zuduzer
