// The web mirror's cost to the panel: DEMO on the real platform with no server, then with the
// mirror and 0, 1 and 20 open pages (simulated: clients in another process that poll the state
// document at the page's rate, as a browser does), then during a flood of requests. For each:
// the processor use of this process (the panel, its terminal and the mirror; not the clients)
// with every point at rest, and the time from each key of an alarm cycle to its code on the
// terminal. Then the mirror alone beside a minimal long-poll server in C (bench/baseline/
// longpoll.c, fed the mirror's own documents) in the same run: 100 and 400 waiting pages, the
// processor each takes and how each page was answered; and the time to a changed code in
// headless Chromium on each one's page.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "annunciator/demo_scan.hpp"
#include "http/http_client.hpp"
#include "real_panel.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/web/web_document.hpp"
#include "remote/web/web_page.hpp"
#include "remote/web/web_server.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 2;
constexpr int kFloodConnections = 4;
// Alarm cycles of every point timed to the page: enough samples that the p99 is not the worst.
constexpr int kPageRounds = 6;

volatile std::sig_atomic_t stopClients = 0;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The clients' process: pages that wait for each new document as the page does (?wait with the
// last ETag, on one kept connection each), pages that poll twice a second as the page once did,
// or a flood of plain requests as fast as the server answers.
int RunClients(int port, int pages, bool flood, bool wait) {
  std::signal(SIGTERM, [](int) { stopClients = 1; });
  std::atomic<long> answered{0}, failed{0};
  std::vector<std::thread> threads;
  int count = flood ? kFloodConnections : pages;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(i * web::kPollMs / count));
      std::string etag;
      auto connection = std::make_unique<http::Connection>(port);
      while (!stopClients) {
        std::string headers = etag.empty() || flood ? "" : "If-None-Match: " + etag + "\r\n";
        http::Response answer;
        if (connection->Send(
                http::Request("GET", wait ? "/state?wait" : "/state", headers, true))) {
          answer = connection->Read();
        }
        if (answer.status == 200 || answer.status == 304) {
          ++answered;
          if (answer.status == 200) etag = answer.Header("etag");
        } else {
          ++failed;
          connection = std::make_unique<http::Connection>(port);
        }
        if (!flood && !wait) std::this_thread::sleep_for(std::chrono::milliseconds(web::kPollMs));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::printf("  clients: %ld answers, %ld failures\n", answered.load(), failed.load());
  return 0;
}

// Waiting pages as a wall of screens opens them: spread over loopback addresses, at most
// kPagesPerAddress each (within the mirror's limit per address), each on a kept connection
// asking with ?wait and the last ETag. At the end, one line for the bench to read: the answers,
// the fresh documents per page (least and most), the holds that ended early (under 0.9 s), the
// refusals (429) and the failures.
constexpr int kPagesPerAddress = 100;
constexpr int kHoldMs = web::WebServer::kHoldMs;

