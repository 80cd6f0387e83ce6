#include "remote/web/web_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "platform/log.hpp"
#include "platform/machine_name.hpp"
#include "platform/machine_time.hpp"
#include "remote/remote_commands.hpp"
#include "remote/web/microhttpd_calls.hpp"
#include "remote/web/web_page.hpp"
#include "text/text.hpp"

namespace zuduzer::web {
namespace {

// Connections at a time, and from one address: a browser opens a few, a misbehaving client
// cannot take them all.
constexpr unsigned kConnectionLimit = 512;
// Above kWaitingPerAddress: with 128 pages of one address suspended, 32 connections remain for its
// other requests. In the same way 512 leaves 112 beyond kWaitingLimit.
constexpr unsigned kConnectionsPerAddress = 160;
// A request's line and headers must fit in this (the rest is refused with 414 or 431).
constexpr size_t kConnectionMemory = size_t{16} * 1024;
// Above the panel's priority (nice 0) in the scheduler's eyes.
constexpr int kNice = 10;

// The calling thread yields to the panel when both want the processor.
void LowerThisThreadsPriority() {
  // Access comes through here on every call, so the flag keeps it to one system call per thread.
  // On Linux a thread id given to setpriority changes that thread alone.
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  (void)!setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
}

void AddCommonHeaders(MHD_Response* response) {
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
}

// The text is copied, so a temporary will do. False makes Access return MHD_NO, on which the
// library closes the connection.
bool QueueText(MHD_Connection* connection, unsigned status, const std::string& text,
               const char* allow = nullptr, bool close = false) {
  MHD_Response* response = MHD_create_response_from_buffer(
      text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return false;
  AddCommonHeaders(response);
  MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  if (allow != nullptr) MHD_add_response_header(response, "Allow", allow);
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  // HTTP wants a 401 to name the scheme that would be accepted.
  if (status == MHD_HTTP_UNAUTHORIZED) {
    MHD_add_response_header(response, "WWW-Authenticate", "Bearer realm=\"zuduzer\"");
  }
  bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
  // Drops only this function's reference; a queued response keeps its own until it is sent.
  MHD_destroy_response(response);
  return queued;
}

std::string StatusText(int status) {
  switch (status) {
    case 400:
      return "bad request\n";
    case 401:
      return "a token is needed: Authorization: Bearer TOKEN\n";
    case 403:
      return "refused\n";
    case 405:
      return "method not allowed\n";
    case 503:
      return "the panel is not running yet\n";
    case 429:
      return "too many pages are waiting on this panel\n";
    default:
      return "not found\n";
  }
}

// A client's address as its bytes, to count its waiting pages (read once per page).
std::string AddressKey(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    const auto& bytes = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    return {reinterpret_cast<const char*>(&bytes), sizeof bytes};
  }
  if (address->sa_family == AF_INET6) {
    const auto& bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return {reinterpret_cast<const char*>(&bytes), sizeof bytes};
  }
  return {};
}

int ConnectionFd(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info != nullptr ? info->connect_fd : -1;
}

// Whether two documents differ in their version alone (the key "version" occurs once: a quote
// in a text is escaped).
bool SameButVersion(std::string_view fresh, uint64_t freshVersion, std::string_view old,
                    uint64_t oldVersion) {
  const std::string freshKey = "\"version\":" + std::to_string(freshVersion);
  const std::string oldKey = "\"version\":" + std::to_string(oldVersion);
  size_t at = fresh.find(freshKey);
  if (at == std::string_view::npos || old.size() + freshKey.size() != fresh.size() + oldKey.size())
    return false;
  return old.substr(0, at) == fresh.substr(0, at) && old.substr(at, oldKey.size()) == oldKey &&
         old.substr(at + oldKey.size()) == fresh.substr(at + freshKey.size());
}

// The poll time-out to the nearer of two, each -1 for none.
int Nearer(int a, int b) {
  return a < 0 ? b : (b < 0 ? a : std::min(a, b));
}

int MsUntil(uint64_t deadlineUs, uint64_t nowUs) {
  return deadlineUs <= nowUs ? 0 : static_cast<int>((deadlineUs - nowUs + 999) / 1000);
}

// An absent header and an empty one look the same to the caller. The view points into the
// connection's memory and must not outlive the request.
std::string_view HeaderValue(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

// One request's own state, from its first call to its completion.
struct WebServer::Request {
  bool waited = false;                                // a page: it waited once already
  std::string address;                                // a waiting page's client
  std::shared_ptr<const WebServer::Snapshot> answer;  // the document sent, kept until it is
  // Written by Finish under waitMutex_ before the connection is resumed, and read by AnswerCommand
  // when the library calls in again.
  std::optional<std::pair<CommandOutcome, std::string>> result;  // a command: once known
  std::string command;
};

struct ServerCallbacks {
  static void Connection(void* self, MHD_Connection* connection, void** /*socketContext*/,
                         MHD_ConnectionNotificationCode code) {
    auto* server = static_cast<WebServer*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      server->WatchClosing(connection);
      server->WaitForHead(connection);
    }
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) server->HeadDone(connection);
  }
  // A request answered: a connection kept open awaits the next head.
  static void Completed(void* self, MHD_Connection* connection, void** connectionState,
                        MHD_RequestTerminationCode code) {
    delete static_cast<WebServer::Request*>(*connectionState);
    *connectionState = nullptr;
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
      static_cast<WebServer*>(self)->WaitForHead(connection);
  }
  static MHD_Result CollectLength(void* lengths, MHD_ValueKind /*kind*/, const char* key,
                                  const char* value) {
    if (text::EqualsNoCase(key, MHD_HTTP_HEADER_CONTENT_LENGTH) && value != nullptr)
      static_cast<std::vector<std::string_view>*>(lengths)->emplace_back(value);
    return MHD_YES;
  }

