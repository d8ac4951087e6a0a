// The simulated terminal's end of the remote-desktop speed test (vxsim_terminal speed).
//
//   vxsim_terminal speed --socket PATH [--static] [--send-ms T] [--count-text X] [--no-count] [--no-return]
//
// Serves PATH (the console's $VARNEX_VCHANNEL) as the channel host would, one console session at a time.
// It counts the console's data messages between its start and end messages; after the end it answers a count
// message with that count as text (or X with --count-text, nothing with --no-count), then sends a start
// message, data messages for T ms (default 2000) and an end message (nothing at all with --no-return). To the
// console's periodic exchange it is a settled terminal (see speedSession). Prints "ready" once it listens.
#pragma once

#include "platform/win/localSocket.h"
#include "tools/vxsim/acceptUnlessStopped.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vxsim {

struct speedOptions {
  std::string path;
  bool isStatic = false;
  long sendMs = 2000;
  bool hasCountText = false;
  std::string countText;
  bool count = true;
  bool sendBack = true;
  std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};
  std::string version = "6.2.79";
};

// One message to the console: behind the 8-byte chunk header on the dynamic channel.
inline bool speedSend(int fd, bool isStatic, const std::uint8_t* data, std::size_t size) {
  std::uint8_t buffer[8 + 1600];
  if (size > 1600) return false;
  std::uint32_t length = std::uint32_t(size), flags = 3;  // first and last chunk of one message
  std::memcpy(buffer, &length, 4);
  std::memcpy(buffer + 4, &flags, 4);
  std::memcpy(buffer + 8, data, size);
  const std::uint8_t* out = isStatic ? buffer + 8 : buffer;
  const std::size_t n = isStatic ? size : size + 8;
  return send(fd, out, n, MSG_NOSIGNAL) == ssize_t(n);
}

// The terminal's side of the speed test within one channel session; other peers of the channel hand it every
// message first.
class speedPeer {
 public:
  speedPeer(int fd, const speedOptions& o) : fd_(fd), o_(o) {}

  // False when the message is no message of the speed test (it is left to the caller); true otherwise, with
  // `ok` false when the console went away.
  bool handle(const std::uint8_t* message, std::size_t n, bool& ok) {
    ok = true;
    if (n < 4 || message[1] != 0 || std::size_t(message[2] | message[3] << 8) + 4 != n) return false;
    const std::uint8_t code = message[0];
    if (code == 1) {
      counting_ = true;
      received_ = 0;
    } else if (code == 3 && counting_) {
      if (++received_ % kMessagesPerMs == 0) pace();
    } else if (code == 2 && counting_) {
      counting_ = false;
      ok = answer();
    } else {
      return false;
    }
    return true;
  }

 private:
  bool sendCode(std::uint8_t code, const std::string& payload = {}) {
    const std::size_t length = payload.size() > 1024 ? 1024 : payload.size();
    std::uint8_t message[4 + 1024] = {code, 0, std::uint8_t(length), std::uint8_t(length >> 8)};
    std::memcpy(message + 4, payload.data(), length);
    return speedSend(fd_, o_.isStatic, message, 4 + length);
  }
  bool answer() {
    if (o_.count && !sendCode(4, o_.hasCountText ? o_.countText : std::to_string(received_))) return false;
    if (!o_.sendBack) return true;
    if (!sendCode(1)) return false;
    const std::string data(1024, 'x');
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(o_.sendMs);
    for (long sent = 1; std::chrono::steady_clock::now() < until; ++sent) {
      if (!sendCode(3, data)) return false;
      if (sent % kMessagesPerMs == 0) pace();
    }
    return sendCode(2);
  }

  // A terminal takes and sends the test's data at a link's pace (some 12 MB/s, a 100-megabit network), not as
  // fast as a local socket goes: the console's sends wait on the channel instead of both ends spinning.
  static constexpr long kMessagesPerMs = 12;
  static void pace() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

  int fd_;
  const speedOptions& o_;
  long received_ = 0;
  bool counting_ = false;
};

// A settled terminal as the console's periodic exchange sees it: asked with u32 9 it names itself (10, MAC,
// version, "#") and ends (11, 0) without settings; asked for its log (0xBE) it has none (0).
inline void speedSession(int fd, const speedOptions& o) {
  speedPeer peer(fd, o);
  std::uint8_t buffer[1600];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    bool ok = true;
    if (peer.handle(buffer, std::size_t(n), ok)) {
      if (!ok) return;
    } else if (n == 4 && buffer[0] == 9) {
      std::string id(1, char(10));
      id.append(reinterpret_cast<const char*>(o.mac), 6);
      id += o.version + "#";
      const std::uint8_t end[2] = {11, 0};
      if (!speedSend(fd, o.isStatic, reinterpret_cast<const std::uint8_t*>(id.data()), id.size()) ||
          !speedSend(fd, o.isStatic, end, 2))
        return;
    } else if (n == 1 && buffer[0] == 0xBE) {
      const std::uint8_t none = 0;
      if (!speedSend(fd, o.isStatic, &none, 1)) return;
    }
  }
}

inline int runSpeed(int argc, char** argv, volatile sig_atomic_t& stopRequested) {
  speedOptions o;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--static") o.isStatic = true;
    else if (arg == "--no-count") o.count = false;
    else if (arg == "--no-return") o.sendBack = false;
    else if (arg == "--socket" && i + 1 < argc) o.path = argv[++i];
    else if (arg == "--send-ms" && i + 1 < argc) o.sendMs = std::atol(argv[++i]);
    else if (arg == "--count-text" && i + 1 < argc) o.hasCountText = true, o.countText = argv[++i];
    else {
      std::fprintf(stderr, "usage: vxsim_terminal speed --socket PATH [--static] [--send-ms T] [--count-text X] "
                           "[--no-count] [--no-return]\n");
      return 2;
    }
  }
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener < 0 || o.path.empty()) return 1;
  unlink(o.path.c_str());
  if (!vxlocal::bindPath(listener, o.path) || chmod(o.path.c_str(), 0600) != 0 || listen(listener, 4) != 0) {
    std::perror("vxsim_terminal: speed socket");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const std::string wanted = o.isStatic ? "SVXVC" : "DVXDVC";
  while (!stopRequested) {
    int fd = acceptUnlessStopped(listener, stopRequested);
    if (fd < 0) continue;
    char opening[64] = {};
    ssize_t n = recv(fd, opening, sizeof opening, 0);
    std::uint8_t answer = n > 0 && std::string(opening, std::size_t(n)) == wanted ? 1 : 0;
    send(fd, &answer, 1, MSG_NOSIGNAL);
    if (answer) speedSession(fd, o);
    close(fd);
  }
  close(listener);
  unlink(o.path.c_str());
  return 0;
}

}  // namespace vxsim
