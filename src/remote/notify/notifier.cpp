/*
 * Runs the notify command for panel events on one worker thread. Loop sleeps in poll until a
 * report, a stop, a command's output or end, or a deadline; Take turns reports into waiting
 * notifications, StartDue makes them running commands, and Service collects those that ended. A
 * failed run goes back into the same queue with a later due time. The view, the queue and the
 * running list have no lock, so code that changes them belongs on that thread. At a stop,
 * EndAtStop gives the remaining work a limited grace before Stop's join returns.
 */
#include "remote/notify/notifier.hpp"
#include "text/text.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/machine_name.hpp"
#include "platform/machine_time.hpp"
#include "remote/local_time.hpp"

namespace zuduzer {
namespace {

// Above the panel's priority (nice 0) in the scheduler's eyes; the commands inherit it.
constexpr int kNice = 10;
// One day in microseconds: the ceiling for the wait between repeats as it grows.
constexpr uint64_t kLongestRepeatUs = 86400000000ULL;

std::string IsoTime(const LocalDateTime& local) {
  return IsoLocalTime(local, UtcOffsetSeconds(local));
}

// 30000000 gives "30 s" and 1500000 gives "1500 ms"; a part of a millisecond is cut off.
std::string Seconds(uint64_t us) {
  return us % 1000000 == 0 ? std::to_string(us / 1000000) + " s"
                           : std::to_string(us / 1000) + " ms";
}

// The first line of what the command wrote, fit for the log.
std::string FirstLine(const std::string& output) {
  // Without a line end, find gives npos and the whole output is taken. An empty first line adds
  // nothing to the log, even when later lines have text.
  std::string line = output.substr(0, output.find('\n'));
  return line.empty() ? std::string() : ": \"" + text::Printable(line, 200) + "\"";
}

// There is no default case, so a compiler can warn when an event kind is added and not handled
// here.
NotifyKind KindOf(EventKind kind) {
  switch (kind) {
    case EventKind::Alarm:
      return NotifyKind::Alarm;
    case EventKind::Acknowledged:
      return NotifyKind::Acknowledged;
    case EventKind::Return:
      return NotifyKind::Return;
    case EventKind::Reset:
      break;
  }
  return NotifyKind::Reset;
}

// Rounds up, so 1 us left gives 1 ms; rounding down to 0 would make poll return at once, again and
// again, until the moment came. The cap of one hour keeps the value within an int, and a longer
// wait is just worked out anew after waking.
int MsUntil(uint64_t dueUs, uint64_t nowUs) {
  if (dueUs <= nowUs) return 0;
  return static_cast<int>(std::min<uint64_t>((dueUs - nowUs + 999) / 1000, 3600000));
}

}  // namespace

// The queue is held by reference, so it must outlive the notifier.
Notifier::Notifier(NotifySettings settings, OutboxQueue& queue, NotifyLog log)
    : settings_(std::move(settings)),
      queue_(queue),
      log_(std::move(log)),
      host_(MachineName("localhost")),
      stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The thread polls stopFd_, so it has to be joined before the descriptor is closed.
Notifier::~Notifier() {
  Stop();
  close(stopFd_);
}

void Notifier::Start(KeyInjector* /*keys*/) {
  thread_ = std::thread([this] { Loop(); });
}

// Does nothing when the thread was not started or is already joined, so the destructor may call it
// again.
void Notifier::Stop() {
  if (!thread_.joinable()) return;
  // The counter is not read back, so the descriptor stays readable and a stop asked for while the
  // thread is busy is seen at its next poll.
  eventfd_write(stopFd_, 1);
  thread_.join();
}

void Notifier::Log(const std::string& line, LogPriority priority) const {
  if (log_) {
    log_("notify: " + line, priority);
  } else {
    LogLine("notify: " + line, priority);
  }
}

void Notifier::Loop() {
  // Linux takes at most 15 characters for a thread's name; this one has 14.
  pthread_setname_np(pthread_self(), "zuduzer-notify");
  (void)!setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
  std::vector<pollfd> fds;
  for (;;) {
    // The list is rebuilt on each pass because the running commands change. The stop descriptor
    // must stay at index 1, where it is tested below.
    fds = {{queue_.WakeFd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (const Running& r : running_) {
      fds.push_back({r.run->EndFd(), POLLIN, 0});
      if (r.run->OutputFd() >= 0) fds.push_back({r.run->OutputFd(), POLLIN, 0});
    }
    // An interrupted poll counts as an ordinary wake: the work below goes by the clock and by what
    // can be read, not by which command's descriptor fired.
    if (poll(fds.data(), fds.size(), TimeoutMs(MonotonicNowUs())) < 0 && errno != EINTR) {
      Log(std::string("cannot wait for news: ") + std::strerror(errno) +
              "; no more notifications in this run",
          LogPriority::Error);
      return;
    }
    if (fds[1].revents != 0) {
      EndAtStop();
      return;
    }
    uint64_t now = MonotonicNowUs();
    queue_.Wait(0);  // clears the wake before the queue is emptied, so no report is missed
    // Each report's notifications start as places are free, before the next ones queue.
    while (ReportPtr report = queue_.Pop()) {
      Take(*report, now);
      StartDue(now);
    }
    Service(now);
  }
}

// One pass over the running commands, then over what is due. Repeats comes before StartDue so that
// a repeat falling due now can start in the same pass.
void Notifier::Service(uint64_t nowUs) {
  for (size_t i = 0; i < running_.size();) {
    Running& r = running_[i];
    r.run->ReadOutput();
    // The flag makes the kill happen once and takes this limit out of TimeoutMs, which would
    // otherwise return 0 until the command is collected. The killed run is finished like the
    // others, when Reap sees its end.
    if (!r.timedOut && nowUs - r.startUs >= settings_.timeoutUs) {
      r.timedOut = true;
      r.run->Kill();
    }
    if (!r.run->Reap()) {
      ++i;
      continue;
    }
    // Moved out first, since r refers to nothing valid after the erase. The index stays, as the
    // next run slides into this place.
    Running ended = std::move(r);
    running_.erase(running_.begin() + static_cast<ptrdiff_t>(i));
    Finish(ended, nowUs);
  }
  Repeats(nowUs);
  StartDue(nowUs);
}

// The time until the nearest deadline, or -1, poll's wait without limit, when there is none. A
// time limit 2000 ms away and a retry 500 ms away give 500.
int Notifier::TimeoutMs(uint64_t nowUs) const {
  int timeout = -1;
  auto until = [&](uint64_t dueUs) {
    int ms = MsUntil(dueUs, nowUs);
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  for (const Running& r : running_) {
    if (!r.timedOut) until(r.startUs + settings_.timeoutUs);
  }
  // With all places taken, a due notification cannot start and would make the timeout 0, a busy
  // loop. The end of a running command wakes the thread instead.
  if (running_.size() < kMostRunning) {
    for (const Waiting& w : waiting_) until(w.dueUs);
  }
  for (const Repeat& repeat : repeats_) {
    if (repeat.on) until(repeat.dueUs);
  }
  return timeout;
}

// Legend and state are the view's at this moment, so a report must be applied before its
// notifications are made.
Notification Notifier::Base(NotifyKind kind, int point) const {
  Notification n;
  n.kind = kind;
  n.point = point;
  if (point > 0) {
    n.legend = view_.LegendText(point);
    n.state = std::string(StateCode(view_.State(point)));
  }
  n.time = IsoTime(LocalDateTimeAt(static_cast<int64_t>(WallClockNowUs())));
  if (view_.Started()) n.run = RunId(*view_.Started(), UtcOffsetSeconds(*view_.Started()));
  return n;
}

void Notifier::Tell(NotifyKind kind, int point, uint64_t nowUs, const std::string& reason,
                    const PointEvent* event) {
  if (!settings_.Wants(kind)) return;
  Notification n = Base(kind, point);
  n.reason = reason;
  // A point event brings its own time, which replaces the current time set by Base.
  if (event != nullptr) {
    n.source = std::string(KeySourceName(event->source));
    n.time = IsoTime(event->local);
    n.seq = event->seq;
  }
  Enqueue({std::move(n), 0, nowUs});
}

// The newest always gets in: at 64 waiting, the one at the front is lost, which may be a retry as
// well as a first try. Commands already running do not count.
void Notifier::Enqueue(Waiting waiting) {
  if (waiting_.size() >= kQueueLimit) {
    ++dropped_;
    Log("too many notifications wait: " + NotificationTitle(waiting_.front().notification) +
            " dropped, not delivered (dropped in all: " + std::to_string(dropped_) + ")",
        LogPriority::Warning);
    waiting_.pop_front();
  }
  waiting_.push_back(std::move(waiting));
}

void Notifier::Take(const Report& report, uint64_t nowUs) {
  // Read before Apply changes the view, so that the start of scanning shows as a change from false
  // to true.
  const bool wasScanning = view_.Scanning();
  const ViewChange change = view_.Apply(report);
  if (change.run) {
    // A new run or its end: its repeats stop; what the view holds now (a new run: no trouble)
    // is no news.
    repeats_ = {};
    for (int point = 1; point <= kPointCount; ++point)
      told_[static_cast<size_t>(point - 1)] = view_.Trouble(point);
    for (RecorderPart part : {RecorderPart::EventFile, RecorderPart::Printer})
      toldProblems_[static_cast<size_t>(part)] = view_.Problem(part);
    // A run that ended before its scan began had no start told, so it gets no stop either.
    if (!view_.Running() && scanned_) Tell(NotifyKind::Stop, 0, nowUs);
    scanned_ = false;
  }
  if (change.scan && view_.Scanning() && !wasScanning) {
    scanned_ = true;
    Tell(NotifyKind::Start, 0, nowUs);
  }
  if (const PointEvent* event = change.event) {
    Tell(KindOf(event->kind), event->point, nowUs, {}, event);
    if (event->kind == EventKind::Alarm && settings_.repeatUs > 0 &&
        settings_.Wants(NotifyKind::Alarm)) {
      // A new alarm replaces the point's earlier repeat, so its count and its wait begin again.
      repeats_[static_cast<size_t>(event->point - 1)] = {true, nowUs + settings_.repeatUs,
                                                         settings_.repeatUs, 0};
    }
  }
  for (int point = 1; point <= kPointCount; ++point) {
    const auto i = static_cast<size_t>(point - 1);
    // Acknowledging or any other change away from the alarm state ends the repeats. This comes
    // after the arming above, so the view's present state has the last word.
    if (view_.State(point) != PanelState::Alarm) repeats_[i].on = false;
    const InputTrouble trouble = view_.Trouble(point);
    if (trouble == told_[i]) continue;
    // Remembered even when the settings do not want this kind, as Tell does the filtering.
    told_[i] = trouble;
    if (trouble == InputTrouble::None) {
      Tell(NotifyKind::TroubleOver, point, nowUs);
    } else {
      Tell(NotifyKind::Trouble, point, nowUs, std::string(TroubleWord(trouble)));
    }
  }
  for (RecorderPart part : {RecorderPart::EventFile, RecorderPart::Printer}) {
    bool& told = toldProblems_[static_cast<size_t>(part)];
    if (view_.Problem(part) == told) continue;
    // A problem's end is recorded without a notification, so that the next failure of the same
    // part is news again.
    told = view_.Problem(part);
    if (told) Tell(NotifyKind::PanelProblem, 0, nowUs, view_.ProblemCause(part));
  }
}

void Notifier::Repeats(uint64_t nowUs) {
  for (int point = 1; point <= kPointCount; ++point) {
    Repeat& repeat = repeats_[static_cast<size_t>(point - 1)];
    if (!repeat.on || repeat.dueUs > nowUs) continue;
    Notification n = Base(NotifyKind::Alarm, point);
    // Source and seq are those of the alarm itself, taken only while it is the point's last event;
    // the time stays that of the repeat.
    if (const auto& last = view_.At(point).last; last && last->kind == EventKind::Alarm) {
      n.source = std::string(KeySourceName(last->source));
      n.seq = last->seq;
    }
    n.repeat = ++repeat.count;
    Enqueue({std::move(n), 0, nowUs});
    // With a first wait of 60 s and a growth of 2, the following waits are 120 s, 240 s and so on,
    // up to the ceiling. The next due time counts from now, so a late pass does not cause a burst
    // of repeats.
    repeat.waitUs = std::min<uint64_t>(
        static_cast<uint64_t>(static_cast<double>(repeat.waitUs) * settings_.repeatGrowth),
        kLongestRepeatUs);
    repeat.dueUs = nowUs + repeat.waitUs;
  }
}

// Entries not yet due are stepped over, so a retry with a long wait does not hold up those behind
// it.
void Notifier::StartDue(uint64_t nowUs) {
  for (auto w = waiting_.begin(); w != waiting_.end() && running_.size() < kMostRunning;) {
    if (w->dueUs > nowUs) {
      ++w;
      continue;
    }
    Running r{std::move(*w), std::make_unique<CommandRun>(), nowUs, false};
    w = waiting_.erase(w);
    // Counted before the start, so a command that cannot be started uses up a try too.
    ++r.what.tries;
    const Notification& n = r.what.notification;
    std::string error;
    if (r.run->Start(settings_.command, NotificationEnvironment(n, host_),
                     NotificationJson(n, host_), error)) {
      running_.push_back(std::move(r));
      continue;
    }
    Failed(r.what, error, nowUs);
    // Failed may also have pushed to or popped from the deque, which makes the old iterator
    // invalid.
    w = waiting_.begin();  // a retry may have gone in front of what was next
  }
}

void Notifier::Finish(Running& running, uint64_t nowUs) {
  const std::string title = NotificationTitle(running.what.notification);
  // A command that exits with 0 after its time limit was noted still counts as failed.
  if (running.run->Succeeded() && !running.timedOut) {
    Log(title + ": delivered (" + running.run->EndText() + ")", LogPriority::Info);
    return;
  }
  std::string why = running.timedOut
                        ? "killed after its time limit of " + Seconds(settings_.timeoutUs)
                        : running.run->EndText();
  Failed(running.what, why + FirstLine(running.run->Output()), nowUs);
}

void Notifier::Failed(Waiting& what, const std::string& why, uint64_t nowUs) {
  const std::string title = NotificationTitle(what.notification);
  // The first run is not a retry: retries of 2 allow 3 tries.
  const int tries = settings_.retries + 1;
  if (what.tries >= tries) {
    Log(title + ": not delivered after " + std::to_string(what.tries) +
            (what.tries == 1 ? " try" : " tries") + ": " + why,
        LogPriority::Error);
    return;
  }
  uint64_t waitUs = settings_.retryUs;
  // The wait doubles with each failed try: from 30 s it goes to 60 s, 120 s and on to at most 600
  // s. Stopping at the ceiling also keeps the doubling from overflowing.
  for (int i = 1; i < what.tries && waitUs < kLongestRetryUs; ++i) waitUs *= 2;
  waitUs = std::min(waitUs, kLongestRetryUs);
  Log(title + ": failed (" + why + "); tried again in " + Seconds(waitUs) + " (try " +
          std::to_string(what.tries + 1) + " of " + std::to_string(tries) + ")",
      LogPriority::Warning);
  what.dueUs = nowUs + waitUs;
  Enqueue(std::move(what));
}

void Notifier::EndAtStop() {
  // What the run's last reports tell (its stop) is still run, within the grace.
  uint64_t now = MonotonicNowUs();
  while (ReportPtr report = queue_.Pop()) {
    Take(*report, now);
    StartDue(now);
  }
  // Otherwise Service would go on queueing repeats during the grace.
  repeats_ = {};
  const uint64_t deadline = now + settings_.stopGraceUs;
  std::vector<pollfd> fds;
  for (;;) {
    Service(now);
    bool due = std::any_of(waiting_.begin(), waiting_.end(),
                           [&](const Waiting& w) { return w.dueUs <= now; });
    // A retry due later is not waited for once nothing runs. Even with a grace of 0, Service has
    // had one pass.
    if ((running_.empty() && !due) || now >= deadline) break;
    fds.clear();
    for (const Running& r : running_) {
      fds.push_back({r.run->EndFd(), POLLIN, 0});
      if (r.run->OutputFd() >= 0) fds.push_back({r.run->OutputFd(), POLLIN, 0});
    }
    const int next = TimeoutMs(now);
    const int untilEnd = MsUntil(deadline, now);
    const int timeout = next < 0 ? untilEnd : std::min(next, untilEnd);
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    now = MonotonicNowUs();
  }
  for (Running& r : running_) {
    Log(NotificationTitle(r.what.notification) +
            ": not delivered: still running when the panel stopped, killed",
        LogPriority::Error);
  }
  running_.clear();  // each run is killed and collected as it goes
  for (const Waiting& w : waiting_) {
    Log(NotificationTitle(w.notification) + ": not delivered: the panel stopped first",
        LogPriority::Error);
  }
  waiting_.clear();
}

std::unique_ptr<Notifier> MakeNotifier(const NotifySettings& settings, OutboxHub& hub) {
  // Tested before Attach, so that without a command the hub gets no queue that nobody empties.
  if (settings.command.empty()) return nullptr;
  return std::make_unique<Notifier>(settings, hub.Attach());
}

// Runs on the caller's thread and blocks until the command is collected. The command must not be
// empty, as its first word is used both to start it and in the report.
bool RunNotifyTest(const NotifySettings& settings, std::string& report) {
  Notification n;
  n.kind = NotifyKind::Test;
  n.time = IsoTime(LocalDateTimeAt(static_cast<int64_t>(WallClockNowUs())));
  n.reason = "a test of the notify command";
  const std::string host = MachineName("localhost");
  CommandRun run;
  std::string error;
  if (!run.Start(settings.command, NotificationEnvironment(n, host), NotificationJson(n, host),
                 error)) {
    report = "notify test: " + error + "\n";
    return false;
  }
  const uint64_t deadline = MonotonicNowUs() + settings.timeoutUs;
  bool timedOut = false;
  while (!run.Reap()) {
    uint64_t now = MonotonicNowUs();
    if (!timedOut && now >= deadline) {
      timedOut = true;
      run.Kill();
    }
    pollfd fds[2] = {{run.EndFd(), POLLIN, 0}, {run.OutputFd(), POLLIN, 0}};
    // After the kill there is no deadline left, so poll waits for the end itself. Once the output
    // is closed, only the end descriptor is polled.
    poll(fds, run.OutputFd() >= 0 ? 2 : 1, timedOut ? -1 : MsUntil(deadline, now));
    run.ReadOutput();
  }
  report = run.Output();
  if (!report.empty() && report.back() != '\n') report += '\n';
  // Of 10000 bytes written, 4096 are kept and the report tells of 5904 more.
  if (run.OutputBytes() > run.Output().size())
    report += "(" + std::to_string(run.OutputBytes() - run.Output().size()) + " more bytes)\n";
  report +=
      "notify test: " + settings.command[0] + ": " +
      (timedOut ? "killed after its time limit of " + Seconds(settings.timeoutUs) : run.EndText()) +
      "\n";
  return run.Succeeded() && !timedOut;
}

}  // namespace zuduzer
