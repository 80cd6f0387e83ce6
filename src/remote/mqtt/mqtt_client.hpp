// The panel on an MQTT broker: a consumer of the outbox that publishes the panel's status, each
// point's state and legend, each event record and Home Assistant discovery, that may take remote
// keys, and that may read the contacts of the panel's points from sensors. It runs on one thread
// of its own, which drives the library's network loop over poll() (connecting, and connecting
// again after a loss, whenever the broker is away) and does all the publishing, and it never
// holds up the panel: the outbox queue drops and counts when it falls behind, and events wait in
// a bounded queue of its own, oldest dropped first, while the broker is away.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "outbox/key_inbox.hpp"
#include "remote/mqtt/mqtt_contacts.hpp"
#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/mqtt/payloads.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/panel_view.hpp"
#include "remote/remote_consumer.hpp"

struct mosquitto;
struct mosquitto_message;

namespace zuduzer {

class MqttClient : public RemoteConsumer {
 public:
  // programName names the client ("zuduzer-HOSTNAME") when the settings do not. It publishes
  // what reports says; null: it publishes nothing, not even the status, and only reads contacts.
  MqttClient(MqttSettings settings, const std::string& programName, OutboxQueue* reports);
  ~MqttClient() override;
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // Checks the settings and makes the library's client; false with error.
  bool Configure(std::string& error);
  // The contacts for --gameport=mqtt; their topics are subscribed once this is called, before
  // Start. False with error when the settings name no contact.
  bool UseContacts(std::string& error);
  MqttContacts& Contacts() { return contacts_; }
  // Remote keys when the settings allow them and it publishes.
  bool TakesKeys() const override { return reports_ != nullptr && settings_.remoteKeys; }
  // Starts the client's thread, whose loop connects: a broker that is down now is reached once
  // it is up. Remote keys, when taken, go to keys.
  void Start(KeyInjector* keys) override;
  // Sends what it still can within about two seconds while connected, says "offline" and
  // disconnects; at once when the broker is away.
  void Stop() override;

  const MqttSettings& Settings() const { return settings_; }
  // Where Home Assistant links to the panel's page (the web mirror's).
  void LinkPage(const std::string& url) override { device_.configurationUrl = url; }

 private:
  // The library's callbacks, all on the client's thread (inside its loop calls).
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  void Loop();
  void TellNoAnswer();
  std::string AddressText() const;
  // One turn of the network loop: connects when due, waits at most timeoutMs for the socket,
  // the outbox or a wake-up, and lets the library read, write and keep the connection alive.
  void Turn(int timeoutMs);
  void Connect();
  // The longest a turn may sleep before the library must look at the keep-alive.
  int KeepAliveDueMs() const;
  void Take(const Report& report);
  void OnConnected();
  void PublishDiscovery();
  void PublishDue();
  void OnCommand(std::string_view payload, bool retained);
  void Result(const std::string& command, const std::string& id, CommandOutcome outcome,
              const std::string& reason, const LocalDateTime& local);
  void ExpireCommands();
  bool Publish(const std::string& topic, const std::string& payload, bool retain);
  void Log(const std::string& message) const;

  MqttSettings settings_;
  std::string hostName_;
  MqttTopics topics_;
  DiscoveryDevice device_;
  BrokerAddress address_;
  mosquitto* mosq_ = nullptr;
  OutboxQueue* reports_ = nullptr;
  KeyInjector* keys_ = nullptr;
  MqttContacts contacts_;
  bool contactsUsed_ = false;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  // The client thread's own.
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
  bool refusedCommandLogged_ = false;
  uint64_t publishFailures_ = 0;
  uint64_t publishFailureLoggedUs_ = 0;
  int unacknowledged_ = 0;
  PanelView view_;
  // What is still to be published of each point.
  struct PointDue {
    bool state = true;
    bool trouble = true;
    bool legend = false;
    bool attributes = true;
  };
  std::array<PointDue, kPointCount> due_{};
  std::deque<std::string> events_;                       // JSON, oldest first
  std::deque<std::pair<int, std::string>> pointEvents_;  // for the event entities, oldest first
  bool statusDue_ = false;
  bool stageDue_ = true;
  // The commands handed to the panel and not yet answered, by ticket: name and id.
  struct Pending {
    std::string name, id;
  };
  std::map<uint64_t, Pending> pending_;
  uint64_t nextTicket_ = 1;
  std::deque<std::string> results_;  // JSON, oldest first
  bool voiceDue_ = false;
  uint64_t eventsDropped_ = 0;
  uint64_t droppedPublished_ = 0;
  bool connectedDue_ = false;  // connected since the last publishing
  bool discoveryDue_ = false;
  bool dropLogged_ = false;
};

}  // namespace zuduzer
