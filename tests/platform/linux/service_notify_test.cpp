#include "platform/linux/service_notify.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "fakes/notify_listener.hpp"
#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

using Messages = std::vector<std::string>;

TEST(NotifySocket, ReadyThenWatchdogAtMostFourTimesPerTimeOut) {
  fake::NotifyListener manager;
  NotifySocket socket(manager.Path(), 1000000);
  socket.Ready();
  constexpr uint64_t kStartUs = 5000000;
  for (uint64_t us = 0; us < 250000; us += 100) socket.AliveAt(kStartUs + us);
  EXPECT_EQ(manager.Messages(1000), (Messages{"READY=1", "WATCHDOG=1"}));
  socket.AliveAt(kStartUs + 250000);
  EXPECT_EQ(manager.Messages(1000).size(), 3u);
}

// Whatever the manager's time-out, from microseconds to "infinity", the reports stay a few a
// second at most and the first one goes at once.
TEST(NotifySocket, AnyTimeOutGivesAFewReportsASecond) {
  for (uint64_t watchdogUs : {uint64_t{4}, uint64_t{1000}, uint64_t{37000000000000000},
                              std::numeric_limits<uint64_t>::max()}) {
    fake::NotifyListener manager;
    NotifySocket socket(manager.Path(), watchdogUs);
    for (uint64_t us = 0; us < 1000000; us += 10) socket.AliveAt(1000000 + us);
    size_t reports = manager.Messages(1000).size();
    EXPECT_GE(reports, 1u) << watchdogUs;
    EXPECT_LE(reports, 1000000 / NotifySocket::kMinAliveUs) << watchdogUs;
  }
}

TEST(NotifySocket, AScanLoopAtRestIsWokenForTheNextReportOnlyWhileItReports) {
  fake::NotifyListener manager;
  NotifySocket socket(manager.Path(), 60000000);
  EXPECT_EQ(socket.NextLookUs(MonotonicNowUs()), WakeSource::kNever) << "no scan loop reports yet";
  socket.Alive();
  uint64_t sent = MonotonicNowUs();
  uint64_t next = socket.NextLookUs(sent);
  EXPECT_GE(next, sent + 14900000);
  EXPECT_LE(next, sent + 15000000) << "a quarter of the time-out after the last report";
  EXPECT_EQ(socket.NextLookUs(sent + 17000000), WakeSource::kNever)
      << "a program that stopped reporting (the set-up menu) is not woken for it";
  EXPECT_EQ(NotifySocket(manager.Path(), 0).NextLookUs(MonotonicNowUs()), WakeSource::kNever);
}

TEST(NotifySocket, NoWatchdogNoSocketNoMessages) {
  fake::NotifyListener manager;
  NotifySocket withoutWatchdog(manager.Path(), 0);
  withoutWatchdog.Alive();
  withoutWatchdog.Ready();
  EXPECT_EQ(manager.Messages(1000), (Messages{"READY=1"}));

  fake::NotifyListener abstractManager(true);
  NotifySocket(abstractManager.Path(), 0).Ready();
  EXPECT_EQ(abstractManager.Messages(1000), (Messages{"READY=1"}));

  // Unusable addresses are ignored, and so is a manager that has gone.
  for (const char* path : {"", "relative", "/nonexistent/notify"}) {
    NotifySocket nowhere(path, 1000);
    nowhere.Ready();
    nowhere.Alive();
  }
}

}  // namespace
}  // namespace zuduzer
