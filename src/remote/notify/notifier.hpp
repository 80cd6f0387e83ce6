// The notify command as a remote part: on a thread of its own it folds the outbox's reports
// into the panel's view, makes a notification of each event of a kind the settings choose, tells
// an alarm again while it stays unacknowledged, and runs the command for each: at most
// kMostRunning at a time, each within its time limit, a failed run tried again after a growing
// wait. What waits for its turn is held in a bounded queue that drops the oldest; every result
// and every loss goes to the log. The panel never waits for any of it.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.hpp"
#include "remote/notify/command_run.hpp"
#include "remote/notify/notification.hpp"
#include "remote/notify/notify_settings.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/panel_view.hpp"
#include "remote/remote_consumer.hpp"

namespace zuduzer {

// Where the notify command's lines go: the log, or a test's record.
using NotifyLog = std::function<void(const std::string& line, LogPriority priority)>;

class Notifier : public RemoteConsumer {
 public:
  static constexpr size_t kMostRunning = 4;
  static constexpr size_t kQueueLimit = 64;
  // The longest wait before a retry, however many there were.
  static constexpr uint64_t kLongestRetryUs = 600000000;

  Notifier(NotifySettings settings, OutboxQueue& queue, NotifyLog log = nullptr);
  ~Notifier() override;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  bool TakesKeys() const override { return false; }
  void Start(KeyInjector* keys) override;
  void Stop() override;

  // Notifications dropped because the queue was full.
  uint64_t Dropped() const { return dropped_; }

 private:
  struct Waiting {
    Notification notification;
    int tries = 0;       // runs so far
    uint64_t dueUs = 0;  // not before this moment
  };
  struct Running {
    Waiting what;
    std::unique_ptr<CommandRun> run;
    uint64_t startUs = 0;
    bool timedOut = false;
  };
  struct Repeat {
    bool on = false;
    uint64_t dueUs = 0;
    uint64_t waitUs = 0;  // the wait before this repeat
    int count = 0;
  };

  void Loop();
  void Take(const Report& report, uint64_t nowUs);
  void Tell(NotifyKind kind, int point, uint64_t nowUs, const std::string& reason = {},
            const PointEvent* event = nullptr);
  void Enqueue(Waiting waiting);
  void Service(uint64_t nowUs);  // output read, ends collected, repeats and waiting started
  void StartDue(uint64_t nowUs);
  void Finish(Running& running, uint64_t nowUs);
  // A run failed for why: tried again after its wait, or given up.
  void Failed(Waiting& what, const std::string& why, uint64_t nowUs);
  void Repeats(uint64_t nowUs);
  int TimeoutMs(uint64_t nowUs) const;
  void EndAtStop();
  Notification Base(NotifyKind kind, int point) const;
  void Log(const std::string& line, LogPriority priority) const;

  NotifySettings settings_;
  OutboxQueue& queue_;
  NotifyLog log_;
  std::string host_;
  PanelView view_;
  std::array<InputTrouble, kPointCount> told_{};  // the troubles notified so far
  std::array<bool, 2> toldProblems_{};            // by RecorderPart: its failing notified
  bool scanned_ = false;                          // the run's scan began
  std::array<Repeat, kPointCount> repeats_{};
  std::deque<Waiting> waiting_;
  std::vector<Running> running_;
  uint64_t dropped_ = 0;
  int stopFd_ = -1;
  std::thread thread_;
};

// The notify command that the configuration file's [notify] section asks for, or none without
// a command.
std::unique_ptr<Notifier> MakeNotifier(const NotifySettings& settings, OutboxHub& hub);

// --notify-test: one test notification through the command, whatever events says, with one
// try within the time limit. Writes what came back and how it ended to report; true when the
// command succeeded.
bool RunNotifyTest(const NotifySettings& settings, std::string& report);

}  // namespace zuduzer
