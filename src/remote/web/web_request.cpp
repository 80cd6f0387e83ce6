/*
 * Judges text from requests and settings by plain functions that keep no state and touch no
 * connection. Decide is the centre: it checks the host, then the path, the method and the token,
 * and returns a status and route for the server to carry out. ParseListenAddress supplies the
 * loopback flag that later switches on Decide's host check. The string views returned here point
 * into the caller's text, which must outlive them.
 */
#include "remote/web/web_request.hpp"

#include <arpa/inet.h>

#include "text/host_port.hpp"

namespace zuduzer::web {
namespace {

constexpr size_t kMinTokenLength = 16;
constexpr size_t kMaxTokenLength = 256;

// A header value's blanks; a line read from a file also loses the CR of its CR LF.
std::string_view Trim(std::string_view text) {
  return text::TrimBack(text::TrimFront(text, text::IsBlank),
                        [](char ch) { return text::IsBlank(ch) || ch == '\r'; });
}

bool IsLoopbackNumeric(const std::string& host, bool ipv6) {
  if (ipv6) {
    in6_addr address{};
    if (inet_pton(AF_INET6, host.c_str(), &address) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&address)) return true;
    return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
  }
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

std::string_view BearerToken(std::string_view authorization) {
  authorization = Trim(authorization);
  constexpr std::string_view kScheme = "bearer";
  // The length test comes first, so that reading the character after the scheme stays in range.
  // "Bearer abc" gives "abc"; "Bearerabc" gives nothing.
  if (authorization.size() <= kScheme.size() ||
      !text::EqualsNoCase(authorization.substr(0, kScheme.size()), kScheme) ||
      authorization[kScheme.size()] != ' ') {
    return {};
  }
  return Trim(authorization.substr(kScheme.size() + 1));
}

// Lengths are compared as text, not as numbers: "5, 5" agrees with "5", but "05" does not. No
// values at all agree.
bool LengthsAgree(const std::vector<std::string_view>& values) {
  std::string_view first;
  for (std::string_view value : values) {
    for (;;) {
      size_t comma = value.find(',');
      std::string_view one = Trim(value.substr(0, comma));
      if (first.empty()) first = one;
      if (one != first) return false;
      // Needed before the prefix is removed: npos + 1 wraps to 0, and the last piece would be read
      // forever.
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return true;
}

bool SameSecret(std::string_view given, std::string_view expected) {
  // A wrong length is recorded at the start, since the loop covers only the expected characters
  // and would not notice a longer text that begins with the secret. The loop has no early exit, so
  // its time does not tell where the first difference is.
  unsigned difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= g ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0 && !expected.empty();
}

bool IsLoopbackHost(std::string_view host) {
  text::HostPort split;
  if (!text::SplitHostPort(Trim(host), split)) return false;
  const std::string name(split.host);
  return text::EqualsNoCase(name, "localhost") || IsLoopbackNumeric(name, split.bracketed);
}

Decision Decide(const RequestHead& head, const AccessRules& rules) {
  // Comes before the paths, so a foreign host is refused even the page. A request without a Host
  // value passes.
  if (rules.loopbackOnly && !head.host.empty() && !IsLoopbackHost(head.host)) return {403};
  bool get = head.method == "GET" || head.method == "HEAD";
  bool post = head.method == "POST";
  bool authorised =
      !rules.token.empty() && SameSecret(BearerToken(head.authorization), rules.token);
  if (head.path == "/" || head.path == "/index.html") {
    // The page needs no token, even when one is set: it reads the token from the part after '#',
    // which a browser does not send.
    return get ? Decision{200, Route::Page} : Decision{405, Route::Page, "GET, HEAD"};
  }
  if (head.path == "/state") {
    if (!get) return {405, Route::State, "GET, HEAD"};
    if (!rules.token.empty() && !authorised) return {401, Route::State};
    return {200, Route::State};
  }
  bool acknowledge = head.path == "/command/acknowledge";
  if (acknowledge || head.path == "/command/reset") {
    Route route = acknowledge ? Route::Acknowledge : Route::Reset;
    if (!post) return {405, route, "POST"};
    if (rules.token.empty()) return {403, route};  // read-only
    if (!authorised) return {401, route};
    // 204 tells the server to run the command; the client gets 200 with the result as JSON.
    return {204, route};
  }
  return {404};
}

bool ParseListenAddress(std::string_view text, ListenAddress& out, std::string& why) {
  ListenAddress address;
  text::HostPort split;
  if (!text::SplitHostPort(text, split) || (split.bracketed && !split.hasPort)) {
    why = "an IPv6 address goes in brackets before the port: [ADDRESS]:PORT";
    return false;
  }
  // A port alone ("8080", ":8080") listens on the default host.
  std::string_view portText = split.hasPort ? split.port : split.host;
  // For "8080" the split puts the number in host, so the default address must stay.
  if (split.bracketed || (split.hasPort && !split.host.empty())) address.host = split.host;
  address.ipv6 = split.bracketed;
  if (address.host == "localhost") address.host = "127.0.0.1";
  // 65535 has five digits, so longer text is refused before it is parsed.
  if (portText.size() > 5 || !text::ParsePort(portText, 0, address.port)) {
    why = "the port is a number from 0 to 65535";
    return false;
  }
  // Big enough for either family; only inet_pton's verdict is used.
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(address.ipv6 ? AF_INET6 : AF_INET, address.host.c_str(), buffer) != 1) {
    why = "'" + address.host + "' is not a numeric IP address";
    return false;
  }
  address.loopback = IsLoopbackNumeric(address.host, address.ipv6);
  // Written only on success, so a failed parse leaves the caller's address untouched.
  out = address;
  return true;
}

bool CheckToken(std::string_view token, std::string& why) {
  if (token.size() < kMinTokenLength || token.size() > kMaxTokenLength) {
    why = "the token must be 16 to 256 characters long";
    return false;
  }
  for (char ch : token) {
    // Bytes above 127 fail whether char is signed (negative, so below the blank) or unsigned
    // (above '~').
    if (ch <= ' ' || ch > '~') {
      why = "the token may hold only visible ASCII characters";
      return false;
    }
  }
  return true;
}

bool CheckPublicUrl(std::string_view url, std::string& why) {
  constexpr size_t kMaxUrlLength = 2000;
  std::string_view rest;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() && text::EqualsNoCase(url.substr(0, scheme.size()), scheme))
      rest = url.substr(scheme.size());
  }
  if (rest.empty()) {
    why = "the address must begin with http:// or https://";
    return false;
  }
  if (url.size() > kMaxUrlLength) {
    why = "the address is longer than 2000 characters";
    return false;
  }
  for (char ch : url) {
    if (ch <= ' ' || ch > '~') {
      why = "the address may hold only visible ASCII characters (percent-encode others)";
      return false;
    }
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.front() == ':') {
    why = "the address names no host";
    return false;
  }
  if (authority.find('@') != std::string_view::npos) {
    why = "the address may not hold a user's name or password: it is published";
    return false;
  }
  if (url.find('#') != std::string_view::npos) {
    why =
        "the address may not hold a part after '#' (where the page reads its token): it is "
        "published";
    return false;
  }
  return true;
}

std::string TokenFromFileText(std::string_view text) {
  // Without a line end, find gives npos and the whole text is taken. An empty first line gives an
  // empty token, which CheckToken refuses.
  return std::string(Trim(text.substr(0, text.find('\n'))));
}

}  // namespace zuduzer::web
