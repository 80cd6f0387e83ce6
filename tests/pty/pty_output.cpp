#include "pty/pty_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zuduzer::pty {

Read ReadOutput(int master, int waitMs, std::string& out) {
  pollfd fd{master, POLLIN, 0};
  int ready = poll(&fd, 1, waitMs);
  if (ready < 0 && errno == EINTR) return Read::Quiet;
  if (ready == 0) return Read::Quiet;
  char bytes[4096];
  ssize_t n = read(master, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Read::Quiet;
  // EIO (or a hang-up seen by poll): the last writer of the slave side has closed it.
  if (n <= 0) return Read::Ended;
  out.append(bytes, static_cast<size_t>(n));
  return Read::Output;
}

OutputCollector::OutputCollector(int master) : master_(master) {
  reader_ = std::thread([this] {
    std::string chunk;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      chunk.clear();
      // A short wait, so that the collector can go while the slave side is still open.
      Read got = ReadOutput(master_, 50, chunk);
      if (got == Read::Ended) return;
      if (got == Read::Output) {
        std::lock_guard lock(mutex_);
        output_ += chunk;
        changed_.notify_all();
      }
    }
  });
}

OutputCollector::~OutputCollector() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  reader_.join();
}

size_t OutputCollector::Mark() {
  std::lock_guard lock(mutex_);
  return output_.size();
}

bool OutputCollector::WaitFor(std::string_view text, size_t mark, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return output_.size() > mark && output_.find(text, mark) != std::string::npos;
  });
}

}  // namespace zuduzer::pty
