// What the web mirror answers to a request, decided from the request's method, path and the two
// headers that matter, before anything is served: the page, the state document, or one of the
// two commands, each only with the access token when one is set. Also the listening address and
// token rules of the option. Bytes from outside: kept free of the server so it can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuduzer::web {

enum class Route : uint8_t { Page, State, Acknowledge, Reset };

struct RequestHead {
  std::string_view method;
  std::string_view path;           // without the query
  std::string_view authorization;  // the header's value; empty when absent
  std::string_view host;           // likewise
};

struct AccessRules {
  std::string token;  // empty: read-only, and nothing needs a token
  // The server listens on loopback only: a request that names another host (a page elsewhere
  // whose name was made to resolve to this machine) is refused.
  bool loopbackOnly = true;
};

struct Decision {
  int status = 404;
  Route route = Route::Page;    // what to serve when status is 200 or 204
  const char* allow = nullptr;  // the methods a path takes, with 405
};

Decision Decide(const RequestHead& head, const AccessRules& rules);

// The credential of "Bearer CREDENTIAL" (the scheme in any letter case); empty for anything else.
std::string_view BearerToken(std::string_view authorization);
// Equal secrets, in a time that depends only on the expected secret's length.
bool SameSecret(std::string_view given, std::string_view expected);
// The values of every Content-Length field of a request name one length (a field may hold a
// list). Two different lengths make the message's end ambiguous (a proxy in front may have
// taken the other one): such a request is answered 400 and its connection closed.
bool LengthsAgree(const std::vector<std::string_view>& values);
// A Host header naming this machine's loopback: localhost, 127.x.x.x or [::1], any port.
bool IsLoopbackHost(std::string_view host);

struct ListenAddress {
  std::string host = "127.0.0.1";  // numeric IPv4 or IPv6 (no brackets)
  int port = 0;
  bool ipv6 = false;
  bool loopback = true;
};

// "ADDRESS:PORT", ":PORT" or "PORT" (loopback), IPv6 addresses in brackets; port 0 picks a free
// one. False, with why, for any other text.
bool ParseListenAddress(std::string_view text, ListenAddress& out, std::string& why);

// A token is 16 to 256 visible ASCII characters. False, with why, when it is not one.
bool CheckToken(std::string_view token, std::string& why);
// The address people reach the page by when it is not the listening one (a proxy, a name, a
// forwarded port): an absolute http:// or https:// URL of visible ASCII with a host, and neither
// a user's credentials nor a part after '#' (where the page reads its token), since it is
// published (to the broker). False, with why, when it is not one.
bool CheckPublicUrl(std::string_view url, std::string& why);
// The token of a token file: its first line without the line end and surrounding blanks.
std::string TokenFromFileText(std::string_view text);

}  // namespace zuduzer::web
