#include "remote/mqtt/mqtt_commands.hpp"

#include <vector>

#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

// Command results kept while the broker is away, oldest dropped first.
constexpr size_t kResultsKept = 100;

}  // namespace

LocalDateTime LocalNow() {
  return LocalDateTimeAt(static_cast<int64_t>(WallClockNowUs()));
}

MqttCommands::MqttCommands(MqttConnection& connection, const MqttTopics& topics,
                           const PanelView& view, KeyInjector& keys)
    : connection_(connection), topics_(topics), view_(view), keys_(keys) {
  connection_.Subscribe(topics_.command, [this](std::string_view payload, bool retained) {
    OnCommand(payload, retained);
  });
}

void MqttCommands::OnCommand(std::string_view payload, bool retained) {
  ParsedCommand command = ParseCommand(payload);
  std::string why = command.why;
  // A retained command would act again at every connection: only live ones count.
  if (why.empty() && retained) why = "a retained command is never taken";
  const std::optional<bool>& voice = view_.Voice();
  if (why.empty() && command.key == 'V' && voice && !view_.VoiceAvailable())
    why = "the voice is not available in this run";
  if (why.empty() && command.voice && voice && *command.voice == *voice)
    why = std::string("the voice is already ") + (*voice ? "on" : "off");
  uint64_t ticket = nextTicket_++;
  if (why.empty() && !keys_.Inject({command.key, KeySource::Mqtt, ticket, 0}))
    why = kInboxFullReason;
  if (why.empty()) {
    pending_[ticket] = {command.name, command.id};
    return;
  }
  refusals_.Say("mqtt: refused a command", "mqtt: refused a command (" + Printable(why, 200) +
                                               "); further refusals are counted");
  Result(command.name, command.id, CommandOutcome::Refused, why, LocalNow());
}

void MqttCommands::OnDone(const CommandDone& done) {
  if (done.key.source != KeySource::Mqtt) return;
  auto it = pending_.find(done.key.ticket);
  if (it == pending_.end()) return;
  Result(it->second.name, it->second.id, done.outcome, done.reason, done.local);
  pending_.erase(it);
}

void MqttCommands::Expire() {
  if (pending_.empty()) return;
  std::vector<RemoteKey> expired;
  keys_.Expire(KeySource::Mqtt, expired);
  for (const RemoteKey& key : expired) {
    auto it = pending_.find(key.ticket);
    if (it == pending_.end()) continue;
    Result(it->second.name, it->second.id, CommandOutcome::Expired, ExpiredReason(), LocalNow());
    pending_.erase(it);
  }
}

void MqttCommands::Result(const std::string& command, const nlohmann::json& id,
                          CommandOutcome outcome, const std::string& reason,
                          const LocalDateTime& local) {
  results_.push_back(CommandResultJson(command, id, outcome, reason,
                                       IsoLocalTime(local, UtcOffsetSeconds(local))));
  if (results_.size() > kResultsKept) results_.pop_front();
}

void MqttCommands::PublishResults() {
  while (!results_.empty() && connection_.Room()) {
    if (!connection_.Publish(topics_.commandResult, results_.front(), false)) break;
    results_.pop_front();
  }
}

}  // namespace zuduzer
