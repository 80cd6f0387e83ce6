// The web mirror of the real binary in DEMO mode, loaded in headless Chromium and compared with
// the terminal as the terminal emulator reads it; the token's guard on the commands; the page's
// notice when its updates stop.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"
#include "http/http_client.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/web/web_document.hpp"
#include "remote/web/web_page.hpp"
#include "remote/web/web_server.hpp"

namespace zuduzer::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kLightColumn = 10, kCodeColumn = 16, kPoint3Row = 12, kClockRow = 21;
constexpr const char* kToken = "e2e-token-0123456789";

std::string ChromiumBinary() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// Headless Chromium on url with a fresh profile; what it writes to standard output.
std::string Chromium(const fs::path& work, const std::string& url, const std::string& extra) {
  static int runs = 0;
  fs::path profile = work / ("chromium-" + std::to_string(++runs));
  std::string command = "timeout 120 " + ChromiumBinary() +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        profile.string() + (geteuid() == 0 ? " --no-sandbox " : " ") + extra +
                        " '" + url + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
  }
  return out;
}

// The port that the program's log names, once it does.
int WebPort(TerminalSession& term, const fs::path& stateHome) {
  int port = 0;
  std::regex served(R"(served at http://127\.0\.0\.1:(\d+)/)");
  term.WaitFor(
      [&] {
        std::ifstream log(stateHome / "zuduzer" / "zuduzer.log");
        std::stringstream text;
        text << log.rdbuf();
        std::smatch match;
        std::string all = text.str();
        if (std::regex_search(all, match, served)) port = std::stoi(match[1]);
        return port != 0;
      },
      kGenerousMs);
  return port;
}

struct PageCell {
  std::string glyph;  // UTF-8
  std::string classes;
};
using PageScreen = std::vector<std::vector<PageCell>>;

std::string Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&nbsp;", "\xc2\xa0"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (auto [entity, text_] : kEntities) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string_view(entity).size(), text_);
    }
  }
  return text;
}

// The screen's rows as the page's DOM holds them, cell by cell with the classes of its span.
PageScreen ScreenOfPage(const std::string& dom) {
  PageScreen screen;
  size_t start = dom.find("<pre id=\"screen\"");
  size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return screen;
  std::string pre = dom.substr(start, end - start);
  std::regex row("<div class=\"row\">(.*?)</div>");
  std::regex span("<span class=\"([^\"]*)\">([^<]*)</span>");
  for (auto r = std::sregex_iterator(pre.begin(), pre.end(), row); r != std::sregex_iterator();
       ++r) {
    std::vector<PageCell> cells;
    std::string inner = (*r)[1];
    for (auto s = std::sregex_iterator(inner.begin(), inner.end(), span);
         s != std::sregex_iterator(); ++s) {
      std::string text = Unescape((*s)[2]);
      for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
          ++len;
        cells.push_back({text.substr(i, len), (*s)[1]});
        i += len;
      }
    }
    screen.push_back(cells);
  }
  return screen;
}

bool HasClass(const PageCell& cell, const std::string& name) {
  std::string padded = " " + cell.classes + " ";
  return padded.find(" " + name + " ") != std::string::npos;
}

// The terminal's palette index for a page's text colour class, as the terminal front end sends
// that colour; -1 when the cell names none.
int PaletteIndexOfPage(const PageCell& cell) {
  for (size_t pc = 0; pc < web::kDosColours.size(); ++pc) {
    if (HasClass(cell, "fg-" + std::string(web::kDosColours[pc].name))) {
      int sgr = AnsiForeground(static_cast<int>(pc));
      return sgr >= 90 ? sgr - 90 + 8 : sgr - 30;
    }
  }
  return -1;
}

// Differences between the page's screen and the terminal's, in glyphs and text colours: a
// blinking cell may be in its hidden phase on the terminal, and the clock line's digits tick
// between the two reads.
std::string Differences(const PageScreen& page, const TerminalSession& term) {
  if (page.size() != 25) return "the page has " + std::to_string(page.size()) + " rows";
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    const auto& cells = page[static_cast<size_t>(row - 1)];
    if (cells.size() != 80) {
      out += "row " + std::to_string(row) + " has " + std::to_string(cells.size()) + " cells\n";
      continue;
    }
    std::string pageRow;
    bool differs = false;
    for (int column = 1; column <= 80; ++column) {
      const PageCell& cell = cells[static_cast<size_t>(column - 1)];
      std::string shown = term.Text(column, row, 1);
      pageRow += cell.glyph;
      bool digits = row == kClockRow && std::isdigit(static_cast<unsigned char>(shown[0])) &&
                    std::isdigit(static_cast<unsigned char>(cell.glyph[0]));
      bool hidden = HasClass(cell, "blink") && shown == " ";
      bool colour = hidden || PaletteIndexOfPage(cell) == term.Cell(column, row).fg;
      differs = differs || (shown != cell.glyph && !digits && !hidden) || !colour;
    }
    if (differs) {
      out += "row " + std::to_string(row) + ":\n  page     " + pageRow + "\n  terminal " +
             term.Text(1, row, 80) + "\n";
    }
  }
  return out;
}

