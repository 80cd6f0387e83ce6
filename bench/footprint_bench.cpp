// What a headless panel carries (release build), each figure beside the same run's baseline:
//  - start-up: the time from starting the program in a pseudo-terminal to its first byte and to
//    the first prompt, the resident memory at the prompt and the shared libraries mapped, for
//    the panel without sound (--audio=none, no joystick: SDL2 is not loaded) and with the sound
//    card looked for (SDL2 loaded), against a trivial program that shows the prompt's line and
//    sleeps in a read of its terminal;
//  - the broker client at rest: the wake-ups of the client's thread in a panel at its first
//    prompt, connected to a local mosquitto over TCP with a short keep-alive, against the floor
//    (one exchange per keep-alive: the timer and the broker's answer) and against mosquitto_sub
//    at rest with the same keep-alive.
// The machine's load average is printed with them.
//
// ZUDUZER_BENCH_BINARY names another build of the program to measure beside this one (an older
// one, for a figure before a change); ZUDUZER_BENCH_REST_S sets the seconds of the rest (30).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"
#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

using e2e::TerminalSession;

constexpr int kStarts = 21;
constexpr int kKeepAliveS = 10;
constexpr std::string_view kPrompt = "<< Press ENTER >>";

double RestSeconds() {
  const char* text = std::getenv("ZUDUZER_BENCH_REST_S");
  return text != nullptr ? std::atof(text) : 30.0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

template <class T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Start {
  double firstByteMs = 0;
  double promptMs = 0;
  double rssKb = 0;
  double libraries = 0;
};

double RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

double MappedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    size_t path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
      libraries.insert(line.substr(path));
    }
  }
  return static_cast<double>(libraries.size());
}

// One start of program with args, ended once its prompt shows; false when it shows none.
bool MeasureStart(const std::string& program, const std::vector<std::string>& args, Start& start) {
  fake::TempDir dir;
  auto begin = Steady::now();
  TerminalSession term(args, dir.Path(), 80, 25, program);
  if (!term.WaitFor([&] { return !term.RawOutput().empty(); }, 10000)) return false;
  start.firstByteMs = MsSince(begin);
  if (!term.WaitFor([&] { return term.Text(1, 24, int(kPrompt.size())) == kPrompt; }, 10000)) {
    return false;
  }
  start.promptMs = MsSince(begin);
  start.rssKb = RssKb(term.Pid());
  start.libraries = MappedLibraries(term.Pid());
  kill(term.Pid(), SIGKILL);
  term.WaitExit(5000);
  return true;
}

struct Case {
  std::string label;
  std::string program;
  std::vector<std::string> args;
  std::vector<Start> starts;
};

// kStarts starts of each case, taken in turn so that a change of the machine's load falls on
// all of them alike; the median of each figure.
std::vector<Start> MeasureStarts(std::vector<Case>& cases) {
  for (int i = 0; i < kStarts; ++i) {
    for (Case& c : cases) {
      Start start;
      if (!MeasureStart(c.program, c.args, start)) {
        std::fprintf(stderr, "footprint_bench: %s shows no prompt\n", c.program.c_str());
        std::exit(1);
      }
      c.starts.push_back(start);
    }
  }
  std::vector<Start> medians;
  for (const Case& c : cases) {
    auto median = [&](double Start::*figure) {
      std::vector<double> values;
      for (const Start& start : c.starts) values.push_back(start.*figure);
      return Median(values);
    };
    medians.push_back({median(&Start::firstByteMs), median(&Start::promptMs), median(&Start::rssKb),
                       median(&Start::libraries)});
  }
  return medians;
}

void PrintStart(const std::string& what, const Start& start, const Start& baseline) {
  std::printf(
      "%s: first byte %.2f ms (%.2fx), resident %.1f MB (%.2fx), %.0f libraries; the prompt after "
      "%.0f ms (load %s)\n",
      what.c_str(), start.firstByteMs, start.firstByteMs / baseline.firstByteMs, start.rssKb / 1024,
      start.rssKb / baseline.rssKb, start.libraries, start.promptMs, LoadAverage().c_str());
}