  // Called several times for one request. A POST with a 300 byte body may give a first call that
  // makes the Request, one with *dataSize 300 that drops the bytes, and one with 0 that answers. A
  // resumed connection comes back with 0 and the same Request, and so reaches Answer again.
  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char* /*version*/, const char* /*data*/,
                           size_t* dataSize, void** connectionState) {
    LowerThisThreadsPriority();
    // The first call only announces the request; a body is read and dropped, since no request
    // needs one.
    if (*connectionState == nullptr) {
      *connectionState = new WebServer::Request;
      static_cast<WebServer*>(self)->HeadDone(connection);
      std::vector<std::string_view> lengths;
      MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectLength, &lengths);
      // Answered before a body is read and with Connection: close, so that bytes left over are not
      // taken for a next request.
      if (!LengthsAgree(lengths)) {
        return QueueText(connection, MHD_HTTP_BAD_REQUEST, StatusText(400), nullptr, true) ? MHD_YES
                                                                                           : MHD_NO;
      }
      return MHD_YES;
    }
    // On return *dataSize tells the library how many bytes were left unread: 0 drops the whole
    // chunk.
    if (*dataSize != 0) {
      *dataSize = 0;
      return MHD_YES;
    }
    auto& request = *static_cast<WebServer::Request*>(*connectionState);
    return static_cast<WebServer*>(self)->Answer(connection, url, method, request) ? MHD_YES
                                                                                   : MHD_NO;
  }
};

WebServer::WebServer(const ServerOptions& options, OutboxQueue& queue)
    : queue_(queue),
      page_(PageHtml(options.name)),
      closedFd_(epoll_create1(EPOLL_CLOEXEC)),
      commandLookUs_(uint64_t{options.commandLookMs} * 1000),
      name_(options.name),
      stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      headTimeoutUs_(uint64_t{options.headTimeoutMs} * 1000),
      headsFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  rules_.token = options.token;
  rules_.loopbackOnly = options.address.loopback;
  pageResponse_ =
      MHD_create_response_from_buffer(page_.size(), page_.data(), MHD_RESPMEM_PERSISTENT);
  AddCommonHeaders(pageResponse_);
  MHD_add_response_header(pageResponse_, "Content-Type", "text/html; charset=utf-8");
  MHD_add_response_header(pageResponse_, "X-Frame-Options", "DENY");
  MHD_add_response_header(pageResponse_, "Content-Security-Policy",
                          "default-src 'none'; script-src 'unsafe-inline'; "
                          "style-src 'unsafe-inline'; connect-src 'self'; img-src data:; "
                          "frame-ancestors 'none'");
  Publish();
}

