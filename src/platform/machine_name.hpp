// The machine's own name, as the remote parts show it (the broker's default client id and
// topics, the notify command's events, the web mirror's title and link). Declared here so that
// the remote parts share one; the machine implements it (platform/linux/base/).
#pragma once

#include <string>
#include <string_view>

namespace zuduzer {

// The host name, or otherwise when the system has none to give.
std::string MachineName(std::string_view otherwise);

}  // namespace zuduzer
