// The mirror's real server on a loopback port, fed through a hub's queue as the program feeds
// it, asked by a raw HTTP client.
#include "remote/web/web_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/http_client.hpp"
#include "threaded.hpp"

namespace zuduzer::web {
namespace {

ZUDUZER_THREADED_SUITE(WebServer);

constexpr const char* kToken = "0123456789abcdefXYZ";

class RecordingKeys : public KeyInjector {
 public:
  bool Inject(const RemoteKey& key) override {
    std::lock_guard lock(mutex);
    chars.push_back(static_cast<char>(key.ch));
    waiting.push_back(key);
    return true;
  }
  // No panel takes them here: each command expires at the server's next look.
  void Expire(KeySource source, std::vector<RemoteKey>& expired) override {
    std::lock_guard lock(mutex);
    for (const RemoteKey& key : waiting) {
      if (key.source == source) expired.push_back(key);
    }
    waiting.clear();
  }
  std::mutex mutex;
  std::vector<RemoteKey> waiting;
  std::string chars;  // read only once the server has answered
};

struct Mirror {
  explicit Mirror(std::string token = "") {
    ServerOptions options;
    options.token = std::move(token);
    options.idleTimeoutSeconds = 1;
    options.commandLookMs = 50;
    std::string error;
    server = WebServer::Open(options, hub.Attach(), error);
    EXPECT_TRUE(server) << error;
    server->Start(&keys);
  }
  // A report through the hub, and the wait for the document it makes (read-only mirrors).
  void Post(ScreenChanged frame) {
    const std::string before = Ask("GET", "/state").Header("etag");
    hub.Post(std::make_shared<const Report>(Report{0, std::move(frame)}));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Ask("GET", "/state").Header("etag") == before &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(WebServer::kRebuildMs));
    }
  }
  http::Response Ask(std::string_view method, std::string_view path,
                     std::string_view headers = "") {
    return http::Exchange(server->Port(), http::Request(method, path, headers));
  }

  OutboxHub hub;
  RecordingKeys keys;
  std::unique_ptr<WebServer> server;
};

TEST(WebServer, ServesThePageAndEachNewDocumentOnce) {
  Mirror mirror;
  http::Response page = mirror.Ask("GET", "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<pre id=\"screen\""), std::string::npos);
  EXPECT_NE(page.Header("content-security-policy").find("default-src 'none'"), std::string::npos);

  ScreenChanged frame;
  frame.cells[0] = {'Z', 0x4F};
  mirror.Post(frame);
  http::Response state = mirror.Ask("GET", "/state");
  ASSERT_EQ(state.status, 200);
  EXPECT_NE(state.body.find("[\"fg-white bg-red\",\"Z\"]"), std::string::npos);
  EXPECT_NE(state.body.find("\"commands\":false"), std::string::npos);
  EXPECT_FALSE(state.Header("x-blink-phase-ms").empty());
  std::string etag = state.Header("etag");
  http::Response same = mirror.Ask("GET", "/state", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());

  frame.cells[0] = {'Y', 0x4F};
  mirror.Post(frame);
  http::Response changed = mirror.Ask("GET", "/state", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.Header("etag"), etag);
  EXPECT_NE(changed.body.find("\"Y\""), std::string::npos);
}

TEST(WebServer, CommandsOnlyWithTheTokenAndOnlyAcknowledgeAndReset) {
  Mirror readOnly;
  EXPECT_EQ(readOnly.Ask("POST", "/command/acknowledge").status, 403);
  EXPECT_EQ(readOnly.keys.chars, "");

  Mirror mirror(kToken);
  std::string bearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
  EXPECT_EQ(mirror.Ask("GET", "/state").status, 401);
  EXPECT_EQ(mirror.Ask("GET", "/state", bearer).status, 200);
  http::Response refused = mirror.Ask("POST", "/command/acknowledge");
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.Header("www-authenticate").rfind("Bearer", 0), 0u);
  EXPECT_EQ(
      mirror.Ask("POST", "/command/reset", "Authorization: Bearer 0123456789abcdefXYz\r\n").status,
      401);
  EXPECT_EQ(mirror.keys.chars, "") << "a refused command sends nothing";
  // The answer waits for the command's result.
  for (const char* command : {"acknowledge", "reset"}) {
    http::Response answer = mirror.Ask("POST", std::string("/command/") + command, bearer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(nlohmann::json::parse(answer.body),
              nlohmann::json::parse(
                  std::string(R"({"command":")") + command +
                  R"(","result":"expired","reason":"the panel did not take it within 10 s"})"));
  }
  EXPECT_EQ(mirror.Ask("POST", "/command/quit", bearer).status, 404);
  EXPECT_EQ(mirror.keys.chars, "AR");
}

