#include "remote/mqtt/mqtt_part.hpp"

#include <memory>
#include <string>

#include "remote/mqtt/mqtt_client.hpp"
#include "remote/mqtt/mqtt_settings.hpp"

namespace zuduzer {
namespace {

constexpr RemoteOption kOptions[] = {
    {"mqtt",
     "  --mqtt=URL        an MQTT broker: mqtt://HOST[:PORT], mqtts://HOST[:PORT] or\n"
     "                    unix:PATH; the [mqtt] section of the configuration file holds\n"
     "                    the rest, the password too (MQTT.md)\n"},
};
constexpr RemoteSecret kSecrets[] = {{"mqtt-password", kMqttPasswordVariable, ""}};
constexpr const ConfigSection<MqttSettings>* kSections[] = {&kMqttConfigSection,
                                                            &kMqttContactConfigSection};

class MqttSetup : public RemotePartSetupOf<MqttSettings> {
 public:
  MqttSetup() : RemotePartSetupOf(kSections) {}

  bool TakeSecret(const RemoteSecret& /*secret*/, const std::string& value,
                  std::string& /*why*/) override {
    settings.password = value;
    return true;
  }

  bool TakeOption(std::string_view /*name*/, const std::string& value, std::string& why) override {
    BrokerAddress ignored;
    if (!ParseBrokerUrl(value, ignored, why)) return false;
    settings.broker = value;
    return true;
  }

  // Only the panel's runs connect (the set-up menu does not), and DEMO has topics and an id of
  // its own; a program without a panel connects only for the contacts of --gameport=mqtt, and
  // publishes nothing.
  std::unique_ptr<RemoteConsumer> Make(const RemoteRun& run, std::string& error) override {
    const bool panelRun = run.reports && (run.mode == "ALARM" || run.mode == "DEMO");
    readsContacts_ = run.gamePort == kMqttPart.gamePort && (panelRun || !run.reports);
    if (settings.broker.empty() || !(panelRun || readsContacts_)) return nullptr;
    MqttSettings forRun = settings;
    forRun.demo = run.mode == "DEMO";
    auto client = MqttClient::Make(forRun, std::string(run.program),
                                   panelRun ? &run.hub.Attach() : nullptr, error);
    client_ = client.get();
    return client;
  }

  bool Contacts(PartContacts& contacts, std::string& why) override {
    contacts = {};
    if (!readsContacts_) return true;  // a run that does not read the port
    if (client_ == nullptr) {
      why = "a broker is needed: --mqtt=URL, or broker in [mqtt]";
      return false;
    }
    if (!client_->UseContacts(why)) return false;
    contacts = {&client_->Contacts(), &client_->Contacts()};
    return true;
  }

 private:
  bool readsContacts_ = false;
  MqttClient* client_ = nullptr;  // owned by the run's remote set
};

}  // namespace

const RemotePart kMqttPart{
    "mqtt",
    kOptions,
    kSecrets,
    "mqtt",
    "'mqtt': eight sensors on the MQTT broker, named in the\n"
    "configuration file's [mqtt.contact.N] tables (MQTT.md)\n",
    []() -> std::unique_ptr<RemotePartSetup> { return std::make_unique<MqttSetup>(); }};

}  // namespace zuduzer
