#include "remote/mqtt/mqtt_connection.hpp"
#include "text/text.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/log.hpp"
#include "platform/machine_time.hpp"
#include "remote/mqtt/mosquitto_calls.hpp"
#include "remote/mqtt/payloads.hpp"

namespace zuduzer {
namespace {

// Messages handed to the library and not yet acknowledged by the broker, at most: the library
// keeps them (and sends them again after a reconnect), the rest wait in the client's own queue.
constexpr int kInFlight = 64;
constexpr uint64_t kSecondUs = 1000000;
constexpr uint64_t kStopGraceUs = 2 * kSecondUs;
constexpr int kReconnectMinS = 1, kReconnectMaxS = 10;
// Connections that the broker ends this soon after they were made, this many times in a row,
// are another client's with the same id taking over: the client then waits kTakenOverWaitS
// between tries instead of taking the id back every second.
constexpr uint64_t kShortConnectionUs = 5 * kSecondUs;
constexpr int kShortConnectionsForTakeOver = 3, kTakenOverWaitS = 60;
// A series of connection attempts that gets no answer at all for this long is told once: what
// listens there is likely no broker, or speaks TLS where the address says plain, or the reverse.
constexpr uint64_t kNoAnswerS = 10;

// Milliseconds from now until atUs on the monotonic time, at most mostMs (which is not negative).
int MsUntil(uint64_t atUs, int mostMs) {
  const uint64_t nowUs = MonotonicNowUs();
  if (atUs <= nowUs) return 0;
  return static_cast<int>(std::min<uint64_t>((atUs - nowUs) / 1000, static_cast<uint64_t>(mostMs)));
}

// A wait of the given seconds on the monotonic time, as microseconds.
uint64_t SecondsUs(double seconds) {
  return static_cast<uint64_t>(seconds * double(kSecondUs));
}

// How long the connection on socket has been quiet one way or the other (the longer of the two),
// by the kernel's own account of its last data each way; -1 when the socket cannot tell (a Unix
// socket).
int64_t QuietForMs(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
  return std::max(info.tcpi_last_data_sent, info.tcpi_last_data_recv);
}

}  // namespace

MqttConnection::MqttConnection(MqttSettings settings)
    : settings_(std::move(settings)),
      random_(static_cast<unsigned>(std::hash<std::string>{}(settings_.clientId)) ^
              static_cast<unsigned>(MonotonicNowUs())) {}

MqttConnection::~MqttConnection() {
  Stop();
  if (mosq_ != nullptr) mosquitto_destroy(mosq_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool MqttConnection::Configure(std::string& error) {
  if (!ParseBrokerUrl(settings_.broker, address_, error)) return false;
  if (!settings_.password.empty() && settings_.user.empty()) {
    error = "a broker password needs a user ([mqtt] user)";
    return false;
  }
  // The file's client_id is checked as it is read; the one made of the host name is not.
  if (const char* problem = MqttTextProblem(settings_.clientId)) {
    error = "the client id " + text::Printable(settings_.clientId, 200) + " " + problem +
            ": set one with [mqtt] client_id";
    return false;
  }
  if (!LoadMosquitto(error)) return false;
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    error = std::string("cannot make the broker client's wake-up: ") + std::strerror(errno);
    return false;
  }
  // The library sets errno only when it runs out of memory; any other refusal is of the id.
  errno = 0;
  mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
  if (mosq_ == nullptr) {
    error = errno == ENOMEM ? std::string("cannot make the broker client: out of memory")
                            : "the broker library refuses the client id " +
                                  text::Printable(settings_.clientId, 200) +
                                  ": set another with [mqtt] client_id";
    return false;
  }
  mosquitto_connect_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
  mosquitto_publish_callback_set(mosq_, OnPublish);
  mosquitto_message_callback_set(mosq_, OnMessage);
  int rc = MOSQ_ERR_SUCCESS;
  if (!settings_.user.empty()) {
    rc = mosquitto_username_pw_set(
        mosq_, settings_.user.c_str(),
        settings_.password.empty() ? nullptr : settings_.password.c_str());
  }
  if (rc == MOSQ_ERR_SUCCESS && address_.kind == BrokerAddress::Kind::Tls) {
    if (settings_.caFile.empty()) {
      rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      rc = mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    error = std::string("broker settings: ") + mosquitto_strerror(rc);
    return false;
  }
  return true;
}

void MqttConnection::SetWill(const std::string& topic, const std::string& payload) {
  int rc = mosquitto_will_set(mosq_, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), 1, true);
  if (rc != MOSQ_ERR_SUCCESS) Log(std::string("no last will: ") + mosquitto_strerror(rc));
}

void MqttConnection::Subscribe(const std::string& topic, Handler handler) {
  for (const auto& [known, ignored] : subscriptions_) {
    if (known == topic) return;
  }
  subscriptions_.emplace_back(topic, std::move(handler));
}

void MqttConnection::Start(int keepAliveS) {
  settings_.keepAliveS = keepAliveS;
  Log("connecting to " + AddressText() + " as " + settings_.clientId);
  thread_ = std::thread([this] { Loop(); });
}

void MqttConnection::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  eventfd_write(wakeFd_, 1);
  thread_.join();
}

void MqttConnection::Log(const std::string& message) {
  LogLine("mqtt: " + message);
}

void MqttConnection::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto& client = *static_cast<MqttConnection*>(self);
  client.awaitingAnswer_ = false;
  if (rc != 0) {
    if (client.lastRefusal_ != rc)
      client.Log(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
    client.lastRefusal_ = rc;
    return;
  }
  client.lastRefusal_ = 0;
  client.attempts_ = 0;
  // Counted afresh: what the library sends again now may take the window past its size once,
  // but a count gone wrong can never stop the publishing.
  client.unacknowledged_ = 0;
  for (const auto& [topic, handler] : client.subscriptions_)
    mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
  client.Log("connected");
  client.connected_ = true;
  client.connectedAtUs_ = MonotonicNowUs();
  for (Part* part : client.parts_) part->OnConnection(true);
}

void MqttConnection::OnDisconnect(mosquitto*, void* self, int rc) {
  auto& client = *static_cast<MqttConnection*>(self);
  for (Part* part : client.parts_) part->OnConnection(false);
  if (client.connected_ && rc != 0) {
    const bool brief = MonotonicNowUs() - client.connectedAtUs_ < kShortConnectionUs;
    client.shortConnections_ = brief ? client.shortConnections_ + 1 : 0;
    if (client.shortConnections_ == kShortConnectionsForTakeOver) {
      client.Log("another client uses the id " + text::Printable(client.settings_.clientId, 200) +
                 " on this broker (each connection ends at once): waiting " +
                 std::to_string(kTakenOverWaitS) + " s between tries; give each panel its own " +
                 "client_id");
    } else if (client.shortConnections_ < kShortConnectionsForTakeOver) {
      client.Log("connection lost; reconnecting");
    }
  }
  client.connected_ = false;
}

void MqttConnection::OnPublish(mosquitto*, void* self, int) {
  int& unacknowledged = static_cast<MqttConnection*>(self)->unacknowledged_;
  if (unacknowledged > 0) --unacknowledged;
}

void MqttConnection::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto& client = *static_cast<MqttConnection*>(self);
  std::string_view topic = message->topic;
  std::string_view payload(static_cast<const char*>(message->payload),
                           static_cast<size_t>(message->payloadlen));
  for (const auto& [subscribed, handler] : client.subscriptions_) {
    if (subscribed != topic) continue;
    handler(payload, message->retain);
    return;
  }
}