std::unique_ptr<WebServer> WebServer::Open(const ServerOptions& options, OutboxQueue& queue,
                                           std::string& error) {
  if (!LoadMicrohttpd(error)) return nullptr;
  std::unique_ptr<WebServer> server(new WebServer(options, queue));
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* address = nullptr;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  if (options.address.ipv6) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(options.address.port));
    inet_pton(AF_INET6, options.address.host.c_str(), &v6.sin6_addr);
    address = reinterpret_cast<const sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(options.address.port));
    inet_pton(AF_INET, options.address.host.c_str(), &v4.sin_addr);
    address = reinterpret_cast<const sockaddr*>(&v4);
  }
  errno = 0;
  server->daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &ServerCallbacks::Access, server.get(), MHD_OPTION_SOCK_ADDR,
      address, MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
      MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      kConnectionsPerAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_NOTIFY_CONNECTION, &ServerCallbacks::Connection, server.get(),
      MHD_OPTION_NOTIFY_COMPLETED, &ServerCallbacks::Completed, server.get(), MHD_OPTION_END);
  if (server->daemon_ == nullptr) {
    error = "cannot listen on " + options.address.host + ":" +
            std::to_string(options.address.port) +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return nullptr;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT);
  server->port_ = info != nullptr ? info->port : options.address.port;
  // Served on every address, others reach it by the machine's name.
  std::string host = options.address.ipv6 ? "[" + options.address.host + "]" : options.address.host;
  if (options.address.host == "0.0.0.0" || options.address.host == "::") host = MachineName(host);
  server->pageUrl_ = !options.publicUrl.empty()
                         ? options.publicUrl
                         : "http://" + host + ":" + std::to_string(server->port_) + "/";
  return server;
}

WebServer::~WebServer() {
  Stop();
  if (pageResponse_ != nullptr) MHD_destroy_response(pageResponse_);
  close(stopFd_);
  close(headsFd_);
  close(closedFd_);
}

// Without a token keys_ stays null, and AnswerCommand answers 503 for null. A stored injector is
// used by both threads, so it must live until Stop returns. Until this call pages are served the
// constructor's snapshot.
void WebServer::Start(KeyInjector* keys) {
  if (!rules_.token.empty()) keys_.store(keys);
  consumer_ = std::thread([this] { Consume(); });
}

void WebServer::Stop() {
  if (consumer_.joinable()) {
    eventfd_write(stopFd_, 1);
    consumer_.join();
  }
  // Every suspended request is answered before the server stops.
  {
    std::vector<uint64_t> tickets;
    {
      std::lock_guard lock(waitMutex_);
      for (const auto& [ticket, waiting] : commands_) tickets.push_back(ticket);
    }
    for (uint64_t ticket : tickets)
      Finish(ticket, CommandOutcome::Expired, std::string(kRunEndedReason));
    ResumePages(true);
  }
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

// Asleep until a report, a page's or a command's time, a head's deadline or a client that
// went away.
void WebServer::Consume() {
  LowerThisThreadsPriority();
  pollfd fds[4] = {{queue_.WakeFd(), POLLIN, 0},
                   {stopFd_, POLLIN, 0},
                   {headsFd_, POLLIN, 0},
                   {closedFd_, POLLIN, 0}};
  for (;;) {
    eventfd_t rung = 0;
    (void)eventfd_read(headsFd_, &rung);
    const int timeoutMs = Nearer(ResumePages(false), Nearer(CloseLateHeads(), ExpireCommands()));
    if (poll(fds, 4, timeoutMs) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[3].revents != 0) ReleaseClosedPages();
    queue_.Wait(0);  // clears the wake before the queue is emptied, so no report is missed
    bool reported = false;
    while (ReportPtr report = queue_.Pop()) {
      if (const auto* done = std::get_if<CommandDone>(&report->what)) {
        if (done->key.source == KeySource::Web)
          Finish(done->key.ticket, done->outcome, done->reason);
        continue;
      }
      state_.Apply(*report);
      reported = true;
    }
    if (!reported || !Publish()) continue;
    ResumePages(false);
    // Reports that come meanwhile wait in the queue for the next document.
    pollfd stop{stopFd_, POLLIN, 0};
    if (poll(&stop, 1, kRebuildMs) > 0) return;
  }
}

size_t WebServer::PagesWaiting() {
  std::lock_guard lock(waitMutex_);
  return pages_.size();
}

void WebServer::WaitForHead(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info == nullptr) return;
  std::lock_guard lock(headsMutex_);
  // A later deadline than those awaited already needs no new look.
  if (heads_.empty()) eventfd_write(headsFd_, 1);
  heads_[connection] = Head{info->connect_fd, MonotonicNowUs()};
}

