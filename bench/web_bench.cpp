// The web mirror's cost to the panel: DEMO on the real platform with no server, then with the
// mirror and 0, 1 and 20 open pages (simulated: clients in another process that poll the state
// document at the page's rate, as a browser does), then during a flood of requests. For each:
// the processor use of this process (the panel, its terminal and the mirror; not the clients)
// with every point at rest, and the time from each key of an alarm cycle to its code on the
// terminal.
#include <signal.h>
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
#include "remote/web/web_page.hpp"
#include "remote/web/web_server.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 2;
constexpr int kFloodConnections = 4;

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

// The time from each key of an alarm cycle to the changed code in a real browser's DOM.
void TimeKeyToPage() {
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
  server->Start(panel.reporting->Keys());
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
    for (int round = 0; round < 3; ++round) {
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

}  // namespace
}  // namespace zuduzer::bench

int main(int argc, char** argv) {
  using namespace zuduzer::bench;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 5 && std::string(argv[1]) == "--clients") {
    std::string mode = argv[4];
    return RunClients(std::atoi(argv[2]), std::atoi(argv[3]), mode == "flood", mode == "wait");
  }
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
  TimeKeyToPage();
  return 0;
}
