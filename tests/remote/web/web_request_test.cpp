#include "remote/web/web_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zuduzer::web {
namespace {

constexpr const char* kToken = "0123456789abcdefXYZ";

TEST(WebRequest, DecidesEveryPathMethodAndCredential) {
  const std::string good = std::string("Bearer ") + kToken;
  struct Case {
    const char* method;
    const char* path;
    std::string authorization;
    const char* host;
    bool tokenSet;
    int status;
  };
  const Case cases[] = {
      {"GET", "/", "", "127.0.0.1:8080", false, 200},
      {"HEAD", "/index.html", "", "", false, 200},
      {"POST", "/", "", "", false, 405},
      {"GET", "/state", "", "localhost:1", false, 200},
      {"GET", "/state", "", "", true, 401},
      {"GET", "/state", "Bearer wrong-token-wrong-token", "", true, 401},
      {"GET", "/state", good, "", true, 200},
      {"GET", "/", "", "", true, 200},  // the page holds nothing of the panel
      {"PUT", "/state", good, "", true, 405},
      {"POST", "/command/acknowledge", good, "", false, 403},  // read-only
      {"POST", "/command/acknowledge", "", "", true, 401},
      {"POST", "/command/acknowledge", std::string("Basic ") + kToken, "", true, 401},
      {"POST", "/command/acknowledge", good + "x", "", true, 401},
      {"POST", "/command/acknowledge", good, "", true, 204},
      {"POST", "/command/reset", "bearer  " + std::string(kToken), "", true, 204},
      {"GET", "/command/reset", good, "", true, 405},
      {"POST", "/command/quit", good, "", true, 404},
      {"GET", "/state/", "", "", false, 404},
      {"GET", "/../etc/passwd", "", "", false, 404},
      // A page elsewhere whose name resolves to this machine reads nothing.
      {"GET", "/state", "", "evil.example:8080", false, 403},
      {"GET", "/", "", "127.0.0.1.evil.example", false, 403},
      {"GET", "/state", "", "[::1]:8080", false, 200},
      {"GET", "/state", "", " LocalHost ", false, 200},
      // A malformed name is no name of this machine.
      {"GET", "/state", "", "[::1]evil", false, 403},
      {"GET", "/state", "", "127.0.0.1:80:80", false, 403},
  };
  for (const Case& c : cases) {
    AccessRules rules{c.tokenSet ? kToken : "", true};
    Decision decision = Decide({c.method, c.path, c.authorization, c.host}, rules);
    EXPECT_EQ(decision.status, c.status)
        << c.method << " " << c.path << " [" << c.authorization << "] host " << c.host;
  }
  // Served beyond loopback, any name the machine goes by is taken.
  AccessRules open{"", false};
  EXPECT_EQ(Decide({"GET", "/state", "", "panel.home:8080"}, open).status, 200);
  EXPECT_EQ(Decide({"POST", "/command/reset", "", ""}, {kToken}).route, Route::Reset);
  EXPECT_STREQ(Decide({"GET", "/command/reset", "", ""}, {kToken}).allow, "POST");
}

TEST(WebRequest, SecretsCompareWhole) {
  EXPECT_TRUE(SameSecret(kToken, kToken));
  EXPECT_FALSE(SameSecret("", kToken));
  EXPECT_FALSE(SameSecret(std::string(kToken).substr(0, 10), kToken));
  EXPECT_FALSE(SameSecret(std::string(kToken) + "!", kToken));
  EXPECT_FALSE(SameSecret("", ""));  // no token set is never a match
  EXPECT_EQ(BearerToken("Bearer abc"), "abc");
  EXPECT_EQ(BearerToken("BEARER abc "), "abc");
  EXPECT_EQ(BearerToken("Bearerabc"), "");
  EXPECT_EQ(BearerToken("Bearer"), "");
}

TEST(WebRequest, ListenAddresses) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool loopback;
  };
  const Case cases[] = {
      {"8080", true, "127.0.0.1", 8080, true},
      {":0", true, "127.0.0.1", 0, true},
      {"127.0.0.1:0", true, "127.0.0.1", 0, true},
      {"localhost:80", true, "127.0.0.1", 80, true},
      {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
      {"192.168.1.20:8080", true, "192.168.1.20", 8080, false},
      {"[::1]:8080", true, "::1", 8080, true},
      {"[::]:8080", true, "::", 8080, false},
      {"", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:80a", false, "", 0, false},
      {"panel.home:80", false, "", 0, false},
      {"::1:8080", false, "", 0, false},
      {"[::1]8080", false, "", 0, false},
  };
  for (const Case& c : cases) {
    ListenAddress address;
    std::string error;
    bool parsed = ParseListenAddress(c.text, address, error);
    EXPECT_EQ(parsed, c.ok) << c.text << ": " << error;
    if (!c.ok || !parsed) continue;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    EXPECT_EQ(address.loopback, c.loopback) << c.text;
  }
}

TEST(WebRequest, TokenRules) {
  std::string why;
  EXPECT_TRUE(CheckToken(kToken, why)) << why;
  for (const std::string& bad : {std::string("short"), std::string(257, 'a'),
                                 std::string("0123456789 abcdef"),            // a blank
                                 std::string("0123456789abcdef\xc3\xa9")}) {  // not ASCII
    why.clear();
    EXPECT_FALSE(CheckToken(bad, why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
  EXPECT_EQ(TokenFromFileText("  0123456789abcdef \r\nsecond line\n"), "0123456789abcdef");
  EXPECT_EQ(TokenFromFileText(""), "");
}

// The page's public address is published (the broker's device link): never with a secret.
TEST(WebRequest, PublicUrlRules) {
  for (std::string_view good : {"https://panel.example.net/", "http://192.168.1.20:8080/",
                                "HTTPS://[2001:db8::1]/zuduzer/?kiosk=1", "http://cupboard-pc"}) {
    std::string why;
    EXPECT_TRUE(CheckPublicUrl(good, why)) << good << ": " << why;
  }
  for (std::string_view bad :
       {"panel.example.net", "ftp://panel/", "http://", "https:///path", "http://:8080/",
        "http://panel.example.net/#token=0123456789abcdef", "https://admin:secret@panel/",
        "http://panel example/", "http://panel/\xc3\xa9"}) {
    std::string why;
    EXPECT_FALSE(CheckPublicUrl(bad, why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
}  // namespace zuduzer::web
