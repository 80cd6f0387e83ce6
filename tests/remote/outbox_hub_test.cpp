#include "remote/outbox_hub.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(OutboxHub);

ReportPtr Ended(int code) {
  return std::make_shared<const Report>(Report{0, RunEnded{code}});
}

std::vector<int> Drain(OutboxQueue& queue) {
  std::vector<int> codes;
  while (ReportPtr report = queue.Pop()) codes.push_back(std::get<RunEnded>(report->what).exitCode);
  return codes;
}

// A consumer that stops reading fills its own queue only: the panel's posts go on, the new
// reports are dropped and counted for it, and another consumer still gets every report.
TEST(OutboxHub, AFullQueueDropsAndCountsForItsConsumerAlone) {
  OutboxHub hub;
  OutboxQueue& stalled = hub.Attach(4);
  OutboxQueue& reading = hub.Attach(4);
  std::vector<int> read;
  for (int i = 1; i <= 10; ++i) {
    hub.Post(Ended(i));
    for (int code : Drain(reading)) read.push_back(code);
  }
  EXPECT_EQ(Drain(stalled), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(stalled.Dropped(), 6u);
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(reading.Dropped(), 0u);
  hub.Post(Ended(11));  // room again once read
  EXPECT_EQ(Drain(stalled), (std::vector<int>{11}));
}

// A consumer on its own thread, woken by the queue, against a panel posting as fast as it can
// into a small queue: what it receives is in order, and received plus dropped is all.
TEST(OutboxHub, AConsumerThreadReceivesInOrderWhatWasNotDropped) {
  OutboxHub hub;
  OutboxQueue& queue = hub.Attach(16);
  EXPECT_FALSE(queue.Wait(0));
  constexpr int kReports = 20000;
  std::vector<int> received;
  std::thread consumer([&] {
    for (;;) {
      queue.Wait(1000);
      for (int code : Drain(queue)) {
        if (code < 0) return;
        received.push_back(code);
      }
    }
  });
  for (int i = 0; i < kReports; ++i) hub.Post(Ended(i));
  const uint64_t dropped = queue.Dropped();
  // The end mark may meet a full queue too: it is posted until it goes in.
  for (uint64_t before = dropped;; before = queue.Dropped()) {
    hub.Post(Ended(-1));
    if (queue.Dropped() == before) break;
    std::this_thread::yield();
  }
  consumer.join();
  for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1], received[i]);
  EXPECT_EQ(received.size() + dropped, static_cast<size_t>(kReports));
}

}  // namespace
}  // namespace zuduzer
