// The web mirror's settings from the configuration file's [web] section: where it listens and
// the access token that allows acknowledge and reset. The command line's --web and
// --web-token-file, and the environment's ZUDUZER_WEB_TOKEN, come before them.
#pragma once

#include <string>
#include "conffile/config_file.hpp"

namespace zuduzer {

struct WebSettings {
  std::string address;  // "ADDRESS:PORT", ":PORT" or "PORT"; empty: no web mirror
  std::string token;    // empty: read-only
  // The page's address for others (the broker's device link), when not the listening one.
  std::string publicUrl;
};

extern const ConfigSection<WebSettings> kWebConfigSection;

}  // namespace zuduzer
