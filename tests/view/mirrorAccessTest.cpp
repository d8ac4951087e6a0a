/*
 * Checks the mirror's access rules through plain function calls, with no server or socket
 * involved. checkAccess weighs a request against a policy of token, session secret and port, and
 * its verdict tells whether to serve, to exchange the token, or why to refuse. The other tests
 * cover the pieces around that decision: recognizing loopback hosts, comparing and making secrets,
 * the cookie's attributes and the content security policy.
 */
#include "platform/view/mirrorAccess.h"

#include <gtest/gtest.h>

#include <set>

namespace vxview {
namespace {

// The two secrets differ so that a case can present one in the other's place and expect noSession.
const AccessPolicy policy{"tok123", "sess456", 8779};

// The request's braces hold, in order, the method, Host, Origin, the fetch-site value, the Cookie
// header and the token from the address.
struct AccessCase {
  const char* name;
  AccessRequest request;
  AccessVerdict expected;
};

// The verdicts also fix an order: a foreign Host is refused even with the right token. A GET
// passes without an Origin, but a POST needs one that matches scheme, host and port, and a POST
// with the right token still gets no session.
TEST(MirrorAccess, DecidesEveryKindOfRequest) {
  const AccessCase cases[] = {
      {"no token, no cookie", {"GET", "127.0.0.1:8779", "", "", "", ""}, AccessVerdict::noSession},
      {"wrong token", {"GET", "127.0.0.1:8779", "", "", "", "tok124"}, AccessVerdict::noSession},
      {"token prefix", {"GET", "127.0.0.1:8779", "", "", "", "tok12"}, AccessVerdict::noSession},
      {"right token", {"GET", "127.0.0.1:8779", "", "", "", "tok123"}, AccessVerdict::exchangeToken},
      {"session cookie", {"GET", "127.0.0.1:8779", "", "", "a=1; vxc_session=sess456", ""}, AccessVerdict::allowed},
      {"wrong cookie", {"GET", "127.0.0.1:8779", "", "", "vxc_session=sess457", ""}, AccessVerdict::noSession},
      {"token as cookie", {"GET", "127.0.0.1:8779", "", "", "vxc_session=tok123", ""}, AccessVerdict::noSession},
      {"similar cookie name", {"GET", "127.0.0.1:8779", "", "", "xvxc_session=sess456", ""}, AccessVerdict::noSession},
      {"localhost", {"GET", "localhost:8779", "", "", "vxc_session=sess456", ""}, AccessVerdict::allowed},
      {"ipv6 loopback", {"GET", "[::1]:8779", "", "", "vxc_session=sess456", ""}, AccessVerdict::allowed},
      {"rebound name", {"GET", "evil.example:8779", "", "", "vxc_session=sess456", ""}, AccessVerdict::foreignHost},
      {"name ending in a loopback address", {"GET", "127.0.0.1.evil.example:8779", "", "", "", "tok123"},
       AccessVerdict::foreignHost},
      {"other port", {"GET", "127.0.0.1:8780", "", "", "vxc_session=sess456", ""}, AccessVerdict::foreignHost},
      {"no Host", {"GET", "", "", "", "vxc_session=sess456", ""}, AccessVerdict::foreignHost},
      {"foreign Origin", {"GET", "127.0.0.1:8779", "http://evil.example", "", "vxc_session=sess456", ""},
       AccessVerdict::foreignOrigin},
      {"Origin of another port", {"POST", "127.0.0.1:8779", "http://127.0.0.1:9000", "", "vxc_session=sess456", ""},
       AccessVerdict::foreignOrigin},
      {"https Origin", {"POST", "127.0.0.1:8779", "https://127.0.0.1:8779", "", "vxc_session=sess456", ""},
       AccessVerdict::foreignOrigin},
      {"null Origin", {"POST", "127.0.0.1:8779", "null", "", "vxc_session=sess456", ""}, AccessVerdict::foreignOrigin},
      {"cross-site fetch", {"GET", "127.0.0.1:8779", "", "cross-site", "vxc_session=sess456", ""},
       AccessVerdict::foreignOrigin},
      {"same-origin POST", {"POST", "127.0.0.1:8779", "http://127.0.0.1:8779", "same-origin", "vxc_session=sess456", ""},
       AccessVerdict::allowed},
      {"POST without Origin", {"POST", "127.0.0.1:8779", "", "", "vxc_session=sess456", ""},
       AccessVerdict::foreignOrigin},
      {"POST cannot exchange the token", {"POST", "127.0.0.1:8779", "http://127.0.0.1:8779", "", "", "tok123"},
       AccessVerdict::noSession},
  };
  // EXPECT lets the loop go on after a failure, and the name tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(checkAccess(policy, c.request), c.expected) << c.name;
}

// Port 0 in the policy drops the port comparison, as a relay may listen on another port (here
// 18779). The host name is still checked.
TEST(MirrorAccess, AnyPortBehindARelay) {
  AccessPolicy relayed = policy;
  relayed.port = 0;
  AccessRequest request{"GET", "127.0.0.1:18779", "", "", "vxc_session=sess456", ""};
  EXPECT_EQ(checkAccess(relayed, request), AccessVerdict::allowed);
  request.host = "evil.example:18779";
  EXPECT_EQ(checkAccess(relayed, request), AccessVerdict::foreignHost);
}

// Two empty strings are equal as text, so without this rule a policy with no secrets would let in
// a request whose cookie value is empty.
TEST(MirrorAccess, EmptySecretsNeverMatch) {
  AccessPolicy empty{"", "", 0};
  EXPECT_EQ(checkAccess(empty, {"GET", "127.0.0.1", "", "", "vxc_session=", ""}), AccessVerdict::noSession);
  EXPECT_FALSE(secretsEqual("", ""));
}

TEST(MirrorAccess, LoopbackHostNames) {
  struct {
    const char* host;
    int port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", 0, true},       {"127.0.0.1:80", 80, true},   {"127.0.0.1", 80, true},
      {"127.1.2.3:8779", 8779, true}, {"LOCALHOST:8779", 8779, true}, {"[::1]", 0, true},
      {"[::1]:8779", 8779, true},   {"127.0.0.01", 0, false},     {"127.1", 0, false},
      {"0x7f.0.0.1", 0, false},     {"128.0.0.1", 0, false},      {"127.0.0.256", 0, false},
      {"localhost.", 0, false},     {"127.0.0.1:", 0, false},     {"127.0.0.1:99999", 0, false},
      {"127.0.0.1:80x", 0, false},  {"[::2]", 0, false},          {"[::1]x", 0, false},
      {"192.0.2.1", 0, false},      {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackHost(c.host, c.port), c.loopback) << c.host;
}

// rfind with position 0 tests the beginning of the string. HttpOnly hides the cookie from page
// scripts, SameSite=Strict keeps browsers from sending it with requests that other sites start,
// and Path=/ covers the whole server.
TEST(MirrorAccess, SessionCookieIsHttpOnlyAndStrict) {
  std::string cookie = sessionCookie("abc");
  EXPECT_EQ(cookie.rfind("vxc_session=abc;", 0), 0u);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("Path=/"), std::string::npos);
}

// 64 hex digits carry 256 bits. The set drops duplicates, so a size of 8 means that no secret was
// repeated.
TEST(MirrorAccess, SecretsAreFreshHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::string s = makeSecret();
    ASSERT_EQ(s.size(), 64u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 8u);
}

// default-src 'none' blocks the kinds of content that no other directive allows. frame-ancestors
// doesn't fall back to default-src, so it has to be present by itself.
TEST(MirrorAccess, PolicyForbidsInlineScriptAndForeignSources) {
  std::string_view csp = contentSecurityPolicy;
  EXPECT_NE(csp.find("default-src 'none'"), std::string_view::npos);
  EXPECT_NE(csp.find("script-src 'self'"), std::string_view::npos);
  EXPECT_EQ(csp.find("unsafe-inline"), std::string_view::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string_view::npos);
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string_view::npos);
}

}  // namespace
}  // namespace vxview