int RunHeldPages(int port, int pages) {
  std::signal(SIGTERM, [](int) { stopClients = 1; });
  std::atomic<long> answers{0}, early{0}, refused{0}, failed{0};
  std::vector<long> fresh(static_cast<size_t>(pages), 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < pages; ++i) {
    threads.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(i * kHoldMs / pages));
      const uint32_t from = 0x7F000002 + static_cast<uint32_t>(i / kPagesPerAddress);
      auto connection = std::make_unique<http::Connection>(port, from);
      std::string etag;
      while (!stopClients) {
        std::string headers = etag.empty() ? "" : "If-None-Match: " + etag + "\r\n";
        auto asked = Steady::now();
        http::Response answer;
        if (connection->Send(http::Request("GET", "/state?wait", headers, true)))
          answer = connection->Read(3 * kHoldMs);
        if (answer.status == 200 || answer.status == 304) {
          ++answers;
          if (answer.status == 200) {
            ++fresh[static_cast<size_t>(i)];
            etag = answer.Header("etag");
          } else if (MsSince(asked) < kHoldMs * 0.9) {
            ++early;
          }
          continue;
        }
        ++(answer.status == 429 ? refused : failed);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        connection = std::make_unique<http::Connection>(port, from);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto [least, most] = std::minmax_element(fresh.begin(), fresh.end());
  std::printf("held %ld %ld %ld %ld %ld %ld\n", answers.load(), *least, *most, early.load(),
              refused.load(), failed.load());
  return 0;
}

pid_t StartClients(int port, int pages, bool flood, bool wait) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string portText = std::to_string(port), pagesText = std::to_string(pages);
    execl("/proc/self/exe", "web_bench", "--clients", portText.c_str(), pagesText.c_str(),
          flood ? "flood" : (wait ? "wait" : "pages"), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The held pages' process, its summary line read back through a pipe.
class HeldPages {
 public:
  HeldPages(int port, int pages) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      std::string portText = std::to_string(port), pagesText = std::to_string(pages);
      execl("/proc/self/exe", "web_bench", "--clients", portText.c_str(), pagesText.c_str(), "held",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  struct Summary {
    long answers = 0, leastFresh = 0, mostFresh = 0, early = 0, refused = 0, failed = 0;
  };
  Summary Stop() {
    Summary summary;
    if (pid_ <= 0) return summary;
    kill(pid_, SIGTERM);
    if (out_ != nullptr) {
      if (std::fscanf(out_, "held %ld %ld %ld %ld %ld %ld", &summary.answers, &summary.leastFresh,
                      &summary.mostFresh, &summary.early, &summary.refused, &summary.failed) != 6)
        summary.failed = -1;
      std::fclose(out_);
    }
    waitpid(pid_, nullptr, 0);
    return summary;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// The minimal long-poll server, fed documents on its standard input; it tells its processor
// time when asked.
class Floor {
 public:
  Floor() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      execl(LONGPOLL_BINARY, "longpoll_baseline", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = fdopen(in[1], "w");
    out_ = fdopen(out[0], "r");
    if (std::fscanf(out_, "port %d", &port_) != 1) port_ = 0;
  }
  ~Floor() {
    if (in_ != nullptr) std::fclose(in_);  // its end of input ends it
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  int Port() const { return port_; }
  void Send(const std::string& document) {
    std::fprintf(in_, "%s\n", document.c_str());
    std::fflush(in_);
  }
  double CpuSeconds() {
    Send("cpu");
    double seconds = 0;
    return std::fscanf(out_, " cpu %lf", &seconds) == 1 ? seconds : 0;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  int port_ = 0;
};

// The same documents for the mirror (as reports) and the floor (as text): a panel's screen with
// one cell that changes, and the points as the panel left them.
class Documents {
 public:
  ReportPtr Screen(int n) {
    ScreenChanged frame;
    for (size_t i = 0; i < frame.cells.size(); ++i) {
      frame.cells[i] = {static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i / 160 + 1)};
    }
    frame.cells[0] = {static_cast<uint8_t>('0' + n % 10), 0x4F};
    return Keep(ScreenChanged(frame));
  }
  ReportPtr Point(int point, PanelState to) {
    PointChanged change;
    change.point = point;
    change.from = all_[static_cast<size_t>(point - 1)];
    change.to = to;
    all_[static_cast<size_t>(point - 1)] = to;
    change.all = all_;
    return Keep(change);
  }
  std::string Text() const { return state_.Document(++version_, false, 0, "zuduzer bench"); }

 private:
  template <typename What>
  ReportPtr Keep(What what) {
    auto report = std::make_shared<const Report>(Report{0, std::move(what)});
    state_.Apply(*report);
    return report;
  }
  web::MirrorState state_;
  std::array<PanelState, kPointCount> all_{};
  mutable uint64_t version_ = 0;
};

struct Figures {
  double processIdle = 0;
  double loopIdle = 0;
};

Figures Drive(RealPanel& panel, const std::string& label) {
  CapturedPty& pty = panel.pty;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Figures figures;
  double cpuStart = ProcessCpuSeconds();
  auto wallStart = Steady::now();
  figures.loopIdle = IdleCpuPercent(panel, kIdleSeconds);
  figures.processIdle = 100 * (ProcessCpuSeconds() - cpuStart) / (MsSince(wallStart) / 1000);
  std::printf("%s: at rest, the process %.2f %% of one core, the loop's thread %.2f %%\n",
              label.c_str(), figures.processIdle, figures.loopIdle);
  Latencies toScreen = TimeAlarmCycles(pty, kRounds);
  toScreen.Print((label + ": key to code on the terminal").c_str(), 20);
  pty.Send("q");
  return figures;
}

double EpochMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Headless Chromium on the page with #trace: each document's codes and when they reached the
// page's DOM, read from the browser's console on its standard error.
class TracedBrowser {
 public:
  explicit TracedBrowser(int port) {
    int out[2];
    if (pipe(out) != 0) return;
    profile_ = "/tmp/web_bench_chromium_" + std::to_string(getpid());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDERR_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      std::string url = "http://127.0.0.1:" + std::to_string(port) + "/#trace";
      std::string dir = "--user-data-dir=" + profile_;
      execlp("chromium", "chromium", "--headless", "--disable-gpu", "--no-sandbox",
             "--no-first-run", "--disable-background-networking", "--enable-logging=stderr",
             "--v=0", dir.c_str(), url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      FILE* in = fdopen(fd, "r");
      char line[65536];
      while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
        std::string text = line;
        size_t at = text.find("zuduzer-trace ");
        size_t when = text.find(" at ", at);
        if (at == std::string::npos || when == std::string::npos) continue;
        std::lock_guard lock(mutex_);
        seen_.push_back({text.substr(at + 14, when - at - 14), std::atof(text.c_str() + when + 4)});
      }
      if (in != nullptr) std::fclose(in);
    });
  }
  ~TracedBrowser() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    std::filesystem::remove_all(profile_);
  }
  // When point's code first showed in the DOM as code after sinceMs; negative after timeoutMs.
  double WaitFor(int point, const std::string& code, double sinceMs, int timeoutMs) {
    auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (Steady::now() < until) {
      {
        std::lock_guard lock(mutex_);
        for (const auto& [codes, ms] : seen_) {
          if (ms >= sinceMs && codes.substr(static_cast<size_t>(3 * (point - 1)), 2) == code)
            return ms;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::string profile_;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, double>> seen_;
};

double P99(std::vector<double> ms) {
  if (ms.empty()) return -1;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() * 99 / 100];
}

// The time from each key of an alarm cycle to the changed code in a real browser's DOM; its p99.
double TimeKeyToPage() {
  OutboxHub hub;
  std::string error;
  std::unique_ptr<web::WebServer> server =
      web::WebServer::Open(web::ServerOptions{}, hub.Attach(), error);
  if (!server) {
    std::fprintf(stderr, "web: %s\n", error.c_str());
    std::exit(1);
  }
  RealPanel panel(false, &hub);
  panel.PreparePanel(true);
  server->Start(&panel.reporting->Keys());
  panel.ctx->outbox->OnRunStart("DEMO");
  panel.ctx->outbox->OnPanelReady();
  Latencies toPage, toScreen;
  std::thread driver([&] {
    TracedBrowser browser(server->Port());
    if (browser.WaitFor(1, "NO", 0, 30000) < 0) {
      std::printf("key to the page's DOM: the browser never showed the page\n");
      panel.pty.Send("q");
      return;
    }
    for (int round = 0; round < kPageRounds; ++round) {
      for (int point = 1; point <= kPointCount; ++point) {
        std::string digit(1, static_cast<char>('0' + point));
        for (auto [press, shows] :
             {std::pair{digit, "AL"}, {"a", "AA"}, {digit, "RN"}, {"r", "NO"}}) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          bool done = false;
          for (int attempt = 0; attempt < 10 && !done; ++attempt) {
            size_t mark = panel.pty.Mark();
            auto start = Steady::now();
            double startMs = EpochMs();
            panel.pty.Send(press);
            if (!panel.pty.WaitFor(shows, mark, 300)) continue;
            toScreen.ms.push_back(MsSince(start));
            double shown = browser.WaitFor(point, shows, startMs, 2000);
            if (shown < 0) {
              ++toPage.missed;
            } else {
              toPage.ms.push_back(shown - startMs);
            }
            done = true;
          }
          if (!done) ++toPage.missed;
        }
      }
    }
    panel.pty.Send("q");
  });
  RunDemoScan(*panel.ctx);
  driver.join();
  toScreen.Print("headless Chromium: key to code on the terminal", 20);
  toPage.Print("headless Chromium: key to code in the page's DOM", 20);
  if (!toPage.ms.empty()) {
    std::sort(toPage.ms.begin(), toPage.ms.end());
    std::printf("  key to the page's DOM: p50 %.2f ms, p99 %.2f ms (goal p99 under 20 ms: %s)\n",
                toPage.ms[toPage.ms.size() / 2], toPage.ms[toPage.ms.size() * 99 / 100],
                toPage.ms[toPage.ms.size() * 99 / 100] < 20 ? "met" : "MISSED");
  }
  panel.ctx->outbox->OnRunEnd(0);
  server.reset();
  panel.terminal.Restore();
  return P99(toPage.ms);
}

// The same alarm cycles as documents written to the floor: the time from each to the changed
// code in headless Chromium on the floor's own page; its p99.
double TimeFloorToPage() {
  Floor floor;
  Documents documents;
  documents.Screen(0);  // the mirror's documents carry the screen too
  floor.Send(documents.Text());
  Latencies toPage;
  TracedBrowser browser(floor.Port());
  if (browser.WaitFor(1, "NO", 0, 30000) < 0) {
    std::printf("the floor's page: the browser never showed it\n");
    return -1;
  }
  for (int round = 0; round < kPageRounds; ++round) {
    for (int point = 1; point <= kPointCount; ++point) {
      for (auto [to, shows] : {std::pair{PanelState::Alarm, "AL"},
                               {PanelState::Acknowledged, "AA"},
                               {PanelState::Returned, "RN"},
                               {PanelState::Normal, "NO"}}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        documents.Point(point, to);
        std::string text = documents.Text();
        double startMs = EpochMs();
        floor.Send(text);
        double shown = browser.WaitFor(point, shows, startMs, 2000);
        if (shown < 0) {
          ++toPage.missed;
        } else {
          toPage.ms.push_back(shown - startMs);
        }
      }
    }
  }
  toPage.Print("headless Chromium, the floor's own page: change to code in the DOM", 20);
  return P99(toPage.ms);
}

// The mirror alone (no panel) and the floor, each with the same pages waiting and the same
// documents: kWindowSeconds measured, a change every kChangeEverySeconds.
constexpr double kWindowSeconds = 20;
constexpr double kChangeEverySeconds = 2.5;

struct HeldFigures {
  double cpuPercent = 0;
  HeldPages::Summary pages;
};

template <typename Post, typename Cpu>
HeldFigures HoldPages(int port, int pages, Post post, Cpu cpu) {
  HeldPages clients(port, pages);
  // Every page is in place and held once before the window opens.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kHoldMs));
  double cpuStart = cpu();
  auto start = Steady::now();
  int changes = 0;
  for (; changes < static_cast<int>(kWindowSeconds / kChangeEverySeconds); ++changes) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kChangeEverySeconds / 2));
    post(changes);
    std::this_thread::sleep_for(std::chrono::duration<double>(kChangeEverySeconds / 2));
  }
  HeldFigures figures;
  figures.cpuPercent = 100 * (cpu() - cpuStart) / (MsSince(start) / 1000);
  figures.pages = clients.Stop();
  return figures;
}

// Whether each page was answered once per change (and its first document) or per hold, and
// none refused.
bool AnsweredRight(const HeldPages::Summary& pages, int changes) {
  return pages.leastFresh == changes + 1 && pages.mostFresh == changes + 1 && pages.early == 0 &&
         pages.refused == 0 && pages.failed == 0;
}

void PrintHeld(const char* who, int pages, const HeldFigures& figures) {
  const auto& p = figures.pages;
  std::printf(
      "  %s: %.3f %% of one core; %ld answers, fresh documents per page %ld to %ld, %ld holds "
      "ended early, %ld refused, %ld failed\n",
      who, figures.cpuPercent, p.answers, p.leastFresh, p.mostFresh, p.early, p.refused, p.failed);
  (void)pages;
}

void CompareHeldPages(int pages) {
  const int changes = static_cast<int>(kWindowSeconds / kChangeEverySeconds);
  std::printf("%d waiting pages, the mirror beside the floor (%d changes in %.0f s):\n", pages,
              changes, kWindowSeconds);
  HeldFigures mirror;
  {
    OutboxHub hub;
    Documents documents;
    std::string error;
    auto server = web::WebServer::Open(web::ServerOptions{}, hub.Attach(), error);
    if (!server) {
      std::fprintf(stderr, "web: %s\n", error.c_str());
      std::exit(1);
    }
    server->Start(nullptr);
    // The pages begin with the screen's document, as the floor's do.
    const std::string first =
        http::Exchange(server->Port(), http::Request("GET", "/state")).Header("etag");
    hub.Post(documents.Screen(0));
    while (http::Exchange(server->Port(), http::Request("GET", "/state")).Header("etag") == first)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mirror = HoldPages(
        server->Port(), pages, [&](int n) { hub.Post(documents.Screen(n + 1)); },
        ProcessCpuSeconds);
  }
  HeldFigures floor;
  {
    Floor server;
    Documents documents;
    documents.Screen(0);
    server.Send(documents.Text());
    floor = HoldPages(
        server.Port(), pages,
        [&](int n) {
          documents.Screen(n + 1);
          server.Send(documents.Text());
        },
        [&] { return server.CpuSeconds(); });
  }
  PrintHeld("the mirror", pages, mirror);
  PrintHeld("the floor", pages, floor);
  bool within = mirror.cpuPercent <= 2 * floor.cpuPercent;
  std::printf(
      "  the mirror takes %.2f times the floor's processor (goal within 2x: %s); every page "
      "answered once per change or per hold, none refused: %s\n",
      floor.cpuPercent > 0 ? mirror.cpuPercent / floor.cpuPercent : 0.0, within ? "met" : "MISSED",
      AnsweredRight(mirror.pages, changes) ? "met" : "MISSED");
}

// pages < 0: no server at all. wait: the pages wait for each document, else they poll.
Figures RunOnce(int pages, bool flood, const std::string& label, bool wait = true) {
  OutboxHub hub;
  std::unique_ptr<web::WebServer> server;
  if (pages >= 0) {
    std::string error;
    server = web::WebServer::Open(web::ServerOptions{}, hub.Attach(), error);
    if (!server) {
      std::fprintf(stderr, "web: %s\n", error.c_str());
      std::exit(1);
    }
  }
  RealPanel panel(false, server ? &hub : nullptr);
  panel.PreparePanel(true);
  if (server) {
    server->Start(&panel.reporting->Keys());
    panel.ctx->outbox->OnRunStart("DEMO");
  }
  pid_t clients = pages > 0 || flood ? StartClients(server->Port(), pages, flood, wait) : -1;
  Figures figures;
  std::thread driver([&] { figures = Drive(panel, label); });
  RunDemoScan(*panel.ctx);
  driver.join();
  if (clients > 0) {
    kill(clients, SIGTERM);
    waitpid(clients, nullptr, 0);
  }
  if (server) panel.ctx->outbox->OnRunEnd(0);
  server.reset();
  panel.terminal.Restore();
  return figures;
}

void RunPanelFigures() {
  Figures none = RunOnce(-1, false, "no server");
  Figures idle = RunOnce(0, false, "server, no page");
  for (int pages : {1, 20}) {
    Figures open = RunOnce(pages, false,
                           "server, " + std::to_string(pages) + (pages == 1 ? " page" : " pages"));
    double perPage = (open.processIdle - none.processIdle) / pages;
    std::printf(
        "  %.3f %% of one core per page over no server (goal 0.1 %%: %s); %.3f %% over "
        "the idle server\n",
        perPage, perPage <= 0.1 ? "met" : "MISSED", (open.processIdle - idle.processIdle) / pages);
  }
  Figures polling = RunOnce(100, false, "server, 100 pages polling twice a second", false);
  Figures waiting = RunOnce(100, false, "server, 100 pages waiting for each document");
  std::printf(
      "  100 waiting pages cost %.2f %% of one core, %.2f times 100 polling pages (goal: no "
      "more: %s)\n",
      waiting.processIdle, waiting.processIdle / polling.processIdle,
      waiting.processIdle <= polling.processIdle ? "met" : "MISSED");
  RunOnce(0, true, "server, flood of requests");
}

}  // namespace
}  // namespace zuduzer::bench

int main(int argc, char** argv) {
  using namespace zuduzer::bench;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 5 && std::string(argv[1]) == "--clients") {
    std::string mode = argv[4];
    if (mode == "held") return RunHeldPages(std::atoi(argv[2]), std::atoi(argv[3]));
    return RunClients(std::atoi(argv[2]), std::atoi(argv[3]), mode == "flood", mode == "wait");
  }
  // --beside-floor: only the figures beside the floor.
  const bool besideFloorOnly = argc == 2 && std::string(argv[1]) == "--beside-floor";
  if (!besideFloorOnly) RunPanelFigures();
  for (int pages : {100, 400}) CompareHeldPages(pages);
  double mirrorP99 = TimeKeyToPage();
  double floorP99 = TimeFloorToPage();
  if (mirrorP99 > 0 && floorP99 > 0) {
    std::printf(
        "  key to the changed code: the mirror's p99 %.2f ms, %.2f times the floor's own page's "
        "%.2f ms (goal within 2x: %s)\n",
        mirrorP99, mirrorP99 / floorP99, floorP99, mirrorP99 <= 2 * floorP99 ? "met" : "MISSED");
  }
  return 0;
}