// Called at the first Access and again at the close; erasing an entry that is gone does nothing.
void WebServer::HeadDone(MHD_Connection* connection) {
  std::lock_guard lock(headsMutex_);
  heads_.erase(connection);
}

int WebServer::CloseLateHeads() {
  const uint64_t now = MonotonicNowUs();
  uint64_t nextUs = 0;
  std::lock_guard lock(headsMutex_);
  for (auto it = heads_.begin(); it != heads_.end();) {
    const uint64_t deadline = it->second.sinceUs + headTimeoutUs_;
    if (deadline <= now) {
      // The socket stays open (the server thread forgets the connection before it closes it,
      // under this lock), so this shuts down no other connection's.
      shutdown(it->second.fd, SHUT_RDWR);
      it = heads_.erase(it);
      continue;
    }
    if (nextUs == 0 || deadline < nextUs) nextUs = deadline;
    ++it;
  }
  if (nextUs == 0) return -1;
  // Rounded up: 1500 us left gives 2 ms, and 1 us gives 1. Rounded down, the last part of a
  // millisecond would give 0 and poll would spin. Late heads were erased above, so nextUs is later
  // than now.
  return static_cast<int>((nextUs - now + 999) / 1000);
}

// The first result for a ticket wins: its entry is erased, and a later report for it finds
// nothing.
void WebServer::Finish(uint64_t ticket, CommandOutcome outcome, const std::string& reason) {
  std::lock_guard lock(waitMutex_);
  auto it = commands_.find(ticket);
  if (it == commands_.end()) return;
  // Set before the resume, since the server thread may call AnswerCommand as soon as the
  // connection runs again.
  it->second.request->result = {outcome, reason};
  MHD_resume_connection(it->second.connection);
  commands_.erase(it);
}

int WebServer::ResumePages(bool all) {
  std::vector<Waiting> due;
  int timeoutMs = -1;
  {
    std::lock_guard lock(waitMutex_);
    // The time is read under the lock, so no page is newer than it.
    const uint64_t now = MonotonicNowUs();
    // Both the holds' ends and the documents grow along the queue: the due pages lead it.
    while (!pages_.empty() &&
           (all || pages_.front().version != version_ || pages_.front().untilUs <= now)) {
      due.push_back(pages_.front());
      pages_.pop_front();
    }
    if (!pages_.empty()) timeoutMs = MsUntil(pages_.front().untilUs, now);
    for (const Waiting& page : due) {
      if (--pagesFrom_[page.request->address] == 0) pagesFrom_.erase(page.request->address);
    }
  }
  Resume(due);
  return timeoutMs;
}

// Each connection's socket is watched from its start for its client's end, edge-triggered, so
// that nothing repeats for one the server is serving (it finds the end itself) and the watch goes
// with the socket when it is closed.
void WebServer::WatchClosing(MHD_Connection* connection) {
  epoll_event closing{};
  closing.events = EPOLLRDHUP | EPOLLET;
  closing.data.fd = ConnectionFd(connection);
  if (closing.data.fd >= 0) epoll_ctl(closedFd_, EPOLL_CTL_ADD, closing.data.fd, &closing);
}

void WebServer::ReleaseClosedPages() {
  epoll_event events[64];
  std::vector<Waiting> gone;
  int count = epoll_wait(closedFd_, events, 64, 0);
  {
    std::lock_guard lock(waitMutex_);
    for (int i = 0; i < count; ++i) {
      // One not waiting is the server thread's to close. (Should its socket's number already
      // serve a new page, that page is answered early once: harmless.)
      auto it = std::find_if(pages_.begin(), pages_.end(),
                             [&](const Waiting& page) { return page.fd == events[i].data.fd; });
      if (it == pages_.end()) continue;
      if (--pagesFrom_[it->request->address] == 0) pagesFrom_.erase(it->request->address);
      gone.push_back(*it);
      pages_.erase(it);
    }
  }
  // The server thread finds the socket closed and lets the connection go.
  Resume(gone);
}

// Out of the queue, the pages are this thread's alone.
void WebServer::Resume(std::vector<Waiting>& pages) {
  for (const Waiting& page : pages) MHD_resume_connection(page.connection);
}

