#include "remote/mqtt/mqtt_client.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <vector>

#include "platform/log.hpp"
#include "platform/machine_time.hpp"
#include "remote/mqtt/mosquitto_calls.hpp"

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
// Command results kept while the broker is away, oldest dropped first.
constexpr size_t kResultsKept = 100;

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

LocalDateTime LocalNow() {
  return LocalDateTimeAt(static_cast<int64_t>(WallClockNowUs()));
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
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

MqttClient::MqttClient(MqttSettings settings, const std::string& programName, OutboxQueue* reports)
    : settings_(std::move(settings)),
      hostName_(HostName()),
      topics_((settings_.prefix.empty() ? "zuduzer/" + hostName_ : settings_.prefix) +
              (settings_.demo ? "/demo" : "")),
      contacts_(settings_.contacts, settings_.bridge),
      random_(static_cast<unsigned>(std::hash<std::string>{}(settings_.clientId)) ^
              static_cast<unsigned>(MonotonicNowUs())) {
  reports_ = reports;
  if (settings_.clientId.empty()) settings_.clientId = programName + "-" + hostName_;
  if (settings_.prefix.empty()) settings_.prefix = "zuduzer/" + hostName_;
  if (settings_.demo) {
    settings_.clientId += "-demo";
    settings_.prefix += "/demo";
  }
  device_ = {settings_.discoveryPrefix, NodeId(settings_.clientId), "zuduzer " + hostName_, "",
             false};
}

MqttClient::~MqttClient() {
  Stop();
  if (mosq_ != nullptr) mosquitto_destroy(mosq_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool MqttClient::Configure(std::string& error) {
  if (!ParseBrokerUrl(settings_.broker, address_, error)) return false;
  if (!settings_.password.empty() && settings_.user.empty()) {
    error = "a broker password needs a user ([mqtt] user)";
    return false;
  }
  // The file's client_id is checked as it is read; the one made of the host name is not.
  if (const char* problem = MqttTextProblem(settings_.clientId)) {
    error = "the client id " + Printable(settings_.clientId, 200) + " " + problem +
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
    error = errno == ENOMEM
                ? std::string("cannot make the broker client: out of memory")
                : "the broker library refuses the client id " + Printable(settings_.clientId, 200) +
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

bool MqttClient::UseContacts(std::string& error) {
  for (size_t i = 0; i < settings_.contacts.size(); ++i) {
    const MqttContact& contact = settings_.contacts[i];
    if (!contact.topic.empty() && contact.closed == contact.open) {
      error = "[mqtt.contact." + std::to_string(i + 1) + "]: closed and open are the same";
      return false;
    }
  }
  if (contacts_.Topics().empty()) {
    error = "no contact has a topic: [mqtt.contact.N] topic = \"...\" (N from 1 to 8)";
    return false;
  }
  contactsUsed_ = true;
  return true;
}

void MqttClient::Start(KeyInjector* keys) {
  keys_ = TakesKeys() ? keys : nullptr;
  // Contacts from a hung broker would keep their last readings until the keep-alive gives up on
  // it, after about twice its period: a short one has them in trouble within about 12 s.
  if (settings_.keepAliveS == 0)
    settings_.keepAliveS = contactsUsed_ ? kContactsKeepAliveS : kKeepAliveS;
  if (reports_ != nullptr) {
    int rc = mosquitto_will_set(mosq_, topics_.status.c_str(), 7, "offline", 1, true);
    if (rc != MOSQ_ERR_SUCCESS) Log(std::string("no last will: ") + mosquitto_strerror(rc));
  }
  Log("connecting to " + AddressText() + " as " + settings_.clientId);
  thread_ = std::thread([this] { Loop(); });
}

void MqttClient::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  eventfd_write(wakeFd_, 1);
  thread_.join();
}

void MqttClient::Log(const std::string& message) const {
  LogLine("mqtt: " + message);
}

void MqttClient::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto& client = *static_cast<MqttClient*>(self);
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
  if (client.keys_ != nullptr)
    mosquitto_subscribe(mosq, nullptr, client.topics_.command.c_str(), 1);
  if (client.settings_.discovery && client.reports_ != nullptr) {
    std::string haStatus = client.settings_.discoveryPrefix + "/status";
    mosquitto_subscribe(mosq, nullptr, haStatus.c_str(), 1);
  }
  if (client.contactsUsed_) {
    for (const std::string& topic : client.contacts_.Topics())
      mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
    client.contacts_.OnConnection(true);
  }
  client.Log("connected");
  client.connected_ = true;
  client.connectedAtUs_ = MonotonicNowUs();
  client.connectedDue_ = true;
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int rc) {
  auto& client = *static_cast<MqttClient*>(self);
  client.contacts_.OnConnection(false);
  if (client.connected_ && rc != 0) {
    const bool brief = MonotonicNowUs() - client.connectedAtUs_ < kShortConnectionUs;
    client.shortConnections_ = brief ? client.shortConnections_ + 1 : 0;
    if (client.shortConnections_ == kShortConnectionsForTakeOver) {
      client.Log("another client uses the id " + Printable(client.settings_.clientId, 200) +
                 " on this broker (each connection ends at once): waiting " +
                 std::to_string(kTakenOverWaitS) + " s between tries; give each panel its own " +
                 "client_id");
    } else if (client.shortConnections_ < kShortConnectionsForTakeOver) {
      client.Log("connection lost; reconnecting");
    }
  }
  client.connected_ = false;
}

void MqttClient::OnPublish(mosquitto*, void* self, int) {
  int& unacknowledged = static_cast<MqttClient*>(self)->unacknowledged_;
  if (unacknowledged > 0) --unacknowledged;
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto& client = *static_cast<MqttClient*>(self);
  std::string_view topic = message->topic;
  std::string_view payload(static_cast<const char*>(message->payload),
                           static_cast<size_t>(message->payloadlen));
  if (topic == client.topics_.command && client.keys_ != nullptr) {
    client.OnCommand(payload, message->retain);
  } else if (topic == client.settings_.discoveryPrefix + "/status") {
    if (payload == "online") client.discoveryDue_ = client.settings_.discovery;
  } else if (client.contactsUsed_) {
    client.contacts_.OnMessage(topic, payload);
  }
}

void MqttClient::OnCommand(std::string_view payload, bool retained) {
  ParsedCommand command = ParseCommand(payload);
  std::string why = command.why;
  // A retained command would act again at every connection: only live ones count.
  if (why.empty() && retained) why = "a retained command is never taken";
  const std::optional<bool>& voice = view_.Voice();
  if (why.empty() && command.key == 'V' && voice && !view_.VoiceAvailable())
    why = "the voice is not available in this run";
  if (why.empty() && command.voice && voice && *command.voice == *voice)
    why = std::string("the voice is already ") + (*voice ? "on" : "off");
  uint64_t ticket = nextTicket_++;
  if (why.empty() && !keys_->Inject({command.key, KeySource::Mqtt, ticket, 0}))
    why = "too many commands are waiting for the panel";
  if (why.empty()) {
    pending_[ticket] = {command.name, command.id};
    return;
  }
  if (!refusedCommandLogged_) {
    refusedCommandLogged_ = true;
    Log("refused a command (" + Printable(why, 200) + "); further refusals are not logged");
  }
  Result(command.name, command.id, CommandOutcome::Refused, why, LocalNow());
}

void MqttClient::Result(const std::string& command, const std::string& id, CommandOutcome outcome,
                        const std::string& reason, const LocalDateTime& local) {
  results_.push_back(CommandResultJson(command, id, outcome, reason,
                                       IsoLocalTime(local, UtcOffsetSeconds(local))));
  if (results_.size() > kResultsKept) results_.pop_front();
}

void MqttClient::ExpireCommands() {
  if (keys_ == nullptr || pending_.empty()) return;
  std::vector<RemoteKey> expired;
  keys_->Expire(KeySource::Mqtt, expired);
  for (const RemoteKey& key : expired) {
    auto it = pending_.find(key.ticket);
    if (it == pending_.end()) continue;
    Result(it->second.name, it->second.id, CommandOutcome::Expired,
           "the panel did not take it within 10 s", LocalNow());
    pending_.erase(it);
  }
}

void MqttClient::Connect() {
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

void MqttClient::TellNoAnswer() {
  if (!awaitingAnswer_ || noAnswerTold_ || !reached_ ||
      MonotonicNowUs() < awaitingSinceUs_ + kNoAnswerS * kSecondUs)
    return;
  noAnswerTold_ = true;
  Log("no answer from the broker at " + AddressText() + " in " + std::to_string(kNoAnswerS) +
      " s (is it a TLS port, or a broker at all?); still trying");
}

std::string MqttClient::AddressText() const {
  if (address_.kind == BrokerAddress::Kind::Unix) return "unix:" + address_.host;
  return address_.host + ":" + std::to_string(address_.port);
}

void MqttClient::Turn(int timeoutMs) {
  if (mosquitto_socket(mosq_) < 0 && MonotonicNowUs() >= nextAttemptUs_) Connect();
  TellNoAnswer();
  if (awaitingAnswer_ && reached_ && !noAnswerTold_)
    timeoutMs = MsUntil(awaitingSinceUs_ + kNoAnswerS * kSecondUs, timeoutMs);
  int socket = mosquitto_socket(mosq_);
  if (socket < 0) timeoutMs = MsUntil(nextAttemptUs_, timeoutMs);
  short socketEvents = POLLIN;
  if (mosquitto_want_write(mosq_)) socketEvents |= POLLOUT;
  pollfd fds[3] = {{wakeFd_, POLLIN, 0},
                   {reports_ != nullptr ? reports_->WakeFd() : -1, POLLIN, 0},
                   {socket, socketEvents, 0}};
  poll(fds, 3, timeoutMs);
  eventfd_t ignored = 0;
  eventfd_read(wakeFd_, &ignored);
  if (socket < 0) return;
  // Each call may lose the connection, closing the socket (the library then calls
  // OnDisconnect); the next turn connects again when due.
  if ((fds[2].revents & (POLLIN | POLLERR | POLLHUP)) != 0) mosquitto_loop_read(mosq_, 1);
  if (mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_)) mosquitto_loop_write(mosq_, 1);
  if (mosquitto_socket(mosq_) >= 0) mosquitto_loop_misc(mosq_);
  if (mosquitto_socket(mosq_) < 0 && nextAttemptUs_ < MonotonicNowUs()) {
    const int waitS =
        shortConnections_ >= kShortConnectionsForTakeOver ? kTakenOverWaitS : kReconnectMinS;
    std::uniform_real_distribution<double> spread(0.5 * waitS, 1.5 * waitS);
    nextAttemptUs_ = MonotonicNowUs() + SecondsUs(spread(random_));
  }
}

int MqttClient::KeepAliveDueMs() const {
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

void MqttClient::Loop() {
  uint64_t deadlineUs = UINT64_MAX;
  while (true) {
    // Asleep until the socket, the outbox or a wake-up has news, the keep-alive is due, or a
    // stop runs out of time; a command waiting for the panel is looked at every second, so that
    // its expiry is answered in time.
    int waitMs = KeepAliveDueMs();
    if (!pending_.empty()) waitMs = std::min(waitMs, 1000);
    if (stopping_) waitMs = MsUntil(deadlineUs, waitMs);
    Turn(waitMs);
    if (reports_ != nullptr) {
      reports_->Wait(0);
      while (ReportPtr report = reports_->Pop()) Take(*report);
      ExpireCommands();
      PublishDue();
    }
    if (!stopping_) continue;
    // Stopping: what is still due goes while connected, for a short while.
    if (deadlineUs == UINT64_MAX) deadlineUs = MonotonicNowUs() + kStopGraceUs;
    bool sent = events_.empty() && unacknowledged_ <= 0;
    if (!connected_ || sent || MonotonicNowUs() >= deadlineUs) break;
  }
  if (connected_ && reports_ != nullptr) {
    Publish(topics_.status, "offline", true);
    const uint64_t untilUs = MonotonicNowUs() + kSecondUs / 2;
    while (connected_ && unacknowledged_ > 0 && MonotonicNowUs() < untilUs) Turn(50);
  }
  if (connected_) {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_write(mosq_, 1);
  }
}

void MqttClient::Take(const Report& report) {
  const ViewChange change = view_.Apply(report);
  for (size_t i = 0; i < kPointCount; ++i) {
    PointDue& due = due_[i];
    due.state = due.state || change.states[i];
    due.trouble = due.trouble || change.troubles[i];
    if (change.legendsTold[i] && (change.legendTexts[i] || view_.LegendText(int(i) + 1).empty())) {
      due.legend = true;
      due.attributes = true;
      discoveryDue_ = true;
    }
  }
  statusDue_ = statusDue_ || change.scan;
  stageDue_ = stageDue_ || change.stage;
  voiceDue_ = voiceDue_ || change.voice;
  if (const CommandDone* done = change.command) {
    auto it =
        done->key.source == KeySource::Mqtt ? pending_.find(done->key.ticket) : pending_.end();
    if (it != pending_.end()) {
      Result(it->second.name, it->second.id, done->outcome, done->reason, done->local);
      pending_.erase(it);
    }
  }
  if (const PointEvent* event = change.event) {
    due_[static_cast<size_t>(event->point - 1)].attributes = true;
    const std::optional<LocalDateTime>& started = view_.Started();
    const std::string run = started ? RunId(*started, UtcOffsetSeconds(*started)) : std::string();
    const nlohmann::ordered_json json = EventObject(*event, run, UtcOffsetSeconds(event->local));
    events_.push_back(json.dump());
    pointEvents_.push_back({event->point, PointEventObject(*event, json).dump()});
    if (pointEvents_.size() > static_cast<size_t>(settings_.queue)) pointEvents_.pop_front();
    if (events_.size() > static_cast<size_t>(settings_.queue)) {
      events_.pop_front();
      ++eventsDropped_;
      if (!dropLogged_) Log("the event queue is full: the oldest events are dropped");
      dropLogged_ = true;
    }
  }
}

void MqttClient::OnConnected() {
  connectedDue_ = false;
  statusDue_ = true;
  stageDue_ = true;
  for (int k = 1; k <= kPointCount; ++k)
    due_[static_cast<size_t>(k - 1)] = {true, true, !view_.LegendText(k).empty(), true};
  voiceDue_ = view_.Voice().has_value();
  discoveryDue_ = settings_.discovery;
  droppedPublished_ = UINT64_MAX;
  dropLogged_ = false;
}

void MqttClient::PublishDiscovery() {
  discoveryDue_ = false;
  std::array<std::string, kPointCount> legends;
  for (int k = 1; k <= kPointCount; ++k) legends[static_cast<size_t>(k - 1)] = view_.LegendText(k);
  device_.remoteKeys = keys_ != nullptr;
  for (const DiscoveryMessage& message : PanelDiscovery(device_, topics_, legends))
    Publish(message.topic, message.payload, true);
}

void MqttClient::PublishDue() {
  if (!connected_) return;
  if (connectedDue_) OnConnected();
  if (statusDue_)
    statusDue_ = !Publish(topics_.status, view_.Scanning() ? "online" : "offline", true);
  if (stageDue_)
    stageDue_ = !Publish(topics_.stage, std::string(RunStageName(view_.Stage())), true);
  if (discoveryDue_ && settings_.discovery) PublishDiscovery();
  auto room = [this] { return unacknowledged_ < kInFlight; };
  for (int k = 1; k <= kPointCount && room(); ++k) {
    PointDue& due = due_[static_cast<size_t>(k - 1)];
    const PanelView::Point& p = view_.At(k);
    if (due.state) due.state = !Publish(topics_.State(k), std::string(StateCode(p.state)), true);
    if (due.trouble && room())
      due.trouble = !Publish(topics_.Trouble(k), std::string(TroubleWord(p.trouble)), true);
    if (due.legend && room()) due.legend = !Publish(topics_.Legend(k), p.legendText, true);
    if (due.attributes && room()) {
      std::string attributes = AttributesJson(p.legendText, p.last ? &*p.last : nullptr,
                                              p.last ? UtcOffsetSeconds(p.last->local) : 0);
      due.attributes = !Publish(topics_.Attributes(k), attributes, true);
    }
  }
  if (voiceDue_ && view_.Voice() && room())
    voiceDue_ = !Publish(topics_.voice, *view_.Voice() ? "ON" : "OFF", true);
  while (!results_.empty() && room()) {
    if (!Publish(topics_.commandResult, results_.front(), false)) break;
    results_.pop_front();
  }
  uint64_t dropped = eventsDropped_ + reports_->Dropped();
  if (dropped != droppedPublished_ && room()) {
    if (dropped != 0) Log(std::to_string(dropped) + " events dropped in all");
    if (Publish(topics_.dropped, std::to_string(dropped), true)) droppedPublished_ = dropped;
  }
  while (!events_.empty() && room()) {
    if (!Publish(topics_.event, events_.front(), false)) break;
    events_.pop_front();
  }
  while (!pointEvents_.empty() && room()) {
    const auto& [point, json] = pointEvents_.front();
    if (!Publish(topics_.PointEvents(point), json, false)) break;
    pointEvents_.pop_front();
  }
}

bool MqttClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
  ++unacknowledged_;
  int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain);
  // Without a connection the library still keeps the message and sends it once connected.
  if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) return true;
  --unacknowledged_;
  // Tried again at every turn: logged the first time, then as a count once a minute at most.
  ++publishFailures_;
  const uint64_t nowUs = MonotonicNowUs();
  if (publishFailures_ == 1 || nowUs - publishFailureLoggedUs_ >= 60 * kSecondUs) {
    Log("cannot publish on " + Printable(topic, 200) + ": " + mosquitto_strerror(rc) +
        (publishFailures_ == 1 ? std::string()
                               : " (" + std::to_string(publishFailures_) + " failures in all)"));
    publishFailureLoggedUs_ = nowUs;
  }
  return false;
}

}  // namespace zuduzer
