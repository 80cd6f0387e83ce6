/*
 * Keeps the output lines in step with the panel's reports, on one thread. Each round of Loop waits
 * in poll for a report, a stop or a deadline from TimeoutMs, folds the waiting reports into view_
 * through Take, and has ShowIfChanged compare what Wanted works out with what was last shown. The
 * fields that the thread works on have no lock, so Stop joins it before it touches the lines
 * itself.
 */
#include "remote/outputs/relay_outputs.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/machine_time.hpp"
#include "platform/screen_names.hpp"

namespace zuduzer {
namespace {

LineLevel LevelOf(bool on) {
  return on ? LineLevel::On : LineLevel::Off;
}

// Rounded up, so that poll does not wake just before the deadline: 1500 us gives 2 ms. The cap of
// an hour keeps the result within an int.
int MsUntil(uint64_t dueUs, uint64_t nowUs) {
  if (dueUs <= nowUs) return 0;
  return static_cast<int>(std::min<uint64_t>((dueUs - nowUs + 999) / 1000, 3600000));
}

}  // namespace

RelayOutputs::RelayOutputs(std::unique_ptr<OutputLines> lines, OutboxQueue& queue,
                           const PassBeat* passes, LogSink log, uint64_t hangUs)
    : lines_(std::move(lines)),
      queue_(queue),
      passes_(passes),
      hangUs_(hangUs),
      log_(log),
      failures_(LogPriority::Warning, std::move(log)),
      stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RelayOutputs::~RelayOutputs() {
  Stop();
  close(stopFd_);
}

void RelayOutputs::Start(KeyInjector* /*keys*/) {
  thread_ = std::thread([this] { Loop(); });
}

// The destructor calls this too, so a second call does nothing. The lines are put off after the
// join, or the loop could still set them on; this happens even when Start was never called.
void RelayOutputs::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (thread_.joinable()) {
    eventfd_write(stopFd_, 1);
    thread_.join();
  }
  std::string error;
  const Levels off{};
  if (!lines_->Show(off, error))
    failures_.Say("outputs: cannot put the lines off at the end: " + error);
}

bool RelayOutputs::Healthy(uint64_t nowUs) const {
  if (!view_.Scanning()) return false;
  // scanUs_ covers the time until the first pass of the scan. With the last pass at 100 s and a
  // limit of 60 s, the contact drops at 160 s. Without a beat nowUs stands in, so the scan alone
  // decides.
  uint64_t lastUs = std::max(scanUs_, passes_ != nullptr ? passes_->LastUs() : nowUs);
  return nowUs < lastUs + hangUs_;
}

RelayOutputs::Levels RelayOutputs::Wanted(uint64_t nowUs) const {
  Levels levels{};
  if (!view_.Running() || !view_.Scanning()) return levels;
  const CommonOutputs common = view_.Outputs();
  levels[kHornOutput] = LevelOf(common.horn);
  levels[kRingbackOutput] = LevelOf(common.ringback);
  levels[kAlarmOutput] = LevelOf(common.alarm);
  levels[kTroubleOutput] = LevelOf(common.trouble);
  levels[kHealthyOutput] = LevelOf(Healthy(nowUs));
  // On in even phases from the run's start, off in odd ones.
  const bool visible = ((nowUs - blinkEpochUs_) / kBlinkPhaseUs) % 2 == 0;
  for (int point = 1; point <= kPointCount; ++point) {
    LineLevel& lamp = levels[kLampOutputs + static_cast<size_t>(point - 1)];
    switch (view_.LightOfPoint(point)) {
      case Light::Off:
        lamp = LineLevel::Off;
        break;
      case Light::Steady:
        lamp = LineLevel::On;
        break;
      case Light::Flashing:
        lamp = lines_->ShowsFlash() ? LineLevel::Flash : LevelOf(visible);
        break;
    }
  }
  return levels;
}

bool RelayOutputs::Flashing() const {
  if (lines_->ShowsFlash() || !view_.Scanning()) return false;
  for (int point = 1; point <= kPointCount; ++point) {
    if (view_.LightOfPoint(point) == Light::Flashing) return true;
  }
  return false;
}

int RelayOutputs::TimeoutMs(uint64_t nowUs) const {
  int timeout = -1;
  auto until = [&](uint64_t dueUs) {
    int ms = MsUntil(dueUs, nowUs);
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  if (failing_) until(nowUs + kRetryUs);
  // Wakes at the next change of phase: 2.3 phases after the start, 0.7 of a phase remains.
  if (Flashing()) until(nowUs + kBlinkPhaseUs - (nowUs - blinkEpochUs_) % kBlinkPhaseUs);
  if (shown_[kHealthyOutput] == LineLevel::On) {
    uint64_t lastUs = std::max(scanUs_, passes_ != nullptr ? passes_->LastUs() : 0);
    until(lastUs + hangUs_);
  }
  return timeout;
}

void RelayOutputs::ShowIfChanged(uint64_t nowUs) {
  Levels wanted = Wanted(nowUs);
  // After a failure shown_ may not match the lines, so they are set again even when wanted equals
  // it.
  if (wanted == shown_ && !failing_) return;
  std::string error;
  if (!lines_->Show(wanted, error)) {
    failing_ = true;
    failures_.Say("outputs: " + error + "; the lines are set again every second");
    return;
  }
  if (failing_) {
    failures_.Over();
    const std::string again = "outputs: the lines work again";
    if (log_) {
      log_(again);
    } else {
      LogLine(again, LogPriority::Notice);
    }
  }
  failing_ = false;
  shown_ = wanted;
}

void RelayOutputs::Take(const Report& report, uint64_t nowUs) {
  const bool wasScanning = view_.Scanning();
  view_.Apply(report);
  // The blink counts from the report's own time, not its arrival, to keep to the panel's phases.
  if (std::holds_alternative<RunStarted>(report.what)) blinkEpochUs_ = report.timeUs;
  if (view_.Scanning() && !wasScanning) scanUs_ = nowUs;
}

void RelayOutputs::Loop() {
  pthread_setname_np(pthread_self(), "zuduzer-outputs");
  pollfd fds[2] = {{queue_.WakeFd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, TimeoutMs(MonotonicNowUs())) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    uint64_t now = MonotonicNowUs();
    queue_.Wait(0);  // clears the wake before the queue is emptied, so no report is missed
    while (ReportPtr report = queue_.Pop()) Take(*report, now);
    // Once for all the reports taken: a horn that goes on and off again within them never reaches
    // its line.
    ShowIfChanged(now);
  }
}

}  // namespace zuduzer
