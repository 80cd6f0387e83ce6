// The web mirror's cost to the panel: DEMO on the real platform with no server, then with the
// mirror and 0, 1 and 20 open pages (simulated: clients in another process that poll the state
// document at the page's rate, as a browser does), then during a flood of requests. For each:
// the processor use of this process (the panel, its terminal and the mirror; not the clients)
// with every point at rest, and the time from each key of an alarm cycle to its code on the
// terminal.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// The clients' process: pages that poll as the page does (on one kept connection each, with the
// last ETag), or a flood of plain requests as fast as the server answers.
int RunClients(int port, int pages, bool flood) {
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
        if (connection->Send(http::Request("GET", "/state", headers, true))) {
          answer = connection->Read();
        }
        if (answer.status == 200 || answer.status == 304) {
          ++answered;
          if (answer.status == 200) etag = answer.Header("etag");
        } else {
          ++failed;
          connection = std::make_unique<http::Connection>(port);
        }
        if (!flood) std::this_thread::sleep_for(std::chrono::milliseconds(web::kPollMs));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::printf("  clients: %ld answers, %ld failures\n", answered.load(), failed.load());
  return 0;
}

pid_t StartClients(int port, int pages, bool flood) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string portText = std::to_string(port), pagesText = std::to_string(pages);
    execl("/proc/self/exe", "web_bench", "--clients", portText.c_str(), pagesText.c_str(),
          flood ? "flood" : "pages", static_cast<char*>(nullptr));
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

// pages < 0: no server at all.
Figures RunOnce(int pages, bool flood, const std::string& label) {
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
  pid_t clients = pages > 0 || flood ? StartClients(server->Port(), pages, flood) : -1;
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
    return RunClients(std::atoi(argv[2]), std::atoi(argv[3]), std::string(argv[4]) == "flood");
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
  RunOnce(0, true, "server, flood of requests");
  return 0;
}
