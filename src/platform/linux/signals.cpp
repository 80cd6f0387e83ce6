#include "platform/linux/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuduzer {
namespace {

// Handlers can only reach plain globals.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

void Wake() {
  int saved = errno;
  if (gWakeWrite >= 0) [[maybe_unused]]
    ssize_t n = write(gWakeWrite, "!", 1);  // a full pipe wakes the wait all the same
  errno = saved;
}

void OnEndSignal(int sig) {
  if (gEndSignal == 0) gEndSignal = sig;
  Wake();
}

void OnResize(int) {
  gResized = 1;
  Wake();
}

std::string Failure(const char* what, int sig) {
  return std::string("cannot ") + what + " for " + sigabbrev_np(sig) + ": " + std::strerror(errno);
}

}  // namespace

bool SignalWatch::Install(std::string& error) {
  if (installed_ || gWakeRead >= 0) {
    error = "the signals are already watched";
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  gWakeRead = pipeFds[0];
  gWakeWrite = pipeFds[1];
  gEndSignal = 0;
  gResized = 0;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    int sig = kSignals[i];
    struct sigaction action {};
    action.sa_handler = sig == SIGWINCH ? OnResize : sig == SIGPIPE ? SIG_IGN : OnEndSignal;
    action.sa_flags = SA_RESTART;
    if (sigemptyset(&action.sa_mask) != 0 || sigaction(sig, &action, &saved_[i]) != 0) {
      error = Failure("set the handler", sig);
      for (size_t j = 0; j < i; ++j) sigaction(kSignals[j], &saved_[j], nullptr);
      close(gWakeRead);
      close(gWakeWrite);
      gWakeRead = gWakeWrite = -1;
      return false;
    }
  }
  installed_ = true;
  return true;
}

bool SignalWatch::Uninstall(std::string& error) {
  if (!installed_) return true;
  installed_ = false;
  bool ok = true;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (sigaction(kSignals[i], &saved_[i], nullptr) != 0 && ok) {
      error = Failure("put back the action", kSignals[i]);
      ok = false;
    }
  }
  // Only now that no handler can write to it.
  int wakeRead = gWakeRead, wakeWrite = gWakeWrite;
  gWakeRead = gWakeWrite = -1;
  close(wakeRead);
  close(wakeWrite);
  return ok;
}

int SignalWatch::WakeFd() const {
  return installed_ ? gWakeRead : -1;
}

void SignalWatch::Drain() {
  if (!installed_) return;
  char bytes[64];
  while (read(gWakeRead, bytes, sizeof bytes) > 0) {
  }
}

int SignalWatch::EndSignal() const {
  return installed_ ? static_cast<int>(gEndSignal) : 0;
}

bool SignalWatch::TakeResize() {
  if (!installed_ || gResized == 0) return false;
  gResized = 0;
  return true;
}

}  // namespace zuduzer
