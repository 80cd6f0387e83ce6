// The signals of a run: the ending ones (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and the terminal's
// resize (SIGWINCH). A handler only notes its signal and writes a byte to a pipe, so that a wait
// in poll wakes at once; the front end acts on the signal at its next look. SIGPIPE is ignored:
// a terminal that has gone shows as a failed write. One watch is installed at a time.
#pragma once

#include <signal.h>

#include <array>
#include <string>

namespace zuduzer {

class SignalWatch {
 public:
  SignalWatch() = default;
  ~SignalWatch() { Uninstall(); }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The pipe and the handlers; false (and error, nothing left installed) when any of them
  // cannot be set up.
  bool Install(std::string& error);
  // The actions found at Install back in place and the pipe closed. False (and error) when an
  // action could not be put back. Does nothing when not installed.
  bool Uninstall(std::string& error);
  void Uninstall() {
    std::string ignored;
    Uninstall(ignored);
  }

  // Readable once a signal has come; -1 when not installed.
  int WakeFd() const;
  // Empties the pipe (after a wake).
  void Drain();
  // The first ending signal that came since Install, 0 for none.
  int EndSignal() const;
  // Whether the terminal was resized since the last call.
  bool TakeResize();

 private:
  static constexpr std::array<int, 6> kSignals = {SIGTERM, SIGHUP,   SIGINT,
                                                  SIGQUIT, SIGWINCH, SIGPIPE};
  std::array<struct sigaction, kSignals.size()> saved_{};
  bool installed_ = false;
};

}  // namespace zuduzer