void MqttConnection::Connect() {
  // The first time the library learns the broker; then it connects there again.
  int rc = connectAsked_ ? mosquitto_reconnect_async(mosq_)
                         : mosquitto_connect_async(mosq_, address_.host.c_str(), address_.port,
                                                   settings_.keepAliveS);
  connectAsked_ = true;
  if (rc != MOSQ_ERR_SUCCESS && attempts_ == 0) Log("broker not reached yet; trying again");
  reached_ = rc == MOSQ_ERR_SUCCESS;
  if (!awaitingAnswer_) {
    awaitingAnswer_ = true;
    noAnswerTold_ = false;
    awaitingSinceUs_ = MonotonicNowUs();
  }
  // Waits of about 1, 2, ... up to kReconnectMaxS seconds between tries, each drawn from half to
  // one and a half times that, so that many panels that lost one broker do not come back to it
  // all at once.
  attempts_ = std::min(attempts_ + 1, kReconnectMaxS);
  const int waitS = shortConnections_ >= kShortConnectionsForTakeOver ? kTakenOverWaitS : attempts_;
  std::uniform_real_distribution<double> spread(0.5, 1.5);
  nextAttemptUs_ = MonotonicNowUs() + SecondsUs(waitS * spread(random_));
}

void MqttConnection::TellNoAnswer() {
  if (!awaitingAnswer_ || noAnswerTold_ || !reached_ ||
      MonotonicNowUs() < awaitingSinceUs_ + kNoAnswerS * kSecondUs)
    return;
  noAnswerTold_ = true;
  Log("no answer from the broker at " + AddressText() + " in " + std::to_string(kNoAnswerS) +
      " s (is it a TLS port, or a broker at all?); still trying");
}

std::string MqttConnection::AddressText() const {
  if (address_.kind == BrokerAddress::Kind::Unix) return "unix:" + address_.host;
  return address_.host + ":" + std::to_string(address_.port);
}

