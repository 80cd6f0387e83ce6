#include "remote/mqtt/mqtt_client.hpp"

#include "platform/machine_name.hpp"

namespace zuduzer {
namespace {

// The settings with the client id and the prefix made when the file gives none; a DEMO run has
// its own of both.
MqttSettings Resolved(MqttSettings settings, const std::string& programName,
                      const std::string& hostName) {
  if (settings.clientId.empty()) settings.clientId = programName + "-" + hostName;
  if (settings.prefix.empty()) settings.prefix = "zuduzer/" + hostName;
  if (settings.demo) {
    settings.clientId += "-demo";
    settings.prefix += "/demo";
  }
  return settings;
}

}  // namespace

MqttClient::MqttClient(MqttSettings settings, const std::string& programName, OutboxQueue* reports)
    : settings_(Resolved(std::move(settings), programName, MachineName("localhost"))),
      connection_(settings_),
      contacts_(settings_.contacts, settings_.bridge) {
  if (reports != nullptr)
    publisher_ =
        std::make_unique<MqttPublisher>(connection_, settings_, MachineName("localhost"), *reports);
}

MqttClient::~MqttClient() {
  Stop();
}

std::unique_ptr<MqttClient> MqttClient::Make(MqttSettings settings, const std::string& programName,
                                             OutboxQueue* reports, std::string& error) {
  auto client = std::make_unique<MqttClient>(std::move(settings), programName, reports);
  if (client->Configure(error)) return client;
  error = "mqtt: " + error;
  return nullptr;
}

bool MqttClient::Configure(std::string& error) {
  return connection_.Configure(error);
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

void MqttClient::LinkPage(const std::string& url) {
  if (publisher_) publisher_->LinkPage(url);
}

void MqttClient::Start(KeyInjector* keys) {
  if (publisher_) {
    publisher_->Prepare(TakesKeys() ? keys : nullptr);
    connection_.Add(*publisher_);
  }
  if (contactsUsed_) {
    for (const std::string& topic : contacts_.Topics()) {
      connection_.Subscribe(topic, [this, topic](std::string_view payload, bool) {
        contacts_.OnMessage(topic, payload);
      });
    }
    connection_.Add(contactsLink_);
  }
  // Contacts from a hung broker would keep their last readings until the keep-alive gives up on
  // it, after about twice its period: a short one has them in trouble within about 12 s.
  int keepAliveS = settings_.keepAliveS;
  if (keepAliveS == 0) keepAliveS = contactsUsed_ ? kContactsKeepAliveS : kKeepAliveS;
  connection_.Start(keepAliveS);
}

void MqttClient::Stop() {
  connection_.Stop();
}

}  // namespace zuduzer
