#include "platform/view/mirrorAccess.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace vxview {

std::string makeSecret() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    got += static_cast<size_t>(n);
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(sizeof bytes * 2);
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool secretsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Dotted quad with the first byte 127, nothing else.
bool isLoopbackV4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  int first = -1;
  while (i <= s.size()) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) value = value * 10 + (s[i++] - '0');
    if (i == start || value > 255) return false;
    if (i - start > 1 && s[start] == '0') return false;  // no octal look-alikes
    if (parts == 0) first = value;
    ++parts;
    if (i == s.size()) break;
    if (s[i] != '.') return false;
    ++i;
  }
  return parts == 4 && first == 127;
}

bool parsePort(std::string_view s, int& port) {
  if (s.empty() || s.size() > 5) return false;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

bool isLoopbackHost(std::string_view host, int port) {
  std::string_view name = host;
  std::string_view portText;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portText = rest.substr(1);
      if (portText.empty()) return false;
    }
  } else {
    size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      name = host.substr(0, colon);
      portText = host.substr(colon + 1);
      if (portText.empty()) return false;
    }
  }
  bool loopback = name == "[::1]" || equalsNoCase(name, "localhost") || isLoopbackV4(name);
  if (!loopback) return false;
  int given = 80;
  if (!portText.empty() && !parsePort(portText, given)) return false;
  return port == 0 || given == port;
}

std::string_view cookieValue(std::string_view header, std::string_view name) {
  size_t i = 0;
  while (i < header.size()) {
    size_t end = header.find(';', i);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(i, end - i);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      std::string_view value = pair.substr(eq + 1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      return value;
    }
    i = end + 1;
  }
  return {};
}

std::string sessionCookie(std::string_view secret) {
  std::string out(sessionCookieName);
  out += '=';
  out += secret;
  out += "; Path=/; HttpOnly; SameSite=Strict";
  return out;
}

AccessVerdict checkAccess(const AccessPolicy& policy, const AccessRequest& request) {
  if (!isLoopbackHost(request.host, policy.port)) return AccessVerdict::foreignHost;

  // The Origin, when a browser sends one, must be this very page: http:// and the Host it asked.
  if (!request.origin.empty()) {
    std::string_view origin = request.origin;
    if (origin.substr(0, 7) != "http://" || !equalsNoCase(origin.substr(7), request.host))
      return AccessVerdict::foreignOrigin;
  }
  if (request.fetchSite == "cross-site" || request.fetchSite == "same-site") return AccessVerdict::foreignOrigin;

  bool changes = request.method != "GET" && request.method != "HEAD";
  // Browsers send Origin with every POST; one without it did not come from our page.
  if (changes && request.origin.empty()) return AccessVerdict::foreignOrigin;

  if (secretsEqual(cookieValue(request.cookieHeader, sessionCookieName), policy.sessionSecret))
    return AccessVerdict::allowed;
  if (!changes && secretsEqual(request.tokenParam, policy.token)) return AccessVerdict::exchangeToken;
  return AccessVerdict::noSession;
}

}  // namespace vxview
