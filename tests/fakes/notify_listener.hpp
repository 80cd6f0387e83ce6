// A stand-in for the service manager's notify socket: an AF_UNIX datagram socket bound in a
// temporary directory, whose path goes in NOTIFY_SOCKET, and the messages sent to it.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"

namespace zuduzer::fake {

class NotifyListener {
 public:
  // abstract: a socket in the abstract namespace ("@name") instead of a file.
  explicit NotifyListener(bool abstract = false)
      : path_(abstract ? "@zuduzer-test-" + std::to_string(getpid())
                       : (dir_.Path() / "notify").string()) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket");
    std::memcpy(address.sun_path, path_.c_str(), path_.size());
    if (abstract) address.sun_path[0] = '\0';
    auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path_.size() + (abstract ? 0 : 1));
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      throw std::runtime_error("bind");
    }
  }
  ~NotifyListener() { close(fd_); }
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  const std::string& Path() const { return path_; }

  // The messages received so far, waiting up to waitMs for the first one not yet read.
  const std::vector<std::string>& Messages(int waitMs = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (size_t before = messages_.size();;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      bool wait = messages_.size() == before && left.count() > 0;
      if (poll(&p, 1, wait ? static_cast<int>(left.count()) : 0) <= 0) return messages_;
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n >= 0) messages_.emplace_back(buffer, static_cast<size_t>(n));
    }
  }

 private:
  TempDir dir_;
  std::string path_;
  int fd_ = -1;
  std::vector<std::string> messages_;
};

}  // namespace zuduzer::fake
