#pragma once

// Host and port as addresses write them: HOST, HOST:PORT, [ADDRESS] or [ADDRESS]:PORT, an IPv6
// address always in brackets. What a host may be and which ports are good is each caller's to
// say; this only splits.

#include <cstdint>
#include <string_view>

#include "text/text.hpp"

namespace zuduzer::text {

struct HostPort {
  std::string_view host;  // without the brackets
  std::string_view port;  // what follows the ':', when there is one
  bool bracketed = false;
  bool hasPort = false;  // a ':' after the host, even with nothing after it
};

// false when a '[' is not closed or its ']' is followed by anything but ":PORT". Without
// brackets the last ':' ends the host, so a host that still holds a ':' is an IPv6 address
// written without its brackets.
constexpr bool SplitHostPort(std::string_view text, HostPort& out) {
  out = {};
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view after = text.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return false;
    out.host = text.substr(1, close - 1);
    out.bracketed = true;
    out.hasPort = !after.empty();
    if (out.hasPort) out.port = after.substr(1);
    return true;
  }
  const size_t colon = text.rfind(':');
  out.host = text.substr(0, colon);
  out.hasPort = colon != std::string_view::npos;
  if (out.hasPort) out.port = text.substr(colon + 1);
  return true;
}

// A port in decimal digits from least to 65535.
inline bool ParsePort(std::string_view text, uint16_t least, int& port) {
  uint32_t number = 0;
  if (!ParseWhole(text, number) || number < least || number > 65535) return false;
  port = static_cast<int>(number);
  return true;
}

}  // namespace zuduzer::text
