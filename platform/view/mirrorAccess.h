// Who may talk to the browser mirror: the token printed with the URL, the session cookie it is
// exchanged for, and the Host/Origin checks that keep other sites and rebound DNS names out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxview {

// A fresh random secret as 64 hex digits; empty when the system cannot give randomness.
std::string makeSecret();

// Compares two secrets in time that depends only on their lengths.
bool secretsEqual(std::string_view a, std::string_view b);

inline constexpr std::string_view sessionCookieName = "vxc_session";

// What the access check needs to know of a request; header values are empty when absent.
struct AccessRequest {
  std::string_view method;        // "GET", "POST", ...
  std::string_view host;          // Host header
  std::string_view origin;        // Origin header
  std::string_view fetchSite;     // Sec-Fetch-Site header
  std::string_view cookieHeader;  // Cookie header
  std::string_view tokenParam;    // ?token=... of the URL
};

enum class AccessVerdict {
  allowed,           // a valid session cookie
  exchangeToken,     // a valid token in the URL: set the cookie and redirect to the bare URL
  foreignHost,       // Host is not a loopback name (DNS rebinding) or names another port
  foreignOrigin,     // a cross-site request
  noSession,         // neither a valid cookie nor a valid token
};

struct AccessPolicy {
  std::string token;          // the one printed with the URL
  std::string sessionSecret;  // the cookie's value
  int port = 0;               // the port the browser uses; 0 = any (behind a relay or on a Unix socket)
};

// Decides a request. Only GET may exchange the token; a POST must carry a same-origin Origin.
AccessVerdict checkAccess(const AccessPolicy& policy, const AccessRequest& request);

// True when a Host header value names this machine's loopback (127.0.0.0/8, [::1], localhost), with
// the expected port when `port` is not 0.
bool isLoopbackHost(std::string_view host, int port);

// The value of one cookie in a Cookie header, empty when it is not there.
std::string_view cookieValue(std::string_view cookieHeader, std::string_view name);

// The Set-Cookie value that starts a session.
std::string sessionCookie(std::string_view secret);

// The headers every answer of the mirror carries (a strict policy: no inline script, nothing from
// elsewhere, no framing).
inline constexpr std::string_view contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace vxview