// --- The broker client at rest. ---

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A child running argv with its output thrown away; ended with SIGTERM when it goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    pid_ = fork();
    if (pid_ != 0) return;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    FILE* null = std::fopen("/dev/null", "w");
    if (null != nullptr) {
      dup2(fileno(null), STDOUT_FILENO);
      dup2(fileno(null), STDERR_FILENO);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  ~Child() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Wake-ups of the threads of pid, but for its main thread when others is set, over the rest.
double WakeUps(pid_t pid, bool others) {
  auto count = [&] {
    uint64_t switches = 0;
    std::error_code ignored;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
      if (others && task.path().filename() == std::to_string(pid)) continue;
      switches += UsageOfTask(task.path()).switches;
    }
    return switches;
  };
  uint64_t start = count();
  std::this_thread::sleep_for(std::chrono::duration<double>(RestSeconds()));
  return static_cast<double>(count() - start);
}

void BrokerClientFigures() {
  fake::TempDir dir;
  int port = FreePort();
  dir.Write("broker.conf", "listener " + std::to_string(port) +
                               " 127.0.0.1\nallow_anonymous true\npersistence false\n");
  Child broker({"mosquitto", "-c", (dir.Path() / "broker.conf").string()});
  for (int tries = 0; tries < 100 && !Accepts(port); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!Accepts(port)) {
    std::printf("broker client at rest: no local mosquitto (is it installed?)\n");
    return;
  }
  double rest = RestSeconds();
  double floor = 2 * rest / kKeepAliveS;
  double subscriber = 0;
  {
    Child sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-k",
               std::to_string(kKeepAliveS), "-t", "bench/#"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    subscriber = WakeUps(sub.Pid(), false);
  }
  std::printf(
      "broker client at rest (keep-alive %d s, %.0f s): the floor %.0f wake-ups, mosquitto_sub "
      "%.0f (%.2fx the floor) (load %s)\n",
      kKeepAliveS, rest, floor, subscriber, subscriber / floor, LoadAverage().c_str());
  dir.Write("zuduzer.conf", "[mqtt]\nbroker = \"mqtt://127.0.0.1:" + std::to_string(port) +
                                "\"\nkeepalive = " + std::to_string(kKeepAliveS) + "\n");
  auto measure = [&](const char* what, const std::string& program) {
    fake::TempDir run;
    TerminalSession term(
        {"--audio=none", "--config=" + (dir.Path() / "zuduzer.conf").string(), "DEMO"}, run.Path(),
        80, 25, program);
    term.WaitFor([&] { return term.Text(1, 24, int(kPrompt.size())) == kPrompt; }, 10000);
    // Past the connection and its first publishing.
    term.WaitFor([] { return false; }, 2000);
    // The blinking prompt is read meanwhile, as a terminal would.
    std::thread reader([&] { term.WaitFor([] { return false; }, int(rest * 1000) + 500); });
    double wakeUps = WakeUps(term.Pid(), true);
    reader.join();
    std::printf(
        "%s: the client's thread %.0f wake-ups, %.2fx the floor, %.2fx mosquitto_sub "
        "(load %s)\n",
        what, wakeUps, wakeUps / floor, wakeUps / subscriber, LoadAverage().c_str());
  };
  measure("broker client at rest", ZUDUZER_BINARY);
  if (const char* before = std::getenv("ZUDUZER_BENCH_BINARY")) {
    measure("broker client at rest, ZUDUZER_BENCH_BINARY", before);
  }
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  using namespace zuduzer::bench;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<Case> cases = {
      {"baseline program (shows the prompt's line, sleeps in a read)", BASELINE_BINARY, {}, {}},
      {"--audio=none (no SDL2)", ZUDUZER_BINARY, {"--audio=none", "DEMO"}, {}},
      {"the sound card looked for (SDL2 loaded)", ZUDUZER_BINARY, {"DEMO"}, {}}};
  if (const char* before = std::getenv("ZUDUZER_BENCH_BINARY")) {
    cases.push_back({std::string("ZUDUZER_BENCH_BINARY ") + before + ", --audio=none",
                     before,
                     {"--audio=none", "DEMO"},
                     {}});
    cases.push_back({std::string("ZUDUZER_BENCH_BINARY ") + before + ", the sound card looked for",
                     before,
                     {"DEMO"},
                     {}});
  }
  std::vector<Start> starts = MeasureStarts(cases);
  std::printf("%d starts of each, in turn; medians\n", kStarts);
  for (size_t i = 0; i < cases.size(); ++i) PrintStart(cases[i].label, starts[i], starts[0]);
  BrokerClientFigures();
  return 0;
}
