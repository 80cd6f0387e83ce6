#include "conffile/config_file.hpp"
#include "host/command_line.hpp"
#include "host/file_settings.hpp"
#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/remote_parts.hpp"
#include "remote/web/web_settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

TEST(ConfigFile, ReadsTheMqttSection) {
  FileSettings settings(kRemoteParts);
  std::string error;
  ASSERT_TRUE(ParseFileSettings(R"(# a comment
[mqtt]
broker = "mqtts://broker.lan:8884"
client_id = "panel-1"
prefix = "site/panel"
user = "panel"
password = "s3cret"
ca_file = "/etc/ssl/ca.pem"
keepalive = 20
queue = 50
remote_keys = true
discovery = false
discovery_prefix = "ha"
)",
                                "z.conf", settings, error))
      << error;
  const MqttSettings& m = SettingsOf<MqttSettings>(settings, kMqttPart);
  EXPECT_EQ(m.broker, "mqtts://broker.lan:8884");
  EXPECT_EQ(m.clientId, "panel-1");
  EXPECT_EQ(m.prefix, "site/panel");
  EXPECT_EQ(m.user, "panel");
  EXPECT_EQ(m.password, "s3cret");
  EXPECT_EQ(m.caFile, "/etc/ssl/ca.pem");
  EXPECT_EQ(m.keepAliveS, 20);
  EXPECT_EQ(m.queue, 50);
  EXPECT_TRUE(m.remoteKeys);
  EXPECT_FALSE(m.discovery);
  EXPECT_EQ(m.discoveryPrefix, "ha");

  // The numbered tables of the contacts, in either TOML form.
  FileSettings contacts(kRemoteParts);
  ASSERT_TRUE(ParseFileSettings(R"([mqtt.contact.5]
topic = "zigbee2mqtt/door"
field = "contact"
availability = "zigbee2mqtt/door/availability"
silence = 3600
[mqtt]
contact.6 = { topic = "esp/window", closed = "CLOSED", open = 0 }
)",
                                "z.conf", contacts, error))
      << error;
  const MqttContact& door = SettingsOf<MqttSettings>(contacts, kMqttPart).contacts[4];
  EXPECT_EQ(door.topic, "zigbee2mqtt/door");
  EXPECT_EQ(door.field, "contact");
  EXPECT_EQ(door.closed, "true");
  EXPECT_EQ(door.open, "false");
  EXPECT_EQ(door.availability, "zigbee2mqtt/door/availability");
  EXPECT_EQ(door.silenceS, 3600);
  EXPECT_EQ(SettingsOf<MqttSettings>(contacts, kMqttPart).contacts[5].closed, "CLOSED");
  EXPECT_EQ(SettingsOf<MqttSettings>(contacts, kMqttPart).contacts[5].open, "0");
  EXPECT_TRUE(SettingsOf<MqttSettings>(contacts, kMqttPart).contacts[0].topic.empty());

  // Nothing at all is fine: the defaults stand.
  FileSettings defaults(kRemoteParts);
  EXPECT_TRUE(ParseFileSettings("", "z.conf", defaults, error));
  EXPECT_TRUE(SettingsOf<MqttSettings>(defaults, kMqttPart).broker.empty());
  EXPECT_FALSE(SettingsOf<MqttSettings>(defaults, kMqttPart).remoteKeys);
}

TEST(ConfigFile, ReadsTheWebSection) {
  FileSettings settings(kRemoteParts);
  std::string error;
  ASSERT_TRUE(ParseFileSettings("[web]\naddress = \"0.0.0.0:8080\"\ntoken = \"0123456789abcdef\"\n",
                                "z.conf", settings, error))
      << error;
  EXPECT_EQ(SettingsOf<WebSettings>(settings, kWebPart).address, "0.0.0.0:8080");
  EXPECT_EQ(SettingsOf<WebSettings>(settings, kWebPart).token, "0123456789abcdef");
}