void MqttConnection::Turn(int timeoutMs) {
  if (mosquitto_socket(mosq_) < 0 && MonotonicNowUs() >= nextAttemptUs_) Connect();
  TellNoAnswer();
  if (awaitingAnswer_ && reached_ && !noAnswerTold_)
    timeoutMs = MsUntil(awaitingSinceUs_ + kNoAnswerS * kSecondUs, timeoutMs);
  int socket = mosquitto_socket(mosq_);
  if (socket < 0) timeoutMs = MsUntil(nextAttemptUs_, timeoutMs);
  short socketEvents = POLLIN;
  if (mosquitto_want_write(mosq_)) socketEvents |= POLLOUT;
  std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}, {socket, socketEvents, 0}};
  for (const Part* part : parts_) {
    if (part->WakeFd() >= 0) fds.push_back({part->WakeFd(), POLLIN, 0});
  }
  poll(fds.data(), fds.size(), timeoutMs);
  eventfd_t ignored = 0;
  eventfd_read(wakeFd_, &ignored);
  if (socket < 0) return;
  // Each call may lose the connection, closing the socket (the library then calls
  // OnDisconnect); the next turn connects again when due.
  if ((fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) mosquitto_loop_read(mosq_, 1);
  if (mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_)) mosquitto_loop_write(mosq_, 1);
  if (mosquitto_socket(mosq_) >= 0) mosquitto_loop_misc(mosq_);
  if (mosquitto_socket(mosq_) < 0 && nextAttemptUs_ < MonotonicNowUs()) {
    const int waitS =
        shortConnections_ >= kShortConnectionsForTakeOver ? kTakenOverWaitS : kReconnectMinS;
    std::uniform_real_distribution<double> spread(0.5 * waitS, 1.5 * waitS);
    nextAttemptUs_ = MonotonicNowUs() + SecondsUs(spread(random_));
  }
}

int MqttConnection::KeepAliveDueMs() const {
  int socket = mosquitto_socket(mosq_);
  int64_t keepAliveMs = int64_t{1000} * settings_.keepAliveS;
  // The library pings once either way has been quiet for the keep-alive, which it counts in whole
  // seconds: a second more, and it is surely due; a turn that finds it overdue still sleeps a
  // second, as a connection being made may be. Without the kernel's account, a quarter of the
  // keep-alive keeps the exchange well within the broker's grace (one and a half times it).
  int64_t quietMs = socket >= 0 ? QuietForMs(socket) : -1;
  int64_t dueMs = quietMs < 0 ? keepAliveMs / 4 : keepAliveMs + 1000 - quietMs;
  return static_cast<int>(std::clamp<int64_t>(dueMs, 1000, keepAliveMs));
}

void MqttConnection::Loop() {
  uint64_t deadlineUs = UINT64_MAX;
  while (true) {
    // Asleep until the socket, a part or a wake-up has news, the keep-alive or a part's look is
    // due, or a stop runs out of time.
    int waitMs = KeepAliveDueMs();
    for (const Part* part : parts_) waitMs = std::min(waitMs, part->WaitMs());
    if (stopping_) waitMs = MsUntil(deadlineUs, waitMs);
    Turn(waitMs);
    for (Part* part : parts_) part->Turn();
    if (!stopping_) continue;
    // Stopping: what is still due goes while connected, for a short while.
    if (deadlineUs == UINT64_MAX) deadlineUs = MonotonicNowUs() + kStopGraceUs;
    bool sent = unacknowledged_ <= 0 &&
                std::all_of(parts_.begin(), parts_.end(), [](const Part* p) { return p->Sent(); });
    if (!connected_ || sent || MonotonicNowUs() >= deadlineUs) break;
  }
  if (connected_) {
    for (Part* part : parts_) part->LastWords();
    const uint64_t untilUs = MonotonicNowUs() + kSecondUs / 2;
    while (connected_ && unacknowledged_ > 0 && MonotonicNowUs() < untilUs) Turn(50);
  }
  if (connected_) {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_write(mosq_, 1);
  }
}

bool MqttConnection::Room() const {
  return unacknowledged_ < kInFlight;
}

bool MqttConnection::Publish(const std::string& topic, const std::string& payload, bool retain) {
  ++unacknowledged_;
  int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain);
  // Without a connection the library still keeps the message and sends it once connected.
  if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) return true;
  --unacknowledged_;
  // Tried again at every turn: logged the first time, then counted.
  const std::string why = mosquitto_strerror(rc);
  publishFailures_.Say("mqtt: cannot publish: " + why,
                       "mqtt: cannot publish on " + text::Printable(topic, 200) + ": " + why);
  return false;
}

}  // namespace zuduzer
