// Who may talk to the browser mirror: the one-time key printed in the address's fragment, the page
// secret it is exchanged for (sent by the page's script in a header, never by the browser on its own),
// and the Host/Origin checks that keep other sites and rebound DNS names out. No cookie: cookies do not
// keep ports apart, so any other program on the loopback could receive or overwrite one.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vxview {

// A fresh random secret as 64 hex digits; empty when the system cannot give randomness.
std::string makeSecret();

// Compares two secrets in time that depends only on their lengths.
bool secretsEqual(std::string_view a, std::string_view b);

// The headers a page sends its secrets in. Browsers attach headers only when a script says so, and only
// a script of our own origin (scheme, host and port) holds the page's secret: a program on another
// loopback port that the browser is sent to gets nothing it could use here.
inline constexpr std::string_view launchHeader = "X-Vxc-Launch";  // the printed one-time key
inline constexpr std::string_view pageHeader = "X-Vxc-Page";      // the page's own secret

// What the origin check needs to know of a request; header values are empty when absent.
struct AccessRequest {
  std::string_view method;     // "GET", "POST", ...
  std::string_view host;       // Host header
  std::string_view origin;     // Origin header
  std::string_view fetchSite;  // Sec-Fetch-Site header
};

enum class AccessVerdict {
  allowed,        // may go on to the route (which checks a secret where it needs one)
  foreignHost,    // Host is not a loopback name (DNS rebinding) or names another port
  foreignOrigin,  // a cross-site request, or a change without Origin
};

// Decides where a request comes from. `port` is the port the browser uses; 0 = any (behind a relay or
// on a Unix socket). Requests that change anything must carry a same-origin Origin.
AccessVerdict checkAccess(int port, const AccessRequest& request);

// True when a Host header value names this machine's loopback (127.0.0.0/8, [::1], localhost), with
// the expected port when `port` is not 0.
bool isLoopbackHost(std::string_view host, int port);

// The keys of a running mirror. Any thread.
//
// One launch key at a time is valid: it is printed in the address's fragment, taken once by a page in
// exchange for a page secret, and replaced at that moment (or when a page asks for an address to give
// another tab). Page secrets live in the page's session storage and name it on every request; the
// newest `maxPages` are kept.
class SessionKeys {
 public:
  static constexpr size_t maxPages = 32;

  // A first launch key (empty: a random one). False when the system gives no randomness.
  bool reset(std::string firstLaunch = {});
  std::string launchKey() const;
  // The page secret for a valid launch key, and a new launch key in its place; empty when `launch`
  // is not the current key.
  std::string exchange(std::string_view launch);
  // A page may hand out a new address: the current launch key is replaced and returned.
  std::string renewLaunch();
  // True for a secret given to a page and not yet dropped; counts as use of it.
  bool pageKnown(std::string_view secret);

 private:
  mutable std::mutex mutex_;
  std::string launch_;
  std::deque<std::string> pages_;  // least recently used first
};

// True for a launch key a caller may choose (tests, the demo): 16 to 128 of [A-Za-z0-9_-].
bool validLaunchKey(std::string_view key);

// The headers every answer of the mirror carries (a strict policy: no inline script, nothing from
// elsewhere, no framing).
inline constexpr std::string_view contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace vxview
