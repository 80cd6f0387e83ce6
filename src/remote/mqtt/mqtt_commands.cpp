/*
 * Turns each message on the command topic into a key for the panel's inbox and later into a JSON
 * result. OnCommand parses and checks it, and either refuses it at once or files it in pending_
 * under a ticket. OnDone, Expire and OnRunEnded find entries there and answer them through Result,
 * which only queues; PublishResults empties that queue as the connection's window allows. Both
 * containers go without a lock because this work stays on the connection's thread.
 */
#include "remote/mqtt/mqtt_commands.hpp"
#include "text/text.hpp"

#include <vector>

#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

// Command results waiting to be sent, at most. Every command gets its result: the commands come
// from the broker, which takes the results as fast, so the bound only guards the memory against
// a broker that sends and never takes; a result beyond it is lost and counted in the log.
constexpr size_t kResultsKept = 20000;

}  // namespace

LocalDateTime LocalNow() {
  return LocalDateTimeAt(static_cast<int64_t>(WallClockNowUs()));
}

MqttCommands::MqttCommands(MqttConnection& connection, const MqttTopics& topics,
                           const PanelView& view, KeyInjector& keys)
    : connection_(connection), topics_(topics), view_(view), keys_(keys) {
  // The handler holds this, so the object must outlive the connection's thread.
  connection_.Subscribe(topics_.command, [this](std::string_view payload, bool retained) {
    OnCommand(payload, retained);
  });
}

MqttCommands::~MqttCommands() {
  refusals_.Over();
  expiries_.Over();
  lostResults_.Over();
}

void MqttCommands::OnCommand(std::string_view payload, bool retained) {
  ParsedCommand command = ParseCommand(payload);
  std::string why = command.why;
  // A retained command would act again at every connection: only live ones count.
  if (why.empty() && retained) why = "a retained command is never taken";
  // While the view has no voice state yet, both voice checks are skipped and the key goes to the
  // panel.
  const std::optional<bool>& voice = view_.Voice();
  if (why.empty() && command.key == 'V' && voice && !view_.VoiceAvailable())
    why = "the voice is not available in this run";
  if (why.empty() && command.voice && voice && *command.voice == *voice)
    why = std::string("the voice is already ") + (*voice ? "on" : "off");
  // A refused command uses up its number too: if the first is refused, the next one waits under
  // ticket 2.
  uint64_t ticket = nextTicket_++;
  if (why.empty() && !keys_.Inject({command.key, KeySource::Mqtt, ticket, 0}))
    why = kInboxFullReason;
  // Filing after Inject is in time, since OnDone runs on this same thread and cannot come in
  // between.
  if (why.empty()) {
    pending_[ticket] = {command.name, command.id};
    return;
  }
  refusals_.Say("mqtt: refused a command", "mqtt: refused a command (" + text::Printable(why, 200) +
                                               "); further refusals are counted");
  Result(command.name, command.id, CommandOutcome::Refused, why, LocalNow());
}

void MqttCommands::OnDone(const CommandDone& done) {
  if (done.key.source != KeySource::Mqtt) return;
  auto it = pending_.find(done.key.ticket);
  // An unknown ticket was already answered, for example as expired; ignoring it prevents a second
  // result.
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
    expiries_.Say("mqtt: a command expired: " + ExpiredReason());
    Result(it->second.name, it->second.id, CommandOutcome::Expired, ExpiredReason(), LocalNow());
    pending_.erase(it);
  }
}

void MqttCommands::OnRunEnded() {
  const LocalDateTime now = LocalNow();
  for (const auto& [ticket, command] : pending_) {
    expiries_.Say("mqtt: a command expired: " + std::string(kRunEndedReason));
    Result(command.name, command.id, CommandOutcome::Expired, std::string(kRunEndedReason), now);
  }
  pending_.clear();
}

void MqttCommands::Result(const std::string& command, const nlohmann::json& id,
                          CommandOutcome outcome, const std::string& reason,
                          const LocalDateTime& local) {
  // When full, the newest result is dropped and the older ones keep their place.
  if (results_.size() >= kResultsKept) {
    lostResults_.Say("mqtt: a command's result is lost: " + std::to_string(kResultsKept) +
                     " results wait for the broker");
    return;
  }
  results_.push_back(CommandResultJson(command, id, outcome, reason,
                                       IsoLocalTime(local, UtcOffsetSeconds(local))));
}

void MqttCommands::PublishResults() {
  while (!results_.empty() && connection_.Room()) {
    // A result leaves the queue only once Publish accepts it, so a refused one stays first for the
    // next call. With 60 messages unacknowledged of 64 allowed and ten results queued, four go now
    // and six wait.
    if (!connection_.Publish(topics_.commandResult, results_.front(), false)) break;
    results_.pop_front();
  }
  if (results_.empty()) lostResults_.Over();
}

}  // namespace zuduzer
