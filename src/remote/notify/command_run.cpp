#include "remote/notify/command_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace zuduzer {
namespace {

// The panel's own variables, which may hold its secrets (the broker's password, the web
// token), are not the command's business.
bool Inherited(std::string_view variable) {
  return !variable.starts_with("ZUDUZER_");
}

std::vector<std::string> Environment(const std::vector<std::string>& variables) {
  std::vector<std::string> all;
  for (char** v = environ; v != nullptr && *v != nullptr; ++v) {
    if (Inherited(*v)) all.emplace_back(*v);
  }
  all.insert(all.end(), variables.begin(), variables.end());
  return all;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

CommandRun::~CommandRun() {
  if (pid_ > 0 && !reaped_) {
    Kill();
    waitpid(pid_, nullptr, 0);
  }
  CloseAll();
}

void CommandRun::CloseAll() {
  CloseFd(endFd_);
  CloseFd(outputFd_);
}

bool CommandRun::Start(const std::vector<std::string>& argv,
                       const std::vector<std::string>& variables, const std::string& input,
                       std::string& error) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return false;
  }
  // The input is in the pipe before the command starts, and the writing end closed: one line
  // fits in a pipe's buffer, so this never waits, and a command that never reads it cannot
  // make a write fail (SIGPIPE).
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The panel ignores SIGPIPE and blocks signals on its other threads; the command starts with
  // the defaults, in a session of its own.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = Environment(variables);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  int failure = posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  if (failure != 0) {
    error = "cannot run " + argv[0] + ": " + std::strerror(failure);
    close(out[0]);
    return false;
  }
  pid_ = pid;
  endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (endFd_ < 0) {
    error = std::string("cannot watch the command's end: ") + std::strerror(errno);
    close(out[0]);
    return false;  // the destructor kills it
  }
  outputFd_ = out[0];
  fcntl(outputFd_, F_SETFL, O_NONBLOCK);
  return true;
}

void CommandRun::ReadOutput() {
  char buffer[4096];
  while (outputFd_ >= 0) {
    ssize_t n = read(outputFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      CloseFd(outputFd_);
      return;
    }
    outputBytes_ += static_cast<uint64_t>(n);
    size_t room = kKeptOutput - std::min(kKeptOutput, output_.size());
    output_.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
}

void CommandRun::Kill() {
  if (pid_ > 0 && !reaped_) kill(-pid_, SIGKILL);
}

bool CommandRun::Reap() {
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  exited_ = WIFEXITED(status);
  status_ = exited_ ? WEXITSTATUS(status) : WTERMSIG(status);
  // What it wrote before it ended; a child it left behind may hold the pipe open, so the
  // output is not waited for.
  ReadOutput();
  CloseAll();
  return true;
}

std::string CommandRun::EndText() const {
  if (exited_) return "exit status " + std::to_string(status_);
  return std::string("killed by signal ") + std::to_string(status_) + " (" +
         (sigabbrev_np(status_) != nullptr ? sigabbrev_np(status_) : "?") + ")";
}

}  // namespace zuduzer