TEST(ConfigFile, ErrorsNameFileLineAndKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[mqtt]\nbrokr = \"mqtt://a\"\n", "z.conf:2: mqtt.brokr: unknown key"},
      {"\n\n[web2]\nport = 1\n", "z.conf:3: web2: unknown section"},
      {"colour = 1\n", "z.conf:1: colour: unknown key"},
      {"[mqtt]\nkeepalive = \"30\"\n",
       "z.conf:2: mqtt.keepalive: must be a whole number from 5 to 3600"},
      {"[mqtt]\nqueue = 0\n", "z.conf:2: mqtt.queue: must be a whole number from 1 to 1000000"},
      {"[mqtt]\nremote_keys = 1\n", "z.conf:2: mqtt.remote_keys: must be true or false"},
      {"[mqtt]\nuser = 7\n", "z.conf:2: mqtt.user: must be a text in quotes"},
      {"[mqtt]\nbroker = \"http://a\"\n",
       "z.conf:2: mqtt.broker: must be mqtt://HOST[:PORT], mqtts://HOST[:PORT] or unix:PATH"},
      {"[mqtt]\nprefix = \"a/#\"\n",
       "z.conf:2: mqtt.prefix: must be a topic without the wildcards + and #"},
      {"[mqtt]\nprefix = \"a/\"\n",
       "z.conf:2: mqtt.prefix: must be a topic that does not end with '/'"},
      // What the broker library would refuse at every publish is refused here.
      {"[mqtt]\nprefix = \"a\\tb\"\n", "z.conf:2: mqtt.prefix: must not hold control characters"},
      {"[mqtt]\nprefix = \"a\\uFFFF\"\n",
       "z.conf:2: mqtt.prefix: must not hold the non-characters"},
      {"[mqtt]\nclient_id = \"panel\\u0007\"\n",
       "z.conf:2: mqtt.client_id: must not hold control characters"},
      {"[mqtt]\ndiscovery_prefix = \"ha\\u009b\"\n",
       "z.conf:2: mqtt.discovery_prefix: must not hold control characters"},
      {"[mqtt]\nuser = 1979-05-27\n",
       "z.conf:2: mqtt.user: must be a plain value or an array of texts, not a table or a date"},
      {"[mqtt]\nuser = [\"a\"]\n", "z.conf:2: mqtt.user: must be a text in quotes"},
      {"[mqtt]\nuser = [1, 2]\n", "z.conf:2: mqtt.user: must be a plain value"},
      {"[mqtt]\nuser = { name = \"x\" }\n", "z.conf:2: mqtt.user: must be a plain value"},
      {"mqtt.broker = \"mqtt://a\"\nmqtt.port = 3\n", "z.conf:2: mqtt.port: unknown key"},
      {"[mqtt]\nuser = \"a\"\nuser = \"b\"\n", "z.conf:3:8: not TOML: "},
      {"[mqtt\n", "z.conf:1:"},
      {"[mqtt.contact.9]\ntopic = \"a\"\n", "z.conf:1: mqtt.contact.9: unknown section"},
      {"[mqtt.contact.05]\n", "z.conf:1: mqtt.contact.05: unknown section"},
      // Quoted keys with dots are names of their own, never the dotted path they resemble.
      {"[\"mqtt.contact.2\"]\ntopic = \"a\"\n", "z.conf:1: \"mqtt.contact.2\": unknown section"},
      {"[mqtt.\"contact.1\"]\ntopic = \"a\"\n", "z.conf:1: mqtt.\"contact.1\": unknown section"},
      {"[mqtt]\n\"contact.1.topic\" = \"a\"\n", "z.conf:2: mqtt.\"contact.1.topic\": unknown key"},
      {"[mqtt.contact]\ntopic = \"a\"\n", "z.conf:2: mqtt.contact.topic: unknown key"},
      {"[mqtt.contact.2]\nclosed = 1.5\n",
       "z.conf:2: mqtt.contact.2.closed: must be a text, a whole number, true or false"},
      {"[mqtt.contact.2]\ntopic = \"z2m/+\"\n",
       "z.conf:2: mqtt.contact.2.topic: must be a topic without the wildcards + and #"},
      {"[web]\naddress = \"127.0.0.1:99999\"\n", "z.conf:2: web.address: "},
      {"[web]\naddress = 8080\n", "z.conf:2: web.address: must be a text in quotes"},
      {"[web]\n\ntoken = \"short\"\n", "z.conf:3: web.token: "},
  };
  std::string longPrefix = "[mqtt]\nprefix = \"" + std::string(70000, 'a') + "\"\n";
  FileSettings longSettings(kRemoteParts);
  std::string longError;
  EXPECT_FALSE(ParseFileSettings(longPrefix, "z.conf", longSettings, longError));
  EXPECT_EQ(longError, "z.conf:2: mqtt.prefix: must be at most 65279 bytes");
  for (const Case& c : cases) {
    FileSettings settings(kRemoteParts);
    std::string error;
    EXPECT_FALSE(ParseFileSettings(c.text, "z.conf", settings, error)) << c.text;
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text << "\n" << error;
  }
}

