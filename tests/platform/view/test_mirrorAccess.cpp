/*
 * Checks which requests a loopback server accepts and how its secrets are handed out. Each request
 * given to checkAccess is judged by its Host and by what it says of its origin, and a table row
 * pairs it with the verdict expected. SessionKeys has one launch key at a time: exchange trades it
 * for a page secret and puts a new launch key in its place, so the calls in that test build on
 * each other and cannot be reordered.
 */
#include "platform/view/mirrorAccess.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace vxview {
namespace {

// The request is filled by position: method, Host, Origin, then the fetch-site value. An empty
// string stands for a header that was not sent.
struct AccessCase {
  const char* name;
  AccessRequest request;
  AccessVerdict expected;
};

TEST(MirrorAccess, DecidesWhereARequestComesFrom) {
  // An absent Origin is accepted for GET but refused for POST, so a POST has to show that it comes
  // from the server's own page. An Origin has to match in scheme, host and port: https on the
  // right port is still foreign.
  const AccessCase cases[] = {
      {"plain GET", {"GET", "127.0.0.1:8779", "", ""}, AccessVerdict::allowed},
      {"localhost", {"GET", "localhost:8779", "", ""}, AccessVerdict::allowed},
      {"ipv6 loopback", {"GET", "[::1]:8779", "", ""}, AccessVerdict::allowed},
      {"rebound name", {"GET", "evil.example:8779", "", ""}, AccessVerdict::foreignHost},
      {"name ending in a loopback address", {"GET", "127.0.0.1.evil.example:8779", "", ""}, AccessVerdict::foreignHost},
      {"other port", {"GET", "127.0.0.1:8780", "", ""}, AccessVerdict::foreignHost},
      {"no Host", {"GET", "", "", ""}, AccessVerdict::foreignHost},
      {"foreign Origin", {"GET", "127.0.0.1:8779", "http://evil.example", ""}, AccessVerdict::foreignOrigin},
      {"Origin of another port", {"POST", "127.0.0.1:8779", "http://127.0.0.1:9000", ""}, AccessVerdict::foreignOrigin},
      {"https Origin", {"POST", "127.0.0.1:8779", "https://127.0.0.1:8779", ""}, AccessVerdict::foreignOrigin},
      {"null Origin", {"POST", "127.0.0.1:8779", "null", ""}, AccessVerdict::foreignOrigin},
      {"cross-site fetch", {"GET", "127.0.0.1:8779", "", "cross-site"}, AccessVerdict::foreignOrigin},
      {"same-site fetch (another port)", {"GET", "127.0.0.1:8779", "", "same-site"}, AccessVerdict::foreignOrigin},
      {"same-origin POST", {"POST", "127.0.0.1:8779", "http://127.0.0.1:8779", "same-origin"}, AccessVerdict::allowed},
      {"POST without Origin", {"POST", "127.0.0.1:8779", "", ""}, AccessVerdict::foreignOrigin},
  };
  for (const auto& c : cases) EXPECT_EQ(checkAccess(8779, c.request), c.expected) << c.name;
}

TEST(MirrorAccess, AnyPortBehindARelay) {
  // Port 0 lifts only the port check. The name must still be a loopback one, as the second request
  // shows.
  EXPECT_EQ(checkAccess(0, {"GET", "127.0.0.1:18779", "", ""}), AccessVerdict::allowed);
  EXPECT_EQ(checkAccess(0, {"GET", "evil.example:18779", "", ""}), AccessVerdict::foreignHost);
}

TEST(MirrorAccess, TheLaunchKeyIsTakenOnceAndPageSecretsAreBounded) {
  SessionKeys keys;
  ASSERT_TRUE(keys.reset("first-key-of-the-test"));
  EXPECT_EQ(keys.launchKey(), "first-key-of-the-test");
  // Differs from the key in the case of its last letter only. A failed exchange must not use the
  // key up, since the right one is still accepted below.
  EXPECT_EQ(keys.exchange("first-key-of-the-tesT"), "");
  EXPECT_EQ(keys.exchange(""), "");
  std::string page = keys.exchange("first-key-of-the-test");
  ASSERT_EQ(page.size(), 64u);
  EXPECT_NE(keys.launchKey(), "first-key-of-the-test");
  EXPECT_EQ(keys.exchange("first-key-of-the-test"), "") << "a second use";
  EXPECT_TRUE(keys.pageKnown(page));
  EXPECT_FALSE(keys.pageKnown(keys.launchKey())) << "the launch key is no page secret";
  EXPECT_FALSE(keys.pageKnown(""));

  std::string before = keys.launchKey();
  std::string renewed = keys.renewLaunch();
  EXPECT_NE(renewed, before);
  EXPECT_EQ(keys.exchange(before), "");

  // The oldest page secrets give way; one in use stays.
  std::vector<std::string> pages;
  // Each exchange replaces the launch key, so it is read anew on every turn. Asking for `page` on
  // every turn is what keeps it: it is older than all of `pages`, and maxPages + 4 newer secrets
  // would otherwise push it out. pages[0] is not asked about until the end and is dropped.
  for (size_t i = 0; i < SessionKeys::maxPages + 4; ++i) {
    pages.push_back(keys.exchange(keys.launchKey()));
    EXPECT_TRUE(keys.pageKnown(page));
  }
  EXPECT_TRUE(keys.pageKnown(page));
  EXPECT_FALSE(keys.pageKnown(pages[0]));
  EXPECT_TRUE(keys.pageKnown(pages.back()));
}

TEST(MirrorAccess, LaunchKeysACallerMayChoose) {
  // The bounds are inclusive at 128, and 16 characters are enough. The two keys with '#' and a
  // space are 18 long, so it is the character that gets them refused, not the length.
  EXPECT_TRUE(validLaunchKey("0123456789abcdef"));
  EXPECT_TRUE(validLaunchKey(std::string(128, 'A')));
  EXPECT_FALSE(validLaunchKey("short"));
  EXPECT_FALSE(validLaunchKey(std::string(129, 'a')));
  EXPECT_FALSE(validLaunchKey("0123456789abcdef#x"));
  EXPECT_FALSE(validLaunchKey("0123456789abcdef x"));
  // Two empty secrets do not count as equal, so an unset one cannot be matched by sending nothing.
  EXPECT_FALSE(secretsEqual("", ""));
}

TEST(MirrorAccess, LoopbackHostNames) {
  struct {
    const char* host;
    int port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", 0, true},
      {"127.0.0.1:80", 80, true},
      {"127.0.0.1", 80, true},
      {"127.1.2.3:8779", 8779, true},
      {"LOCALHOST:8779", 8779, true},
      {"[::1]", 0, true},
      {"[::1]:8779", 8779, true},
      {"127.0.0.01", 0, false},
      {"127.1", 0, false},
      {"0x7f.0.0.1", 0, false},
      {"128.0.0.1", 0, false},
      {"127.0.0.256", 0, false},
      {"localhost.", 0, false},
      {"127.0.0.1:", 0, false},
      {"127.0.0.1:99999", 0, false},
      {"127.0.0.1:80x", 0, false},
      {"[::2]", 0, false},
      {"[::1]x", 0, false},
      {"192.0.2.1", 0, false},
      {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackHost(c.host, c.port), c.loopback) << c.host;
}

TEST(MirrorAccess, SecretsAreFreshHex) {
  // The set drops repeats, so eight entries at the end mean eight different secrets.
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::string s = makeSecret();
    ASSERT_EQ(s.size(), 64u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(MirrorAccess, PolicyForbidsInlineScriptAndForeignSources) {
  std::string_view csp = contentSecurityPolicy;
  EXPECT_NE(csp.find("default-src 'none'"), std::string_view::npos);
  EXPECT_NE(csp.find("script-src 'self'"), std::string_view::npos);
  // Searches the whole policy, so the word may not appear under any directive, styles included.
  EXPECT_EQ(csp.find("unsafe-inline"), std::string_view::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string_view::npos);
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string_view::npos);
}

}  // namespace
}  // namespace vxview
