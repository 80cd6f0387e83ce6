#include "host/file_settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/command_line.hpp"
#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/remote_parts.hpp"
#include "remote/web/web_settings.hpp"

namespace zuduzer {
namespace {

// A part's options are the program's only when the part is in its list.
TEST(RemotePartList, OptionsComeFromTheProgramsParts) {
  constexpr const RemotePart* kBrokerOnly[] = {&kMqttPart};
  const std::vector<std::string> args = {"--web=0", "--mqtt", "unix:/s", "DEMO"};
  CommandLine line = ParseCommandLine(args, PartOptionNames(kRemoteParts));
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.partOptions["web"], "0");
  EXPECT_EQ(line.partOptions["mqtt"], "unix:/s");
  EXPECT_EQ(line.words, std::vector<std::string>{"DEMO"});
  EXPECT_EQ(ParseCommandLine(args, PartOptionNames(kBrokerOnly)).error, "unknown option '--web=0'");
  EXPECT_NE(PartsHelp(kRemoteParts).find("--web-token-file=PATH"), std::string::npos);
  EXPECT_EQ(PartsHelp(kBrokerOnly).find("--web"), std::string::npos);
}

// The file first, then the secrets over it, then the command line's options; a value from any
// of them that its part refuses is told with where it came from.
TEST(RemotePartList, SecretsAndOptionsOverTheFile) {
  unsetenv("ZUDUZER_WEB_TOKEN");
  unsetenv("CREDENTIALS_DIRECTORY");
  auto settingsFrom = [](const char* text) {
    FileSettings settings(kRemoteParts);
    std::string error;
    EXPECT_TRUE(ParseFileSettings(text, "z.conf", settings, error)) << error;
    return settings;
  };
  const char* file = "[web]\naddress = \"127.0.0.1:1\"\ntoken = \"from-the-file-0123\"\n";
  CommandLine line = ParseCommandLine({"--web=0"}, PartOptionNames(kRemoteParts));
  FileSettings settings = settingsFrom(file);
  std::string error;
  ASSERT_TRUE(ApplyPartSecretsAndOptions(line, settings, error)) << error;
  EXPECT_EQ(SettingsOf<WebSettings>(settings, kWebPart).address, "0");
  EXPECT_EQ(SettingsOf<WebSettings>(settings, kWebPart).token, "from-the-file-0123");

  setenv("ZUDUZER_WEB_TOKEN", "from-the-environment", 1);
  settings = settingsFrom(file);
  ASSERT_TRUE(ApplyPartSecretsAndOptions(line, settings, error)) << error;
  EXPECT_EQ(SettingsOf<WebSettings>(settings, kWebPart).token, "from-the-environment");
  setenv("ZUDUZER_WEB_TOKEN", "short", 1);
  settings = settingsFrom(file);
  EXPECT_FALSE(ApplyPartSecretsAndOptions(line, settings, error));
  EXPECT_TRUE(error.starts_with("ZUDUZER_WEB_TOKEN: ")) << error;
  unsetenv("ZUDUZER_WEB_TOKEN");

  line = ParseCommandLine({"--mqtt=http://a"}, PartOptionNames(kRemoteParts));
  settings = settingsFrom("[mqtt]\nbroker = \"unix:/s\"\n");
  EXPECT_FALSE(ApplyPartSecretsAndOptions(line, settings, error));
  EXPECT_TRUE(error.starts_with("--mqtt=http://a: must be mqtt://")) << error;
}

}  // namespace
}  // namespace zuduzer
