// Remote keys from the broker: each command read from <prefix>/command is checked against the
// panel as the view shows it, handed to the panel's inbox as its key, and answered on
// <prefix>/command/result once, when the panel took or refused it or it expired. On the
// connection's thread, driven by the publisher.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "outbox/key_inbox.hpp"
#include "outbox/report.hpp"
#include "platform/log.hpp"
#include "remote/mqtt/mqtt_connection.hpp"
#include "remote/mqtt/payloads.hpp"
#include "remote/panel_view.hpp"

namespace zuduzer {

class MqttCommands {
 public:
  // Subscribes to the command topic on connection (before it starts).
  MqttCommands(MqttConnection& connection, const MqttTopics& topics, const PanelView& view,
               KeyInjector& keys);
  // Once the connection's thread has ended: the counts not yet told are told.
  ~MqttCommands();
  MqttCommands(const MqttCommands&) = delete;
  MqttCommands& operator=(const MqttCommands&) = delete;

  // What the panel did with a command (any consumer's: only its own are answered).
  void OnDone(const CommandDone& done);
  // Answers the commands that outlived their life in the inbox.
  void Expire();
  // The run ended: the commands still waiting are answered expired.
  void OnRunEnded();
  // Publishes the results waiting, while the window has room.
  void PublishResults();
  // Commands handed to the panel and not yet answered.
  bool Waiting() const { return !pending_.empty(); }
  // Results not yet handed to the connection.
  bool ResultsWaiting() const { return !results_.empty(); }

 private:
  void OnCommand(std::string_view payload, bool retained);
  void Result(const std::string& command, const nlohmann::json& id, CommandOutcome outcome,
              const std::string& reason, const LocalDateTime& local);

  MqttConnection& connection_;
  const MqttTopics& topics_;
  const PanelView& view_;
  KeyInjector& keys_;
  // The commands handed to the panel and not yet answered, by ticket: name and id.
  // NOLINTNEXTLINE(bugprone-exception-escape): JSON's moves do not throw; the check cannot tell
  struct Pending {
    std::string name;
    nlohmann::json id;
  };
  std::map<uint64_t, Pending> pending_;
  uint64_t nextTicket_ = 1;
  std::deque<std::string> results_;  // JSON, oldest first
  // Each command not taken, and each result that could not be kept, said once, then counted.
  SaidOnce refusals_{LogPriority::Warning};
  SaidOnce expiries_{LogPriority::Warning};
  SaidOnce lostResults_{LogPriority::Warning};
};

// The local time now.
LocalDateTime LocalNow();

}  // namespace zuduzer
