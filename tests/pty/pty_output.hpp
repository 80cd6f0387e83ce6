// Reading what a program writes to a pseudo-terminal, for the end-to-end tests and the
// benchmarks: one read that waits a bounded time and knows when the output has ended, and a
// thread that reads it all away as a terminal that always keeps up would.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zuduzer::pty {

enum class Read {
  Output,  // something was appended
  Quiet,   // nothing came within the wait
  Ended,   // every writer of the terminal has gone
};

// Appends to out what the program wrote to the terminal whose master side is `master`, waiting
// at most waitMs for the first byte.
Read ReadOutput(int master, int waitMs, std::string& out);

// Reads a master side on a thread of its own until the output ends or the collector goes, and
// keeps everything for searching.
class OutputCollector {
 public:
  explicit OutputCollector(int master);
  ~OutputCollector();
  OutputCollector(const OutputCollector&) = delete;
  OutputCollector& operator=(const OutputCollector&) = delete;

  // Where the output now ends: a later search starts there.
  size_t Mark();
  // Waits until text appears in the output after mark; false after timeoutMs.
  bool WaitFor(std::string_view text, size_t mark, int timeoutMs);

 private:
  int master_;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  std::thread reader_;
};

}  // namespace zuduzer::pty