TEST(ConfigFile, BrokerAddresses) {
  struct Case {
    const char* url;
    BrokerAddress::Kind kind;
    const char* host;
    int port;
  };
  const Case good[] = {
      {"mqtt://localhost", BrokerAddress::Kind::Tcp, "localhost", 1883},
      {"mqtt://10.0.0.2:1884/", BrokerAddress::Kind::Tcp, "10.0.0.2", 1884},
      {"mqtts://b.example", BrokerAddress::Kind::Tls, "b.example", 8883},
      {"mqtt://[::1]:1999", BrokerAddress::Kind::Tcp, "::1", 1999},
      {"mqtts://[fe80::1]", BrokerAddress::Kind::Tls, "fe80::1", 8883},
      {"unix:/run/mosquitto.sock", BrokerAddress::Kind::Unix, "/run/mosquitto.sock", 0},
  };
  for (const Case& c : good) {
    BrokerAddress address;
    std::string why;
    ASSERT_TRUE(ParseBrokerUrl(c.url, address, why)) << c.url << ": " << why;
    EXPECT_EQ(address.kind, c.kind) << c.url;
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
  }
  for (const char* bad : {"", "localhost", "mqtt://", "mqtt://:1883", "mqtt://a:0", "mqtt://a:",
                          "mqtt://a:65536", "mqtt://a:x", "mqtt://[::1", "mqtt://[::1]x",
                          "unix:", "mqtt://user:pw@host", "mqtt://::1", "mqtt://fe80::1:1883"}) {
    BrokerAddress address;
    std::string why;
    EXPECT_FALSE(ParseBrokerUrl(bad, address, why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(ConfigFile, WhereTheFileIs) {
  fake::TempDir dir;
  std::filesystem::path user = dir.Path() / "xdg" / "zuduzer" / "zuduzer.conf";
  std::filesystem::path home = dir.Path() / "home" / ".config" / "zuduzer" / "zuduzer.conf";
  std::filesystem::path system = dir.Path() / "etc.conf";
  std::string xdg = (dir.Path() / "xdg").string();
  std::string homeDir = (dir.Path() / "home").string();

  EXPECT_EQ(DefaultConfigFile(xdg.c_str(), homeDir.c_str(), system), "");
  dir.Write("etc.conf", "");
  EXPECT_EQ(DefaultConfigFile(xdg.c_str(), homeDir.c_str(), system), system);
  std::filesystem::create_directories(home.parent_path());
  dir.Write("home/.config/zuduzer/zuduzer.conf", "");
  EXPECT_EQ(DefaultConfigFile(nullptr, homeDir.c_str(), system), home);
  EXPECT_EQ(DefaultConfigFile("relative", homeDir.c_str(), system), home);
  // $XDG_CONFIG_HOME replaces ~/.config when it is set: its file missing, the system's counts.
  EXPECT_EQ(DefaultConfigFile(xdg.c_str(), homeDir.c_str(), system), system);
  std::filesystem::create_directories(user.parent_path());
  dir.Write("xdg/zuduzer/zuduzer.conf", "");
  EXPECT_EQ(DefaultConfigFile(xdg.c_str(), homeDir.c_str(), system), user);
}

TEST(ConfigFile, ExplicitFileAndPasswordFromTheEnvironment) {
  fake::TempDir dir;
  std::string file = (dir.Path() / "z.conf").string();
  FileSettings settings(kRemoteParts);
  std::string error;
  EXPECT_FALSE(LoadFileSettings(file, settings, error));
  EXPECT_EQ(error, file + ": the configuration file cannot be read");
  EXPECT_FALSE(LoadFileSettings(dir.Path().string(), settings, error));

  dir.Write("z.conf", "[mqtt]\nbroker = \"unix:/s\"\npassword = \"from-file\"\n");
  unsetenv(kMqttPasswordVariable);
  const CommandLine line;
  const MqttSettings& mqtt = SettingsOf<MqttSettings>(settings, kMqttPart);
  ASSERT_TRUE(LoadFileSettings(file, settings, error)) << error;
  ASSERT_TRUE(ApplyPartSecretsAndOptions(line, settings, error)) << error;
  EXPECT_EQ(mqtt.broker, "unix:/s");
  EXPECT_EQ(mqtt.password, "from-file");
  setenv(kMqttPasswordVariable, "from-env", 1);
  ASSERT_TRUE(LoadFileSettings(file, settings, error)) << error;
  ASSERT_TRUE(ApplyPartSecretsAndOptions(line, settings, error)) << error;
  unsetenv(kMqttPasswordVariable);
  EXPECT_EQ(mqtt.password, "from-env");
}

// Only a regular file of a sane size is read: a device, a FIFO with no writer or a huge file
// is refused at once with the reason.
TEST(ConfigFile, OnlyARegularFileOfASaneSizeIsRead) {
  fake::TempDir dir;
  const std::string fifo = (dir.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (dir.Path() / "big.conf").string();
  dir.Write("big.conf", "# " + std::string(kMostConfigBytes, 'x') + "\n");
  struct Case {
    std::string file;
    std::string why;
  };
  const Case cases[] = {
      {"/dev/zero", "the configuration file is not a regular file"},
      {fifo, "the configuration file is not a regular file"},
      {big, "the configuration file is larger than 1024 KB"},
  };
  for (const Case& c : cases) {
    FileSettings settings(kRemoteParts);
    std::string error;
    EXPECT_FALSE(LoadFileSettings(c.file, settings, error));
    EXPECT_EQ(error, c.file + ": " + c.why);
  }
}

}  // namespace
}  // namespace zuduzer
