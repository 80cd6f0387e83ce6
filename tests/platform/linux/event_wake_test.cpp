#include "platform/linux/event_wake.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(EventWake);

TEST(EventWake, ARingFromAnotherThreadWakesAPollUntilTaken) {
  EventWake wake;
  ASSERT_EQ(wake.WakeFds().size(), 1U);
  pollfd p{wake.WakeFds()[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  std::thread remote([&] {
    wake.Ring();
    wake.Ring();
  });
  EXPECT_EQ(poll(&p, 1, 5000), 1);
  remote.join();
  EXPECT_TRUE(wake.Woken(p.fd, 0));
  EXPECT_EQ(poll(&p, 1, 0), 0) << "both rings taken at once";
}

}  // namespace
}  // namespace zuduzer
