#include "platform/linux/wait_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

// A pipe whose read end a source offers; Poke makes it readable.
struct Pipe {
  std::array<int, 2> ends{-1, -1};
  Pipe() { EXPECT_EQ(pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : ends) close(fd);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void Poke() const { EXPECT_EQ(write(ends[1], "x", 1), 1); }
  int ReadEnd() const { return ends[0]; }
};

struct TestSource : WakeSource {
  std::vector<int> fds;
  uint64_t lookUs = kNever;
  uint64_t changes = 0;
  std::vector<int> woken;

  std::span<const int> WakeFds() override { return fds; }
  bool Woken(int fd, uint64_t) override {
    char byte;
    while (read(fd, &byte, 1) == 1) {
    }
    woken.push_back(fd);
    return true;
  }
  uint64_t NextLookUs(uint64_t) override { return lookUs; }
  uint64_t ChangesTaken() override { return changes; }
};

constexpr uint64_t kLongUs = 5000000;

TEST(WaitLoop, WatchesEveryDescriptorOfEverySourceAtRestAndOnlyThen) {
  WaitLoop loop;
  loop.Start();
  // More sources than a fixed table would hold, one of them with several descriptors.
  std::vector<std::unique_ptr<Pipe>> pipes;
  std::vector<TestSource> sources(6);
  std::vector<WaitLoop::Watch> watches;
  for (TestSource& source : sources) {
    for (int i = 0; i < (&source == &sources[2] ? 3 : 1); ++i) {
      pipes.push_back(std::make_unique<Pipe>());
      source.fds.push_back(pipes.back()->ReadEnd());
    }
    source.fds.push_back(-1);  // none just now: skipped
    watches.push_back(loop.Add(source));
  }
  ASSERT_EQ(loop.Sources(), 6U);

  for (const Pipe* poked : {pipes.back().get(), pipes[3].get()}) {
    poked->Poke();
    uint64_t start = MonotonicNowUs();
    EXPECT_TRUE(loop.Sleep({}, start + kLongUs, true));
    EXPECT_LT(MonotonicNowUs() - start, kLongUs);
  }
  EXPECT_EQ(sources[5].woken, std::vector<int>{pipes[7]->ReadEnd()});
  EXPECT_EQ(sources[2].woken, std::vector<int>{pipes[3]->ReadEnd()}) << "the one that was ready";

  // Busy, the loop sleeps on its own descriptors and timer only.
  pipes[0]->Poke();
  Pipe own;
  own.Poke();
  std::array<pollfd, 1> fds{{{own.ReadEnd(), POLLIN, 0}}};
  EXPECT_FALSE(loop.Sleep(fds, WaitLoop::kForever, false));
  EXPECT_TRUE(fds[0].revents & POLLIN);
  EXPECT_TRUE(sources[0].woken.empty());
  uint64_t start = MonotonicNowUs();
  fds[0].fd = -1;
  EXPECT_FALSE(loop.Sleep(fds, start + 20000, false));
  EXPECT_GE(MonotonicNowUs(), start + 20000) << "the timer, not the source's descriptor";
  EXPECT_TRUE(sources[0].woken.empty());
}

TEST(WaitLoop, TheFirstOfTheSourcesLooksComesFirstTheirChangesAddUpAndAGoneSourceCountsNoMore) {
  WaitLoop loop;
  TestSource later, sooner, never;
  later.lookUs = 3000;
  sooner.lookUs = 1000;
  WaitLoop::Watch laterWatch = loop.Add(later);
  WaitLoop::Watch neverWatch = loop.Add(never);
  EXPECT_EQ(loop.NextLookUs(0), 3000U);
  later.changes = 2;
  never.changes = 3;
  EXPECT_EQ(loop.ChangesTaken(), 5U) << "every source's";
  {
    WaitLoop::Watch soonerWatch = loop.Add(sooner);
    EXPECT_EQ(loop.NextLookUs(0), 1000U);
    WaitLoop::Watch again = loop.Add(sooner);  // counted once; its going changes nothing
    EXPECT_EQ(loop.Sources(), 3U);
  }
  EXPECT_EQ(loop.Sources(), 2U);
  EXPECT_EQ(loop.NextLookUs(0), 3000U);

  WaitLoop::Watch moved = std::move(laterWatch);
  EXPECT_EQ(loop.Sources(), 2U) << "a moved watch still watches";
  moved = WaitLoop::Watch();
  EXPECT_EQ(loop.NextLookUs(0), WaitLoop::kForever);
  EXPECT_EQ(loop.ChangesTaken(), 3U);
  EXPECT_EQ(loop.Sources(), 1U);
}

TEST(WaitLoop, AGoneSourcesDescriptorNoLongerEndsASleep) {
  WaitLoop loop;
  loop.Start();
  Pipe pipe;
  TestSource source;
  source.fds = {pipe.ReadEnd()};
  { WaitLoop::Watch watch = loop.Add(source); }
  pipe.Poke();
  uint64_t start = MonotonicNowUs();
  EXPECT_FALSE(loop.Sleep({}, start + 20000, true));
  EXPECT_GE(MonotonicNowUs(), start + 20000);
  EXPECT_TRUE(source.woken.empty());
}

}  // namespace
}  // namespace zuduzer
