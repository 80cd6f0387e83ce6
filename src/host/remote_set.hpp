// Every remote part of one run, started and stopped in one place: the outbox's hub with a queue
// for each, the platform wrapped for the outbox once any of them takes reports, and the keys
// they send, which also wake a key test at rest.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "outbox/outbox.hpp"
#include "platform/linux/wait_loop.hpp"
#include "platform/pass_beat.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/remote_consumer.hpp"

namespace zuduzer {

class Terminal;
struct Context;

class RemoteSet {
 public:
  RemoteSet();
  ~RemoteSet();  // stops them
  RemoteSet(const RemoteSet&) = delete;
  RemoteSet& operator=(const RemoteSet&) = delete;

  // Before Start: each remote part attaches its queue here when it is made.
  OutboxHub& Hub() { return hub_; }
  // The scan loop's passes: beaten, and looked for at rest, once a part watches them.
  PassBeat& Passes() { return passes_; }
  void Add(std::unique_ptr<RemoteConsumer> part);

  // The run's context on base: on base as it is when no remote part takes reports (the outbox
  // stays off), else on base wrapped for the outbox, taking remote keys when a part sends them.
  // Then starts every part. The context must go before the set.
  std::unique_ptr<Context> Start(Platform& base, Terminal& terminal);
  // Stops every part, the last added first; none uses the panel's keys any more.
  void Stop();

 private:
  class WakingKeys;

  OutboxHub hub_;
  PassBeat passes_;
  std::optional<BeatingSupervisor> beating_;
  std::optional<Platform> beatingPlatform_;  // the base with the beating supervisor
  WaitLoop::Watch passesWatch_;
  std::optional<ReportingPlatform> reporting_;
  std::unique_ptr<WakingKeys> keys_;
  WaitLoop::Watch keysWatch_;  // the terminal's wait loop wakes on the keys
  std::vector<std::unique_ptr<RemoteConsumer>> parts_;  // last: they go first
};

}  // namespace zuduzer
