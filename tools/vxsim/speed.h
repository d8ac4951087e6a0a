// The simulated terminal's end of the remote-desktop speed test (vxsim_terminal speed).
//
//   vxsim_terminal speed --socket PATH [--static] [--send-ms T] [--count-text X] [--no-count] [--no-return]
//
// Serves PATH (the console's $VARNEX_VCHANNEL) as the channel host would, one console session at a time.
// It counts the console's data messages between its start and end messages; after the end it answers a count
// message with that count as text (or X with --count-text, nothing with --no-count), then sends a start
// message, data messages for T ms (default 2000) and an end message (nothing at all with --no-return). Any
// other message is answered with the same bytes, as the plain channel peer does. Prints "ready" once it
// listens.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace vxsim {

struct speedOptions {
  std::string path;
  bool isStatic = false;
  long sendMs = 2000;
  bool hasCountText = false;
  std::string countText;
  bool count = true;
  bool sendBack = true;
};

// One message to the console: behind the 8-byte chunk header on the dynamic channel.
inline bool speedSend(int fd, const speedOptions& o, const std::uint8_t* data, std::size_t size) {
  std::uint8_t buffer[8 + 1600];
  if (size > 1600) return false;
  std::uint32_t length = std::uint32_t(size), flags = 3;  // first and last chunk of one message
  std::memcpy(buffer, &length, 4);
  std::memcpy(buffer + 4, &flags, 4);
  std::memcpy(buffer + 8, data, size);
  const std::uint8_t* out = o.isStatic ? buffer + 8 : buffer;
  const std::size_t n = o.isStatic ? size : size + 8;
  return send(fd, out, n, MSG_NOSIGNAL) == ssize_t(n);
}

inline bool speedSendCode(int fd, const speedOptions& o, std::uint8_t code, const std::string& payload = {}) {
  std::uint8_t message[4 + 1024] = {code, 0, std::uint8_t(payload.size()), std::uint8_t(payload.size() >> 8)};
  std::memcpy(message + 4, payload.data(), payload.size() > 1024 ? 1024 : payload.size());
  return speedSend(fd, o, message, 4 + (payload.size() > 1024 ? 1024 : payload.size()));
}

inline void speedSession(int fd, const speedOptions& o) {
  std::uint8_t buffer[1600];
  long received = 0;
  bool counting = false;
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    const std::uint8_t code = buffer[0];
    if (n >= 4 && code == 1) {
      counting = true;
      received = 0;
    } else if (n >= 4 && code == 3 && counting) {
      ++received;
    } else if (n >= 4 && code == 2 && counting) {
      counting = false;
      if (o.count && !speedSendCode(fd, o, 4, o.hasCountText ? o.countText : std::to_string(received))) return;
      if (!o.sendBack) continue;
      if (!speedSendCode(fd, o, 1)) return;
      const std::string data(1024, 'x');
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.sendMs);
      while (std::chrono::steady_clock::now() < until)
        if (!speedSendCode(fd, o, 3, data)) return;
      if (!speedSendCode(fd, o, 2)) return;
    } else if (!speedSend(fd, o, buffer, std::size_t(n))) {
      return;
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
  sockaddr_un addr{};
  if (listener < 0 || o.path.empty() || o.path.size() >= sizeof addr.sun_path) return 1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, o.path.c_str(), o.path.size() + 1);
  unlink(o.path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(o.path.c_str(), 0600) != 0 ||
      listen(listener, 4) != 0) {
    std::perror("vxsim_terminal: speed socket");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const std::string wanted = o.isStatic ? "SVXVC" : "DVXDVC";
  while (!stopRequested) {
    int fd = accept(listener, nullptr, nullptr);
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