// A page that has the current document and asks with ?wait is answered when the next one is
// built, or with "not modified" when none comes for a while.
TEST(WebServer, AWaitingPageGetsTheNextDocumentAtOnce) {
  Mirror mirror;
  ScreenChanged frame;
  frame.cells[0] = {'Z', 0x4F};
  mirror.Post(frame);
  std::string etag = mirror.Ask("GET", "/state").Header("etag");
  std::string inm = "If-None-Match: " + etag + "\r\n";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mirror.Ask("GET", "/state?wait", inm).status, 304) << "nothing new: the hold ends";
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(WebServer::kHoldMs * 9 / 10))
      << "the page was held";

  http::Response waited;
  std::thread page([&] { waited = mirror.Ask("GET", "/state?wait", inm); });
  // Asked before or after the new document is built, the page gets it.
  frame.cells[0] = {'Y', 0x4F};
  mirror.Post(frame);
  page.join();
  EXPECT_EQ(waited.status, 200);
  EXPECT_NE(waited.body.find("\"Y\""), std::string::npos);
}

// A page waiting on one kept connection, as the page does: each ask with ?wait and the last ETag.
struct WaitingPage {
  WaitingPage(int port, uint32_t from, std::string etag)
      : connection(port, from), inm("If-None-Match: " + std::move(etag) + "\r\n") {}
  bool Ask() {
    asked = std::chrono::steady_clock::now();
    return connection.Send(http::Request("GET", "/state?wait", inm, true));
  }
  // The answer's status, and whether it came no sooner than the hold's end.
  std::pair<int, bool> Answer() {
    http::Response answer = connection.Read(5000);
    return {answer.status, std::chrono::steady_clock::now() - asked >=
                               std::chrono::milliseconds(WebServer::kHoldMs * 9 / 10)};
  }
  http::Connection connection;
  std::string inm;
  std::chrono::steady_clock::time_point asked;
};

constexpr uint32_t kLoopback = 0x7F000001;

// Pages that ask again the moment they are answered, while others are answered: each is held
// its whole time, however many wait, and however their asks fall among the answers.
TEST(WebServer, EveryPageIsHeldItsWholeTimeWhileOthersAreAnswered) {
  Mirror mirror;
  std::string etag = mirror.Ask("GET", "/state").Header("etag");
  constexpr int kPages = 100;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::vector<std::string> faults;
  for (int i = 0; i < kPages; ++i) {
    threads.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(i * WebServer::kHoldMs / kPages));
      WaitingPage page(mirror.server->Port(), kLoopback, etag);
      for (int round = 0; round < 2; ++round) {
        auto [status, held] = page.Ask() ? page.Answer() : std::pair{0, false};
        if (status != 304 || !held) {
          std::lock_guard lock(mutex);
          faults.push_back("page " + std::to_string(i) + " round " + std::to_string(round) + ": " +
                           std::to_string(status) + (held ? "" : ", early"));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

// The limits are counted over the pages that wait: beyond them a page is refused at once, and
// pages that went away leave their places to new ones at once.
TEST(WebServer, PagesWithinTheLimitsAreHeldAndTheRestRefused) {
  Mirror mirror;
  std::string etag = mirror.Ask("GET", "/state").Header("etag");
  const int port = mirror.server->Port();
  auto open = [&](uint32_t from, size_t count) {
    std::vector<std::unique_ptr<WaitingPage>> pages;
    for (size_t i = 0; i < count; ++i) {
      pages.push_back(std::make_unique<WaitingPage>(port, from, etag));
      EXPECT_TRUE(pages.back()->Ask());
    }
    return pages;
  };
  auto statuses = [](std::vector<std::unique_ptr<WaitingPage>>& pages) {
    std::map<int, size_t> seen;
    for (auto& page : pages) ++seen[page->Answer().first];
    return seen;
  };
  const int held = 304, refused = 429;
  constexpr size_t kOver = 12;
  auto crowd = open(kLoopback, WebServer::kWaitingPerAddress + kOver);
  auto others = open(kLoopback + 1, 10);
  auto crowdSeen = statuses(crowd);
  EXPECT_EQ(crowdSeen[held], WebServer::kWaitingPerAddress);
  EXPECT_EQ(crowdSeen[refused], kOver);
  EXPECT_EQ(statuses(others)[held], 10u);

  // Fewer than half the connections one address may have, so that the closed ones and the new
  // ones fit whenever the server lets the closed ones go.
  constexpr size_t kFew = 80;
  auto first = open(kLoopback + 2, kFew);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mirror.server->PagesWaiting() < kFew && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto closed = std::chrono::steady_clock::now();
  first.clear();
  while (mirror.server->PagesWaiting() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - closed,
            std::chrono::milliseconds(WebServer::kHoldMs / 2))
      << "closed pages free their places before their holds end";
  auto next = open(kLoopback + 2, kFew);
  EXPECT_EQ(statuses(next)[held], kFew);
}

// The device's link on the broker: the public address when set, else where the mirror listens.
TEST(WebServer, PageUrlIsThePublicAddressWhenSet) {
  OutboxHub hub;
  std::string error;
  WebSettings settings;
  settings.address = "127.0.0.1:0";
  auto listening = MakeWebServer(settings, "web.address", hub, error);
  ASSERT_TRUE(listening) << error;
  EXPECT_EQ(listening->PageUrl(), "http://127.0.0.1:" + std::to_string(listening->Port()) + "/");
  settings.publicUrl = "https://panel.example.net/zuduzer/";
  auto linked = MakeWebServer(settings, "web.address", hub, error);
  ASSERT_TRUE(linked) << error;
  EXPECT_EQ(linked->PageUrl(), "https://panel.example.net/zuduzer/");
}

TEST(WebServer, RefusesOtherPathsLongRequestsAndSlowClientsQuickly) {
  Mirror mirror;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mirror.Ask("GET", "/etc/passwd").status, 404);
  EXPECT_EQ(mirror.Ask("DELETE", "/state").status, 405);
  EXPECT_EQ(mirror.Ask("GET", "/state?" + std::string(20000, 'a')).status, 414);
  EXPECT_EQ(mirror.Ask("GET", "/state", "X-Long: " + std::string(20000, 'a') + "\r\n").status, 431);
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "X-Many: a\r\n";
  EXPECT_EQ(mirror.Ask("GET", "/state", many).status, 431);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // A client that stops halfway holds nothing up, and is let go after the idle time.
  std::vector<std::unique_ptr<http::Connection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<http::Connection>(mirror.server->Port()));
    slow.back()->Send("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: ");
  }
  auto during = std::chrono::steady_clock::now();
  EXPECT_EQ(mirror.Ask("GET", "/state").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - during, std::chrono::milliseconds(500));
  for (auto& connection : slow) EXPECT_TRUE(connection->ClosedWithin(4000));
}