void RaisePoint3(TerminalSession& term) {
  ASSERT_TRUE(PressUntil(term, "3", [&] { return Shows(term, kCodeColumn, kPoint3Row, "AL"); }));
}

TEST(WebE2E, ThePageShowsTheTerminalsScreenWithTheAlarmBlinkingRed) {
  if (ChromiumBinary().empty()) GTEST_SKIP() << "chromium is not installed";
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "--web=127.0.0.1:0", "DEMO"}, dir.Path(), 80, 25,
                       ZUDUZER_BINARY, {{"XDG_STATE_HOME", (dir.Path() / "state").string()}});
  int port = WebPort(term, dir.Path() / "state");
  ASSERT_NE(port, 0) << "no address in the log";
  ASSERT_TRUE(StartDemoWithoutFiles(term));
  RaisePoint3(term);
  // Polling: a request that the server holds would stop the browser's virtual time.
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/#poll";

  std::string differences = "never compared";
  PageScreen page;
  // A change of the panel between the two reads (a message, the alarm's pass) gets another try.
  for (int attempt = 0; attempt < 3 && !differences.empty(); ++attempt) {
    page = ScreenOfPage(Chromium(dir.Path(), url, "--virtual-time-budget=2000 --dump-dom"));
    term.WaitFor([] { return false; }, 200);  // the terminal catches up with the output
    differences = Differences(page, term);
  }
  EXPECT_EQ(differences, "");
  ASSERT_EQ(page.size(), 25u);
  ASSERT_EQ(page[kPoint3Row - 1].size(), 80u);
  const PageCell& light = page[kPoint3Row - 1][kLightColumn - 1];
  EXPECT_EQ(light.glyph, "█");
  EXPECT_TRUE(HasClass(light, "fg-red") && HasClass(light, "blink")) << light.classes;

  // For a person to look at.
  fs::path shot = fs::path(ZUDUZER_BINARY).parent_path() / "web_panel.png";
  Chromium(dir.Path(), url,
           "--window-size=1280,800 --virtual-time-budget=2000 --screenshot=" + shot.string());
  EXPECT_TRUE(fs::exists(shot));
}

TEST(WebE2E, AcknowledgeFromTheBrowserNeedsTheToken) {
  fake::TempDir dir;
  TerminalSession term(
      {"--audio=none", "--web=127.0.0.1:0", "DEMO"}, dir.Path(), 80, 25, ZUDUZER_BINARY,
      {{"XDG_STATE_HOME", (dir.Path() / "state").string()}, {"ZUDUZER_WEB_TOKEN", kToken}});
  int port = WebPort(term, dir.Path() / "state");
  ASSERT_NE(port, 0) << "no address in the log";
  ASSERT_TRUE(StartDemoWithoutFiles(term));
  RaisePoint3(term);

  EXPECT_EQ(http::Exchange(port, http::Request("POST", "/command/acknowledge")).status, 401);
  bool stays = !term.WaitFor([&] { return !Shows(term, kCodeColumn, kPoint3Row, "AL"); }, 1500);
  EXPECT_TRUE(stays) << "a refused command changed the panel";

  if (!ChromiumBinary().empty()) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/#poll&token=" + kToken;
    std::string dom = Chromium(dir.Path(), url, "--virtual-time-budget=2000 --dump-dom");
    EXPECT_NE(dom.find("<div id=\"commands\">"), std::string::npos) << "no buttons with the token";
    EXPECT_EQ(ScreenOfPage(dom).size(), 25u) << "the state document was not read with the token";
  }

  std::string bearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
  http::Response answer =
      http::Exchange(port, http::Request("POST", "/command/acknowledge", bearer));
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("\"result\":\"taken\""), std::string::npos) << answer.body;
  EXPECT_TRUE(term.WaitForText(kCodeColumn, kPoint3Row, "AA", kGenerousMs));
}

// Serves the page, and drops every other request unanswered, as a panel that has gone would;
// or, hanging, keeps it open without an answer, as a stopped panel, a frozen machine or a lost
// network do.
class PageOnlyServer {
 public:
  explicit PageOnlyServer(bool hang = false) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd_, 16);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, hang] {
      std::string page = web::PageHtml();
      for (;;) {
        int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char request[4096];
        ssize_t n = recv(client, request, sizeof request, 0);
        if (n > 5 && std::string_view(request, 6) == "GET / " && hang) {
          // A page that never ends loading: the browser's --timeout then ends the run in real
          // time, which a request that never settles would otherwise stop.
          std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + page;
          send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
          held_.push_back(client);
          continue;
        }
        if (n > 5 && std::string_view(request, 6) == "GET / ") {
          std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
          send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        } else if (hang) {
          held_.push_back(client);
          continue;
        }
        close(client);
      }
    });
  }
  ~PageOnlyServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (int client : held_) close(client);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> held_;  // the server thread's until it ends
  std::thread thread_;
};

