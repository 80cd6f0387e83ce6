/*
 * Turns the web options and the token into settings, and the settings into a running server. Each
 * value is checked as it is taken, so a bad one fails with its reason before anything listens.
 * Make then passes what was stored to MakeWebServer, which returns null without an error when no
 * address was set.
 */
#include "remote/web/web_part.hpp"

#include <memory>
#include <string>

#include "remote/web/web_request.hpp"
#include "remote/web/web_server.hpp"
#include "remote/web/web_settings.hpp"

namespace zuduzer {
namespace {

constexpr RemoteOption kOptions[] = {
    {"web",
     "  --web=[ADDRESS:]PORT  show the panel in a browser at http://ADDRESS:PORT/\n"
     "                    (address 127.0.0.1 unless given; port 0 picks a free one,\n"
     "                    named in the log); read-only unless a token is set\n"},
    {"web-token-file",
     "  --web-token-file=PATH  the access token for the browser's acknowledge and reset\n"
     "                    (else the environment variable ZUDUZER_WEB_TOKEN), 16 to 256\n"
     "                    visible characters; the page is opened as .../#token=TOKEN\n"},
};
constexpr RemoteSecret kSecrets[] = {{"web-token", "ZUDUZER_WEB_TOKEN", "web-token-file"}};
constexpr const ConfigSection<WebSettings>* kSections[] = {&kWebConfigSection};

class WebSetup : public RemotePartSetupOf<WebSettings> {
 public:
  WebSetup() : RemotePartSetupOf(kSections) {}

  bool TakeSecret(const RemoteSecret& /*secret*/, const std::string& value,
                  std::string& why) override {
    // The text is cut to its trimmed first line before the check, so a file's line end does not
    // count as a bad character. A refused token leaves the settings as they were.
    std::string token = web::TokenFromFileText(value);
    if (!web::CheckToken(token, why)) return false;
    settings.token = token;
    return true;
  }

  bool TakeOption(std::string_view name, const std::string& value, std::string& why) override {
    if (name != "web") return true;  // the token's file: read as its secret
    // Parsed here only for its verdict: the text is what is stored, and MakeWebServer parses it
    // again.
    web::ListenAddress ignored;
    if (!web::ParseListenAddress(value, ignored, why)) return false;
    settings.address = value;
    addressSource_ = "--web";
    return true;
  }

  std::unique_ptr<RemoteConsumer> Make(const RemoteRun& run, std::string& error) override {
    return web::MakeWebServer(settings, addressSource_, run.hub, error);
  }

 private:
  // Prefixes the address in MakeWebServer's errors, so that they name the setting the address came
  // from.
  std::string addressSource_ = "web.address";
};

}  // namespace

const RemotePart kWebPart{
    "web",    kOptions,
    kSecrets, "",
    "",       []() -> std::unique_ptr<RemotePartSetup> {
                            return std::make_unique<WebSetup>(); }};

}  // namespace zuduzer