int WebServer::ExpireCommands() {
  KeyInjector* keys = keys_.load();
  const uint64_t now = MonotonicNowUs();
  uint64_t nextUs = 0;
  bool due = false;
  {
    std::lock_guard lock(waitMutex_);
    for (const auto& [ticket, command] : commands_) due = due || command.untilUs <= now;
  }
  if (due && keys != nullptr) {
    std::vector<RemoteKey> expired;
    keys->Expire(KeySource::Web, expired);
    for (const RemoteKey& key : expired)
      Finish(key.ticket, CommandOutcome::Expired, ExpiredReason());
  }
  std::lock_guard lock(waitMutex_);
  for (auto& [ticket, command] : commands_) {
    // One the inbox keeps a little longer, on a clock of its own, is asked for again soon.
    if (command.untilUs <= now) command.untilUs = now + uint64_t{kRebuildMs} * 1000;
    if (nextUs == 0 || command.untilUs < nextUs) nextUs = command.untilUs;
  }
  return nextUs == 0 ? -1 : MsUntil(nextUs, now);
}

bool WebServer::Publish() {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->version = version_ + 1;
  snapshot->body =
      state_.Document(snapshot->version, !rules_.token.empty(), queue_.Dropped(), name_);
  snapshot->blinkEpochUs = state_.BlinkEpochUs();
  // A report that changes nothing the pages show wakes none of them.
  if (snapshot_ != nullptr && snapshot->blinkEpochUs == snapshot_->blinkEpochUs &&
      SameButVersion(snapshot->body, snapshot->version, snapshot_->body, version_))
    return false;
  version_ = snapshot->version;
  snapshot->etag = "\"" + std::to_string(version_) + "\"";
  std::lock_guard lock(snapshotMutex_);
  snapshot_ = std::move(snapshot);
  return true;
}

std::shared_ptr<const WebServer::Snapshot> WebServer::Current() {
  std::lock_guard lock(snapshotMutex_);
  return snapshot_;
}

bool WebServer::Answer(MHD_Connection* connection, const char* url, const char* method,
                       Request& request) {
  RequestHead head{method, url, HeaderValue(connection, MHD_HTTP_HEADER_AUTHORIZATION),
                   HeaderValue(connection, MHD_HTTP_HEADER_HOST)};
  Decision decision = Decide(head, rules_);
  if (decision.status == 200 && decision.route == Route::Page) {
    return MHD_queue_response(connection, MHD_HTTP_OK, pageResponse_) == MHD_YES;
  }
  if (decision.status == 200) return AnswerState(connection, request);
  // Here 204 only marks a command: the client gets 200 with the result as JSON, or 503 while there
  // is no injector.
  if (decision.status == 204) return AnswerCommand(connection, decision.route, request);
  return QueueText(connection, static_cast<unsigned>(decision.status), StatusText(decision.status),
                   decision.allow);
}

