#include "platform/linux/service_notify.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fakes/notify_listener.hpp"

namespace zuduzer {
namespace {

using Messages = std::vector<std::string>;

TEST(NotifySocket, ReadyThenWatchdogAtMostFourTimesPerTimeOut) {
  fake::NotifyListener manager;
  NotifySocket socket(manager.Path(), 400000);
  socket.Ready();
  for (int i = 0; i < 1000; ++i) socket.Alive();
  EXPECT_EQ(manager.Messages(1000), (Messages{"READY=1", "WATCHDOG=1"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  socket.Alive();
  EXPECT_EQ(manager.Messages(1000).size(), 3u);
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
