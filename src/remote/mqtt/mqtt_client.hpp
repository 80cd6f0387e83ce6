// The panel on an MQTT broker, as the host makes it: one connection (mqtt_connection.hpp) with
// the parts that run on its thread: the publisher of the panel's state and events with Home
// Assistant discovery (mqtt_publisher.hpp), the command reader for remote keys
// (mqtt_commands.hpp), and the contacts of --gameport=mqtt read from sensors
// (mqtt_contacts.hpp). It never holds up the panel.
#pragma once

#include <memory>
#include <string>

#include "outbox/key_inbox.hpp"
#include "remote/mqtt/mqtt_connection.hpp"
#include "remote/mqtt/mqtt_contacts.hpp"
#include "remote/mqtt/mqtt_publisher.hpp"
#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/remote_consumer.hpp"

namespace zuduzer {

class MqttClient : public RemoteConsumer {
 public:
  // programName names the client ("zuduzer-HOSTNAME") when the settings do not. It publishes
  // what reports says; null: it publishes nothing, not even the status, and only reads contacts.
  MqttClient(MqttSettings settings, const std::string& programName, OutboxQueue* reports);
  ~MqttClient() override;
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // The client made and configured; null with error ("mqtt: ...").
  static std::unique_ptr<MqttClient> Make(MqttSettings settings, const std::string& programName,
                                          OutboxQueue* reports, std::string& error);

  // Checks the settings and makes the library's client; false with error.
  bool Configure(std::string& error);
  // The contacts for --gameport=mqtt; their topics are subscribed once this is called, before
  // Start. False with error when the settings name no contact.
  bool UseContacts(std::string& error);
  MqttContacts& Contacts() { return contacts_; }
  // Remote keys when the settings allow them and it publishes.
  bool TakesKeys() const override { return publisher_ != nullptr && settings_.remoteKeys; }
  // Starts the connection's thread, whose loop connects: a broker that is down now is reached
  // once it is up. Remote keys, when taken, go to keys.
  void Start(KeyInjector* keys) override;
  // Sends what it still can within about two seconds while connected, says "offline" and
  // disconnects; at once when the broker is away.
  void Stop() override;
  // Where Home Assistant links to the panel's page (the web mirror's).
  void LinkPage(const std::string& url) override;

 private:
  // The contacts' side of the connection: they count open while it is down.
  class ContactsLink : public MqttConnection::Part {
   public:
    explicit ContactsLink(MqttContacts& contacts) : contacts_(contacts) {}
    void OnConnection(bool up) override { contacts_.OnConnection(up); }

   private:
    MqttContacts& contacts_;
  };

  MqttSettings settings_;
  MqttConnection connection_;
  MqttContacts contacts_;
  ContactsLink contactsLink_{contacts_};
  bool contactsUsed_ = false;
  std::unique_ptr<MqttPublisher> publisher_;
};

}  // namespace zuduzer
