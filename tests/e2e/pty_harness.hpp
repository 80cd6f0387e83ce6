// Runs a program in a pseudo-terminal and reads its screen through a terminal emulator, for
// tests of the real binary: what the user would see, the keys the user types, the exit status
// and the terminal modes left behind.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty/pty_output.hpp"

struct VTerm;
struct VTermScreen;

namespace zuduzer::e2e {

struct CellInfo {
  uint32_t codepoint;  // a space for an empty cell
  int fg;              // palette index 0..15 where the terminal got an indexed colour, else -1
  int bg;              // palette index 0..7 likewise, else -1
  bool blink;
  bool bold;
};

class TerminalSession {
 public:
  // Starts the program with args in a pseudo-terminal of cols x rows, in directory dir, with
  // TERM=xterm-256color and the variables of env; its output feeds the emulated screen.
  TerminalSession(const std::vector<std::string>& args, const std::filesystem::path& dir,
                  int cols = 80, int rows = 25, const std::string& program = ZUDUZER_BINARY,
                  const std::vector<std::pair<std::string, std::string>>& env = {});
  ~TerminalSession();  // kills the child if still running
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void Send(std::string_view bytes);
  // Sends bytes while reading what the program draws meanwhile, so that a long input cannot
  // stall a program that is waiting for its output to be taken. False when the program took
  // them not all within timeoutMs.
  bool SendReading(std::string_view bytes, int timeoutMs);
  // From now on the emulated terminal's answers to status queries (the cursor's position) are
  // kept, for the test to send as a slow link would, instead of going back at once.
  void HoldAnswers() { holding_ = true; }
  std::string TakeHeldAnswers() { return std::exchange(held_, {}); }
  // Gives the terminal a new size, as a user dragging the window: the program gets SIGWINCH.
  void Resize(int cols, int rows);
  // Closes the terminal's master side, as a terminal window closed under the program; nothing
  // is read or sent afterwards.
  void HangUp();
  // Pumps the program's output until pred() holds; false after timeoutMs.
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs);
  bool WaitForText(int col, int row, std::string_view utf8, int timeoutMs);
  std::string Text(int col, int row, int len) const;  // UTF-8 of the cells, (col, row) from 1
  CellInfo Cell(int col, int row) const;
  std::pair<int, int> Cursor() const;  // (col, row) from 1
  // The exit status (128 + N for signal N), -1 on time-out (the child is then killed).
  int WaitExit(int timeoutMs);
  int EndSignal() const { return endSignal_; }  // the signal that killed it, 0 when it exited
  const std::string& RawOutput() const { return raw_; }
  termios TerminalModesNow() const;  // tcgetattr of the pty (to check restore)
  pid_t Pid() const { return pid_; }

 private:
  // Reads what output there is, waiting at most waitMs for some.
  pty::Read Pump(int waitMs);
  bool Reap(bool wait);

  // The emulated terminal's answers: sent to the program, or held.
  static void Answer(const char* bytes, size_t len, void* session);

  int master_ = -1;
  bool holding_ = false;
  std::string held_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  int endSignal_ = 0;
  bool outputEnded_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
};

}  // namespace zuduzer::e2e