// The state document; a page that has the current one and asks with ?wait is suspended until a
// new one is built or kHoldMs have passed, so that it learns of a change at once and of a
// silent server within its staleness limit.
bool WebServer::AnswerState(MHD_Connection* connection, Request& request) {
  std::shared_ptr<const Snapshot> snapshot = Current();
  bool unchanged = HeaderValue(connection, MHD_HTTP_HEADER_IF_NONE_MATCH) == snapshot->etag;
  // "?wait" has no value: the key alone counts.
  const char* value = nullptr;
  size_t valueSize = 0;
  bool wait = MHD_lookup_connection_value_n(connection, MHD_GET_ARGUMENT_KIND, "wait", 4, &value,
                                            &valueSize) == MHD_YES;
  if (unchanged && wait && !request.waited) {
    request.waited = true;
    request.address = AddressKey(connection);
    const int fd = ConnectionFd(connection);
    bool refused = false;
    {
      std::lock_guard lock(waitMutex_);
      // Publish builds the document first, then resumes under this lock: looked at again here,
      // no new document is missed.
      if (Current()->etag == snapshot->etag) {
        auto from = pagesFrom_.try_emplace(request.address, 0).first;
        if (pages_.size() >= kWaitingLimit || from->second >= kWaitingPerAddress) {
          if (from->second == 0) pagesFrom_.erase(from);
          refused = true;
        } else {
          ++from->second;
          // The first page waiting sets the consumer's next look; a later one's hold ends later.
          if (pages_.empty()) eventfd_write(headsFd_, 1);
          pages_.push_back({connection, &request, fd, MonotonicNowUs() + uint64_t{kHoldMs} * 1000,
                            snapshot->version});
          MHD_suspend_connection(connection);
          return true;
        }
      }
    }
    if (refused) return QueueText(connection, 429, StatusText(429));
    snapshot = Current();
  }
  uint64_t cycleUs = 2 * kBlinkPhaseUs;
  uint64_t phaseMs = (MonotonicNowUs() - snapshot->blinkEpochUs) % cycleUs / 1000;
  unchanged = HeaderValue(connection, MHD_HTTP_HEADER_IF_NONE_MATCH) == snapshot->etag;
  // The body is sent from the document itself, which the request keeps until it completes.
  request.answer = snapshot;
  MHD_Response* response = MHD_create_response_from_buffer(
      unchanged ? 0 : snapshot->body.size(),
      unchanged ? nullptr : const_cast<char*>(snapshot->body.data()), MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return false;
  AddCommonHeaders(response);
  MHD_add_response_header(response, "Content-Type", "application/json");
  MHD_add_response_header(response, "ETag", snapshot->etag.c_str());
  MHD_add_response_header(response, "X-Blink-Phase-Ms", std::to_string(phaseMs).c_str());
  bool queued = MHD_queue_response(connection, unchanged ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK,
                                   response) == MHD_YES;
  MHD_destroy_response(response);
  return queued;
}

// A command waits, suspended, for what the panel did with it: the answer is its result.
bool WebServer::AnswerCommand(MHD_Connection* connection, Route route, Request& request) {
  if (request.result) {
    std::string json =
        CommandAnswer(request.command, request.result->first, request.result->second);
    MHD_Response* response = MHD_create_response_from_buffer(
        json.size(), const_cast<char*>(json.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return false;
    AddCommonHeaders(response);
    MHD_add_response_header(response, "Content-Type", "application/json");
    bool queued = MHD_queue_response(connection, MHD_HTTP_OK, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
  }
  KeyInjector* keys = keys_.load();
  if (keys == nullptr) return QueueText(connection, 503, StatusText(503));
  request.command = route == Route::Acknowledge ? "acknowledge" : "reset";
  std::lock_guard lock(waitMutex_);
  uint64_t ticket = ++nextTicket_;
  if (!keys->Inject({FindRemoteCommand(request.command)->key, KeySource::Web, ticket, 0})) {
    request.result = {CommandOutcome::Refused, std::string(kInboxFullReason)};
    return AnswerCommand(connection, route, request);
  }
  commands_[ticket] = {connection, &request, -1, MonotonicNowUs() + commandLookUs_};
  MHD_suspend_connection(connection);
  eventfd_write(headsFd_, 1);
  return true;
}

std::unique_ptr<WebServer> MakeWebServer(const WebSettings& settings,
                                         const std::string& addressSource, OutboxHub& hub,
                                         std::string& error) {
  const std::string& address = settings.address;
  if (address.empty()) return nullptr;
  ServerOptions options;
  std::string why;
  if (!ParseListenAddress(address, options.address, why)) {
    error = addressSource + "=" + address + ": " + why;
    return nullptr;
  }
  options.token = settings.token;
  options.publicUrl = settings.publicUrl;
  options.name = "zuduzer " + MachineName("panel");
  std::unique_ptr<WebServer> server = WebServer::Open(options, hub.Attach(), error);
  if (!server) {
    error = addressSource + "=" + address + ": " + error;
    return nullptr;
  }
  std::string host = options.address.ipv6 ? "[" + options.address.host + "]" : options.address.host;
  std::string where = host + ":" + std::to_string(server->Port());

  LogLine("web: the panel is served at http://" + where + "/ (" +
          (options.token.empty() ? "read-only" : "acknowledge and reset with the token") + ")" +
          (options.publicUrl.empty() ? "" : ", linked as " + options.publicUrl));
  if (!options.address.loopback && options.token.empty()) {
    bool any = options.address.host == "0.0.0.0" || options.address.host == "::";
    LogLine("web: warning: no token is set, so " +
            (any ? "anyone who can reach this machine on port " + std::to_string(server->Port()) +
                       ", on any of its networks,"
                 : "anyone who can reach " + where) +
            " can watch the panel (read-only); set web.token, ZUDUZER_WEB_TOKEN or "
            "--web-token-file to require one");
  }
  return server;
}

}  // namespace zuduzer::web