// What the page's status line says.
std::string StatusOfPage(const std::string& dom) {
  std::smatch status;
  std::regex line("<div id=\"status\"[^>]*>([^<]*)</div>");
  return std::regex_search(dom, status, line) ? status[1].str() : "no status line";
}

TEST(WebE2E, ThePageSaysSoWhenUpdatesStopOrHang) {
  if (ChromiumBinary().empty()) GTEST_SKIP() << "chromium is not installed";
  for (bool hang : {false, true}) {
    SCOPED_TRACE(hang ? "hung" : "closed");
    fake::TempDir dir;
    PageOnlyServer server(hang);
    // A request that never settles holds virtual time still: the hung run goes in real time.
    std::string run = hang ? "--timeout=" + std::to_string(web::kStaleMs + 2500)
                           : "--virtual-time-budget=" + std::to_string(web::kStaleMs + 3000);
    std::string dom = Chromium(
        dir.Path(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/", run + " --dump-dom");
    EXPECT_TRUE(StatusOfPage(dom).starts_with("Not updating: no answer from the panel for "))
        << StatusOfPage(dom);
  }
}

// The mirror in this process, fed as the panel would feed it: a run in its scan loop.
struct ScanningMirror {
  explicit ScanningMirror(const std::string& token) {
    web::ServerOptions options;
    options.token = token;
    options.name = "zuduzer cupboard";
    std::string error;
    server = web::WebServer::Open(options, hub.Attach(), error);
    EXPECT_TRUE(server) << error;
    server->Start(&inbox);
    PanelReady ready;
    ready.legends[2] = "GARAGE            ";
    hub.Post(std::make_shared<const Report>(Report{0, RunStarted{"DEMO", {}}}));
    hub.Post(std::make_shared<const Report>(Report{0, ready}));
  }
  std::string Url(const std::string& token) const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + "/#poll&token=" + token;
  }
  OutboxHub hub;
  KeyInbox inbox;
  std::unique_ptr<web::WebServer> server;
};

// A refusal keeps its own message however long the page stays open; with the right token the
// legends show before any point has changed, and the title names the panel.
TEST(WebE2E, AWrongTokenStaysSaidAndTheLegendsShowFromTheStart) {
  if (ChromiumBinary().empty()) GTEST_SKIP() << "chromium is not installed";
  fake::TempDir dir;
  ScanningMirror mirror(kToken);
  std::string wrong = Chromium(dir.Path(), mirror.Url("not-the-token-0123456789"),
                               "--virtual-time-budget=11000 --dump-dom");
  EXPECT_EQ(StatusOfPage(wrong), "The token in this page's address is not accepted.");

  std::string page =
      Chromium(dir.Path(), mirror.Url(kToken), "--virtual-time-budget=2000 --dump-dom");
  std::smatch row;
  ASSERT_TRUE(std::regex_search(page, row, std::regex("<tr id=\"point-3\">(.*?)</tr>"))) << page;
  EXPECT_NE(row[1].str().find("GARAGE"), std::string::npos) << row[1];
  EXPECT_NE(page.find("<title>zuduzer cupboard</title>"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"commands\">"), std::string::npos) << "buttons in the scan loop";
}

// The panel's own faults, told where someone looks: a banner while the recorder cannot write,
// and one while inputs read open, each gone once the fault is.
TEST(WebE2E, ARecorderThatCannotWriteAndAnOpenInputShowBanners) {
  if (ChromiumBinary().empty()) GTEST_SKIP() << "chromium is not installed";
  fake::TempDir dir;
  ScanningMirror mirror(kToken);
  auto banners = [&] {
    std::string dom =
        Chromium(dir.Path(), mirror.Url(kToken), "--virtual-time-budget=2000 --dump-dom");
    std::smatch problems;
    std::regex block("<div id=\"problems\"[^>]*>(.*?)</div>\\s*<div id=\"commands\"");
    return std::regex_search(dom, problems, block) ? problems[1].str() : "no problems block";
  };
  const std::string cause = "EVENT.DAT in /var/lib/zuduzer: access denied";
  mirror.hub.Post(std::make_shared<const Report>(
      Report{0, PanelProblem{RecorderPart::EventFile, true, cause, 2}}));
  EXPECT_NE(banners().find("The event file cannot be written: " + cause + "."), std::string::npos);
  mirror.hub.Post(std::make_shared<const Report>(
      Report{0, PanelProblem{RecorderPart::EventFile, false, "", 2}}));
  EXPECT_EQ(banners(), "");

  TroubleChanged open{4, InputTrouble::InputOpen, {}};
  open.all[2] = open.all[3] = InputTrouble::InputOpen;
  mirror.hub.Post(std::make_shared<const Report>(Report{0, open}));
  EXPECT_NE(banners().find("Input open: points 3, 4 cannot alarm"), std::string::npos);
  mirror.hub.Post(
      std::make_shared<const Report>(Report{0, TroubleChanged{4, InputTrouble::None, {}}}));
  EXPECT_EQ(banners(), "");
}

}  // namespace
}  // namespace zuduzer::e2e
