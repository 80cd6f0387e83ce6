// A fake GPIO character device: the chips and lines the test sets up, requests and reads as the
// kernel would answer them. The state outlives the device that a backend owns, so that the test
// can change the lines and the failures while the backend runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/gameport/gpio_device.hpp"

namespace zuduzer::fake {

struct FakeChip {
  std::string path;
  GpioChipInfo info;
  std::vector<GpioLineInfo> lines;
  int openError = 0;
};

// A chip gpiochipNUMBER with lines GPIO0, GPIO1, ..., none in use.
FakeChip GpioChip(int number, const std::string& label, uint32_t lines);

// What the fake kernel holds. SetActive may be called from another thread (a benchmark's
// driver); everything else belongs to the thread that runs the backend.
struct FakeGpioState {
  explicit FakeGpioState(std::vector<FakeChip> chipsThere);
  ~FakeGpioState();
  FakeGpioState(const FakeGpioState&) = delete;
  FakeGpioState& operator=(const FakeGpioState&) = delete;

  // The lines' levels, with an edge event for a request that asked for them when one changes.
  void SetActive(uint64_t bits);

  std::vector<FakeChip> chips;
  int lineInfoError = 0;
  int requestError = 0;
  int edgeError = 0;  // what a request with edge events gets (lines without an interrupt)
  int readError = 0;
  std::atomic<uint64_t> active = 0xFF;  // bit i: the request's line i active; all contacts closed
  std::vector<GpioLineRequest> requests;
  std::string openPath;
  bool requested = false;
  std::atomic<bool> edgeEvents = false;  // the request asked for edge events
  int eventFd;                           // readable while edge events wait

  // Output requests: the offsets requested, the levels driven (bit i: line i high) and how many
  // times they were set. outputFd is readable once levels changed since the last TakeOutputs.
  std::vector<std::vector<uint32_t>> outputRequests;
  int setError = 0;
  std::atomic<uint64_t> levels = 0;
  std::atomic<uint64_t> levelSets = 0;
  int outputFd;
  void TakeOutputs();
};

class FakeGpio : public GpioDevice {
 public:
  explicit FakeGpio(FakeGpioState& state) : s_(state) {}
  std::vector<std::string> ChipPaths() override;
  int OpenChip(const std::string& path, GpioChipInfo& info) override;
  int LineInfo(uint32_t offset, GpioLineInfo& info) override;
  int RequestLines(const GpioLineRequest& request) override;
  int RequestOutputs(const std::vector<uint32_t>& offsets, uint64_t levels) override;
  int SetLevels(uint64_t levels) override;
  int ReadLines(uint64_t& active) override;
  int EventFd() override { return s_.requested && s_.edgeEvents ? s_.eventFd : -1; }
  void TakeEvents() override;
  void Close() override;

 private:
  const FakeChip* Find(const std::string& path) const;
  FakeGpioState& s_;
};

}  // namespace zuduzer::fake
