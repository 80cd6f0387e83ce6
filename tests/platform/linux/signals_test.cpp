#include "platform/linux/signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

namespace zuduzer {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(SignalWatch, SignalsAreNotedAndWakeThePipeAndTheOldActionsComeBack) {
  struct sigaction before {};
  sigaction(SIGWINCH, nullptr, &before);
  std::string error;
  SignalWatch watch;
  ASSERT_TRUE(watch.Install(error)) << error;
  SignalWatch second;
  EXPECT_FALSE(second.Install(error)) << "one watch at a time";

  EXPECT_FALSE(watch.TakeResize());
  raise(SIGWINCH);
  EXPECT_TRUE(Readable(watch.WakeFd()));
  EXPECT_TRUE(watch.TakeResize());
  EXPECT_FALSE(watch.TakeResize());
  watch.Drain();
  EXPECT_FALSE(Readable(watch.WakeFd()));

  EXPECT_EQ(watch.EndSignal(), 0);
  raise(SIGTERM);
  raise(SIGHUP);
  EXPECT_EQ(watch.EndSignal(), SIGTERM) << "the first ending signal counts";
  raise(SIGPIPE);  // ignored: the test goes on

  ASSERT_TRUE(watch.Uninstall(error)) << error;
  EXPECT_EQ(watch.WakeFd(), -1);
  struct sigaction after {};
  sigaction(SIGWINCH, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  ASSERT_TRUE(watch.Install(error)) << "installed again after an uninstall: " << error;
  EXPECT_EQ(watch.EndSignal(), 0);
}

}  // namespace
}  // namespace zuduzer
