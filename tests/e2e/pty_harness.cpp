#include "e2e/pty_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace zuduzer::e2e {
namespace {

using Steady = std::chrono::steady_clock;

void AppendUtf8(std::string& out, uint32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

int PaletteIndex(const VTermColor& colour, bool isBackground) {
  if (isBackground ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

// Answers of the emulated terminal (to status queries) go back to the program.
void OutputToProgram(int fd, const char* bytes, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, bytes, len);
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& args,
                                 const std::filesystem::path& dir, int cols, int rows,
                                 const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& env) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  // Argument vectors and environment are made before the fork: the child only calls exec.
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dirString = dir.string();

  // Sessions started side by side on several threads: another session's child must not be
  // forked before this master is closed on exec, or it would keep this terminal open after
  // the test hangs it up.
  static std::mutex forking;
  std::unique_lock lock(forking);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (chdir(dirString.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  lock.unlock();
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, Answer, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0 && !Reap(false)) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void TerminalSession::Answer(const char* bytes, size_t len, void* session) {
  auto* self = static_cast<TerminalSession*>(session);
  if (self->holding_) {
    self->held_.append(bytes, len);
  } else {
    OutputToProgram(self->master_, bytes, len);
  }
}

void TerminalSession::Send(std::string_view bytes) {
  while (master_ >= 0 && !bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool TerminalSession::SendReading(std::string_view bytes, int timeoutMs) {
  auto end = Steady::now() + std::chrono::milliseconds(timeoutMs);
  // Without waiting: a write that found the terminal's small buffer full would otherwise wait
  // for the program, which may itself wait for its output to be read.
  const int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  while (!bytes.empty() && Steady::now() < end) {
    pollfd fd{master_, POLLOUT, 0};
    if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLOUT) != 0) {
      ssize_t n = write(master_, bytes.data(), std::min<size_t>(bytes.size(), 4096));
      if (n < 0 && errno != EINTR && errno != EAGAIN) break;
      if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    }
    Pump(0);
  }
  fcntl(master_, F_SETFL, flags);
  return bytes.empty();
}

void TerminalSession::Resize(int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  vterm_set_size(vt_, rows, cols);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

void TerminalSession::HangUp() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
  outputEnded_ = true;
}

pty::Read TerminalSession::Pump(int waitMs) {
  if (outputEnded_) return pty::Read::Ended;
  size_t from = raw_.size();
  pty::Read got = pty::ReadOutput(master_, waitMs, raw_);
  if (got == pty::Read::Ended) outputEnded_ = true;
  if (got == pty::Read::Output) vterm_input_write(vt_, raw_.data() + from, raw_.size() - from);
  return got;
}

bool TerminalSession::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  auto end = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now());
    if (left.count() <= 0) return false;
    if (Pump(static_cast<int>(std::min<long>(left.count(), 50))) == pty::Read::Ended) {
      // No more output will come.
      if (pred()) return true;
      usleep(10000);
      if (Steady::now() >= end) return pred();
    }
  }
}

bool TerminalSession::WaitForText(int col, int row, std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return Text(col, row, static_cast<int>(utf8.size())).rfind(utf8, 0) == 0; },
                 timeoutMs);
}

std::string TerminalSession::Text(int col, int row, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) AppendUtf8(out, Cell(c, row).codepoint);
  return out;
}

CellInfo TerminalSession::Cell(int col, int row) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, col - 1};
  if (!vterm_screen_get_cell(screen_, pos, &cell)) return CellInfo{' ', -1, -1, false, false};
  uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
  return CellInfo{ch, PaletteIndex(cell.fg, false), PaletteIndex(cell.bg, true),
                  cell.attrs.blink != 0, cell.attrs.bold != 0};
}

std::pair<int, int> TerminalSession::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

bool TerminalSession::Reap(bool wait) {
  if (exited_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r != pid_) return false;
  exited_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

int TerminalSession::WaitExit(int timeoutMs) {
  auto end = Steady::now() + std::chrono::milliseconds(timeoutMs);
  while (!Reap(false)) {
    if (Steady::now() >= end) {
      kill(pid_, SIGKILL);
      Reap(true);
      return -1;
    }
    if (Pump(20) == pty::Read::Ended) usleep(5000);
  }
  // What the program wrote before it ended is still in the terminal.
  while (Pump(0) == pty::Read::Output) {
  }
  return status_;
}

termios TerminalSession::TerminalModesNow() const {
  termios modes{};
  tcgetattr(master_, &modes);
  return modes;
}

}  // namespace zuduzer::e2e
