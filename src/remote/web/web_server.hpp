// The web mirror: an HTTP server on threads of its own that shows the panel to browsers. One
// thread takes the outbox's reports and builds the state document once per change (at most one
// every kRebuildMs); the server's thread answers every request from the last document, so that
// open pages cost the panel nothing and each other little. Both threads run at a lower priority
// than the panel. Keys reach the panel only as acknowledge and reset, only with the token.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "outbox/key_inbox.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/remote_consumer.hpp"
#include "remote/web/web_document.hpp"
#include "remote/web/web_request.hpp"
#include "remote/web/web_settings.hpp"

struct MHD_Daemon;
struct MHD_Connection;
struct MHD_Response;

namespace zuduzer::web {

struct ServerOptions {
  ListenAddress address;
  std::string token;      // empty: read-only
  std::string name;       // the panel's name in the page's title
  std::string publicUrl;  // the page's address for others; empty: the listening one
  // A connection that sends nothing for this long is closed.
  unsigned idleTimeoutSeconds = 5;
  // A request line and headers not complete this long after the connection opened or its
  // last answer went are closed, however slowly they trickle in.
  unsigned headTimeoutMs = 5000;
  // A command waits this long for the panel before the server asks the inbox whether it
  // expired (the inbox's own life; shorter only in tests).
  unsigned commandLookMs = KeyInbox::kCommandLifeUs / 1000;
};

class WebServer : public RemoteConsumer {
 public:
  static constexpr int kRebuildMs = 10;
  // A page that asks with ?wait and the document it has waits this long at most for a new one.
  static constexpr int kHoldMs = 1000;
  // Pages waiting at a time, in all and from one address: room for a wall of screens on one
  // machine; a page beyond them is answered 429 and says so.
  static constexpr size_t kWaitingLimit = 400;
  static constexpr size_t kWaitingPerAddress = 128;

  // Listens at once; null with error set when it cannot.
  static std::unique_ptr<WebServer> Open(const ServerOptions& options, OutboxQueue& queue,
                                         std::string& error);
  ~WebServer() override;
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  bool TakesKeys() const override { return !rules_.token.empty(); }
  void Start(KeyInjector* keys) override;
  void Stop() override;
  int Port() const { return port_; }
  // The public address when one is set, else the listening one (on every address: by the
  // machine's name).
  std::string PageUrl() const override { return pageUrl_; }
  // Pages held at this moment (for tests).
  size_t PagesWaiting();

 private:
  struct Snapshot {
    uint64_t version = 0;
    std::string body;
    std::string etag;
    uint64_t blinkEpochUs = 0;
  };

  WebServer(const ServerOptions& options, OutboxQueue& queue);
  void Consume();
  // The deadline for request heads, kept on the server thread's notes and enforced by the
  // consumer thread, which shuts the late sockets down (the server thread then closes them).
  void WaitForHead(MHD_Connection* connection);
  void HeadDone(MHD_Connection* connection);
  int CloseLateHeads();  // the time to the next deadline in ms, -1 for none
  // True when the document changed and a new one was published.
  bool Publish();
  std::shared_ptr<const Snapshot> Current();
  struct Request;
  // A suspended connection: a page waiting for a new document, or a command for its result.
  struct Waiting {
    MHD_Connection* connection;
    Request* request;
    int fd = -1;
    uint64_t untilUs = 0;  // a page: the end of its hold; a command: when the inbox is asked
    uint64_t version = 0;  // a page: the document it has
  };
  // The server thread's answer to one request; request is the request's own state.
  bool Answer(MHD_Connection* connection, const char* url, const char* method, Request& request);
  bool AnswerState(MHD_Connection* connection, Request& request);
  bool AnswerCommand(MHD_Connection* connection, Route route, Request& request);
  // The consumer thread's: a command's result, waiting pages answered.
  void Finish(uint64_t ticket, CommandOutcome outcome, const std::string& reason);
  // Answers the pages whose document is old or whose hold has ended (all: every page), and
  // those whose client has gone; the time to the next hold's end in ms, -1 for none.
  int ResumePages(bool all);
  void WatchClosing(MHD_Connection* connection);
  void ReleaseClosedPages();
  void Resume(std::vector<Waiting>& pages);
  // Asks the inbox for the commands that outlived their life; the time to the next look.
  int ExpireCommands();
  friend struct ServerCallbacks;

  AccessRules rules_;
  OutboxQueue& queue_;
  MirrorState state_;  // the consumer thread's alone
  uint64_t version_ = 0;
  std::string page_;
  MHD_Response* pageResponse_ = nullptr;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  std::string pageUrl_;

  std::mutex snapshotMutex_;
  std::shared_ptr<const Snapshot> snapshot_;
  // Suspended connections: pages waiting for a new document, in the order they came (so of
  // their holds' ends and of their documents), with their count per client address; commands
  // waiting for their result.
  std::mutex waitMutex_;
  std::deque<Waiting> pages_;
  std::unordered_map<std::string, size_t> pagesFrom_;
  std::map<uint64_t, Waiting> commands_;
  uint64_t nextTicket_ = 0;  // under waitMutex_
  // The connections' sockets, watched for their clients closing them, so that a waiting page
  // that went away frees its place at once.
  int closedFd_ = -1;
  uint64_t commandLookUs_;
  std::string name_;
  std::atomic<KeyInjector*> keys_{nullptr};
  int stopFd_ = -1;
  uint64_t headTimeoutUs_;
  std::mutex headsMutex_;
  struct Head {
    int fd;
    uint64_t sinceUs;
  };
  std::unordered_map<MHD_Connection*, Head> heads_;
  // Rung when the consumer must look sooner than it planned: the first head awaited, the first
  // page waiting, a command.
  int headsFd_ = -1;
  std::thread consumer_;
};

// The mirror that the settings' address asks for (set by --web or web.address, which
// addressSource names in errors), with their token (already checked), or none without an
// address; error set when it cannot be made. Writes its address to the log, and a warning when
// it serves beyond this machine without a token.
std::unique_ptr<WebServer> MakeWebServer(const WebSettings& settings,
                                         const std::string& addressSource, OutboxHub& hub,
                                         std::string& error);

}  // namespace zuduzer::web