// Two lengths for one body leave its end to whoever reads it: refused whole, as one length
// given twice is not.
TEST(WebServer, ConflictingContentLengthsAreABadRequest) {
  Mirror mirror(kToken);
  std::string bearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
  auto post = [&](std::string_view lengths) {
    http::Connection connection(mirror.server->Port());
    connection.Send("POST /command/acknowledge HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer +
                    std::string(lengths) + "\r\nxxxxx");
    return connection.Read().status;
  };
  EXPECT_EQ(post("Content-Length: 0\r\nContent-Length: 5\r\n"), 400);
  EXPECT_EQ(post("Content-Length: 5, 0\r\n"), 400);
  EXPECT_EQ(post("Content-Length: 5\r\nContent-Length: 5\r\n"), 200);  // with its result
  EXPECT_EQ(mirror.keys.chars, "A");
}

// Heads that trickle in, a byte now and then, are closed at their deadline; and clients on a
// few addresses cannot take every connection.
TEST(WebServer, SlowHeadsAreClosedAndAFewAddressesLeaveRoomForOthers) {
  ServerOptions options;
  options.idleTimeoutSeconds = 2;
  options.headTimeoutMs = 1000;
  OutboxHub hub;
  RecordingKeys keys;
  std::string error;
  auto server = WebServer::Open(options, hub.Attach(), error);
  ASSERT_TRUE(server) << error;
  server->Start(&keys);

  std::vector<std::unique_ptr<http::Connection>> slow;
  for (uint32_t from = 2; from <= 6; ++from) {
    for (int i = 0; i < 60; ++i) {
      slow.push_back(std::make_unique<http::Connection>(server->Port(), 0x7F000000 + from));
      slow.back()->Send("GET /state HTTP/1.1\r\nX-Slow: ");
    }
  }
  EXPECT_EQ(http::Exchange(server->Port(), http::Request("GET", "/state")).status, 200);

  // Each sends a byte every half second, within the idle time: the head's deadline ends it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t open = slow.size();
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    open = 0;
    for (auto& connection : slow) {
      if (connection->Send("a") && !connection->ClosedWithin(1)) ++open;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(open, 0u);
}

}  // namespace
}  // namespace zuduzer::web
