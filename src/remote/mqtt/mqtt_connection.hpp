// The panel's connection to its broker: one thread of its own, which drives the library's
// network loop over poll() (connecting, and connecting again after a loss, whenever the broker is
// away), keeps the connection alive, keeps at most a window of messages unacknowledged, and routes
// each message received to whoever subscribed to its topic. The parts that use it (the
// publisher, the command reader, the contacts) run on that thread, at each turn of its loop.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/log.hpp"
#include "remote/mqtt/mqtt_settings.hpp"

struct mosquitto;
struct mosquitto_message;

namespace zuduzer {

class MqttConnection {
 public:
  // Something that runs on the connection's thread: every call comes from there.
  class Part {
   public:
    virtual ~Part() = default;
    // Readable while it has news for its Turn; -1: none.
    virtual int WakeFd() const { return -1; }
    // A connection was made (up, once subscribed) or lost.
    virtual void OnConnection(bool /*up*/) {}
    // After each turn of the loop: takes its news and publishes what is due.
    virtual void Turn() {}
    // The longest the loop may sleep before its next turn for its sake, in ms.
    virtual int WaitMs() const { return INT_MAX; }
    // While stopping: nothing more of its own is waiting to be sent.
    virtual bool Sent() const { return true; }
    // Stopping while still connected: its last messages.
    virtual void LastWords() {}
  };
  // A message received on a subscribed topic.
  using Handler = std::function<void(std::string_view payload, bool retained)>;

  // settings: the broker, the client id (as the client resolved it), the user and password, the
  // certificate authorities and the keep-alive.
  explicit MqttConnection(MqttSettings settings);
  ~MqttConnection();
  MqttConnection(const MqttConnection&) = delete;
  MqttConnection& operator=(const MqttConnection&) = delete;

  // Checks the settings and makes the library's client; false with error.
  bool Configure(std::string& error);

  // Before Start: what the broker says for the panel should its connection die, what each
  // connection subscribes to (the first handler of a topic takes its messages), and the parts.
  void SetWill(const std::string& topic, const std::string& payload);
  void Subscribe(const std::string& topic, Handler handler);
  void Add(Part& part) { parts_.push_back(&part); }

  // Starts the thread, whose loop connects: a broker that is down now is reached once it is up.
  // keepAliveS: the keep-alive of every connection.
  void Start(int keepAliveS);
  // Sends what the parts still have within about two seconds while connected, lets them say
  // their last words and disconnects; at once when the broker is away.
  void Stop();

  // On the connection's thread.
  bool Connected() const { return connected_; }
  // Room in the window of messages unacknowledged.
  bool Room() const;
  // Hands a message to the library (QoS 1); false when it refuses it (logged, counted), true
  // also while not connected: the library sends it once connected.
  bool Publish(const std::string& topic, const std::string& payload, bool retain);

  // Any thread.
  static void Log(const std::string& message);
  const std::string& ClientId() const { return settings_.clientId; }

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  void Loop();
  // One turn of the network loop: connects when due, waits at most timeoutMs for the socket,
  // a part's news or a wake-up, and lets the library read, write and keep the connection alive.
  void Turn(int timeoutMs);
  void Connect();
  void TellNoAnswer();
  std::string AddressText() const;
  // The longest a turn may sleep before the library must look at the keep-alive.
  int KeepAliveDueMs() const;

  MqttSettings settings_;
  BrokerAddress address_;
  mosquitto* mosq_ = nullptr;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::vector<Part*> parts_;
  std::vector<std::pair<std::string, Handler>> subscriptions_;

  // The thread's own.
  bool connected_ = false;
  bool connectAsked_ = false;
  int attempts_ = 0;            // connections tried since the last one that held
  uint64_t connectedAtUs_ = 0;  // on the monotonic time, as every moment here
  int shortConnections_ = 0;    // connections in a row that the broker ended at once
  std::minstd_rand random_;
  uint64_t nextAttemptUs_ = 0;
  int lastRefusal_ = 0;
  // Since the first attempt that the broker has not answered (no CONNACK), while one is awaited.
  bool awaitingAnswer_ = false;
  bool reached_ = false;  // the latest attempt opened a connection
  bool noAnswerTold_ = false;
  uint64_t awaitingSinceUs_ = 0;
  SaidOnce publishFailures_{LogPriority::Warning};
  int unacknowledged_ = 0;
};

}  // namespace zuduzer
