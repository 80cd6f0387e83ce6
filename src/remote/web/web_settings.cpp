/*
 * Fills WebSettings from the [web] section: each key's entry passes its value to StoreChecked with
 * the check for that key.
 */
#include "remote/web/web_settings.hpp"

#include "conffile/config_file.hpp"
#include "remote/web/web_request.hpp"

namespace zuduzer {
namespace {

using Value = const ConfigValue&;

// Each value is checked as it is read, so that a bad one names its line in the file.
bool StoreChecked(std::string& out, Value value, std::string& why,
                  bool (*check)(std::string_view, std::string&)) {
  std::string text;
  // The order matters: check sees text only once Text has succeeded, and a failure of either
  // leaves out as it was.
  if (!value.Text(text, why) || !check(text, why)) return false;
  out = text;
  return true;
}

// Fits the parser to the two-argument form StoreChecked takes; the parsed address is dropped, as
// the setting keeps the text.
bool CheckAddress(std::string_view text, std::string& why) {
  web::ListenAddress ignored;
  return web::ParseListenAddress(text, ignored, why);
}

constexpr ConfigKey<WebSettings> kWebKeys[] = {
    {"address", [](WebSettings& s, int, Value v,
                   std::string& why) { return StoreChecked(s.address, v, why, CheckAddress); }},
    {"token", [](WebSettings& s, int, Value v,
                 std::string& why) { return StoreChecked(s.token, v, why, web::CheckToken); }},
    {"public_url",
     [](WebSettings& s, int, Value v, std::string& why) {
       return StoreChecked(s.publicUrl, v, why, web::CheckPublicUrl);
     }},
};

}  // namespace

const ConfigSection<WebSettings> kWebConfigSection{"web", 0, kWebKeys};

}  // namespace zuduzer
