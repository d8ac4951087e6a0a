/*
 * Judges whether a request comes from a page of this mirror on the loopback, and keeps the keys
 * such pages prove themselves with. checkAccess works on header text alone and holds no state.
 * SessionKeys holds the launch key and the page secrets under one mutex: reset installs a launch
 * key, exchange trades it for a page secret, and pageKnown looks that secret up later. New secrets
 * are made before the lock is taken, and when that fails the stored keys stay as they were.
 */
#include "platform/view/mirrorAccess.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>
#include <utility>

namespace vxview {

// Loops because getrandom may return fewer bytes than asked or be interrupted by a signal; any
// other error gives the empty string, which callers must treat as failure.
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
    // High half first, so byte 0x3f becomes "3f".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool secretsEqual(std::string_view a, std::string_view b) {
  // Two empty strings do not match, so before reset has set a launch key an empty one cannot be
  // exchanged.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  // Differences are gathered without an early exit, so the time does not tell where the first one
  // is.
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
  // The <= gives a trailing dot one more round: "127.0.0.1." comes back with i at the end, finds
  // no digits and is refused.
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
  // Five digits at most keep the value below 100000, so it cannot overflow before the range check.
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

// The bracketed form is split first because its address holds colons itself. A bare "::1" is cut
// at its first colon, leaving an empty name, and is refused.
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
  // A Host without a port means port 80, the default of http, so plain "localhost" passes only
  // when port is 80 or 0.
  int given = 80;
  if (!portText.empty() && !parsePort(portText, given)) return false;
  return port == 0 || given == port;
}

AccessVerdict checkAccess(int port, const AccessRequest& request) {
  if (!isLoopbackHost(request.host, port)) return AccessVerdict::foreignHost;

  // The Origin, when a browser sends one, must be this very page: http:// and the Host it asked.
  if (!request.origin.empty()) {
    std::string_view origin = request.origin;
    // The prefix test must come first: substr(7) throws on a shorter origin.
    if (origin.substr(0, 7) != "http://" || !equalsNoCase(origin.substr(7), request.host))
      return AccessVerdict::foreignOrigin;
  }
  // An absent header is empty and passes here, as do "same-origin" and "none".
  if (request.fetchSite == "cross-site" || request.fetchSite == "same-site") return AccessVerdict::foreignOrigin;

  bool changes = request.method != "GET" && request.method != "HEAD";
  // Browsers send Origin with every POST; one without it did not come from our page.
  if (changes && request.origin.empty()) return AccessVerdict::foreignOrigin;
  return AccessVerdict::allowed;
}

bool validLaunchKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 128) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Clearing the pages makes every page secret given out before unknown.
bool SessionKeys::reset(std::string firstLaunch) {
  std::string key = firstLaunch.empty() ? makeSecret() : std::move(firstLaunch);
  if (key.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  launch_ = std::move(key);
  pages_.clear();
  return true;
}

std::string SessionKeys::launchKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return launch_;
}

std::string SessionKeys::exchange(std::string_view launch) {
  std::string page = makeSecret();
  std::string next = makeSecret();
  // Both secrets must exist before anything changes, or a failure could use up the launch key
  // without giving the page its secret.
  if (page.empty() || next.empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // Comparing and replacing under one lock lets only one of two threads with the same key succeed.
  if (!secretsEqual(launch, launch_)) return {};
  // Used once: whoever reads the address later (history, a screen, a log) holds a dead key.
  launch_ = std::move(next);
  pages_.push_back(page);
  while (pages_.size() > maxPages) pages_.pop_front();
  return page;
}

// The previous launch key stops working, while pages already let in keep their secrets.
std::string SessionKeys::renewLaunch() {
  std::string next = makeSecret();
  if (next.empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  launch_ = next;
  return next;
}

bool SessionKeys::pageKnown(std::string_view secret) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every entry is compared, so the time says nothing of which one matched.
  size_t found = pages_.size();
  // The index starts at size(), which stands for no match.
  for (size_t i = 0; i < pages_.size(); ++i)
    if (secretsEqual(secret, pages_[i])) found = i;
  if (found == pages_.size()) return false;
  // A used secret moves to the back, so that exchange, which drops from the front, removes the
  // page idle longest. The string is moved out before erase destroys its slot.
  if (found + 1 != pages_.size()) {
    std::string keep = std::move(pages_[found]);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(found));
    pages_.push_back(std::move(keep));
  }
  return true;
}

}  // namespace vxview
