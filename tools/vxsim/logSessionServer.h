// The terminal's side of the log session over TCP: it accepts the console, sends its hello (u32 length and
// the hello) and then its log as type-1 messages (u8 1, u32 length, the text).
//
//   vxsim_terminal logsession [--bind A] [--port P] [--mac M] [--version V] [--host H] [--lines N]
//                             [--period-ms T] [--unsupported] [--unsigned]
//
// --lines -1 sends for as long as the console listens; --unsupported sends one message of type 9 first.
// Prints "ready" once it listens, "session" for each console it served.
#pragma once

#include "tools/vxsim/acceptUnlessStopped.h"
#include "tools/vxsim/vx5Hello.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxsim {

struct logSessionOptions {
  std::uint32_t bind = 0;
  std::uint16_t port = 779;
  std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};
  std::string version = "6.2.79";
  std::string host = "vxterm";
  long lines = 5;
  long periodMs = 0;
  bool unsupported = false;
  bool sign = true;
};

inline bool sendAllBytes(int fd, const void* data, std::size_t n) {
  return ::send(fd, data, n, MSG_NOSIGNAL) == ssize_t(n);
}

inline bool sendMessage(int fd, std::uint8_t type, std::string_view text) {
  std::vector<std::uint8_t> m{type};
  const std::uint32_t length = std::uint32_t(text.size());
  m.resize(5);
  std::memcpy(m.data() + 1, &length, 4);
  m.insert(m.end(), text.begin(), text.end());
  return sendAllBytes(fd, m.data(), m.size());
}

inline void serveLogSession(int fd, const logSessionOptions& o, volatile sig_atomic_t& stop) {
  const vxhello::bytes hello = vx5Hello(o.version, o.host, o.mac, 1, o.sign);
  const std::uint32_t length = std::uint32_t(hello.size());
  if (!sendAllBytes(fd, &length, 4) || !sendAllBytes(fd, hello.data(), hello.size())) return;
  if (o.unsupported && !sendMessage(fd, 9, "??")) return;
  for (long k = 0; (o.lines < 0 || k < o.lines) && !stop; ++k) {
    if (!sendMessage(fd, 1, "terminal log line " + std::to_string(k + 1) + "\n")) return;
    // In short steps, so that a stop is seen at once.
    for (long waited = 0; waited < o.periodMs && !stop; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50L, o.periodMs - waited)));
  }
}

inline int runLogSessionServer(int argc, char** argv, volatile sig_atomic_t& stop) {
  logSessionOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--unsupported") {
      o.unsupported = true;
      continue;
    }
    if (arg == "--unsigned") {
      o.sign = false;
      continue;
    }
    if (i + 1 >= argc) return 2;
    const char* v = argv[++i];
    if (arg == "--bind") {
      if (inet_pton(AF_INET, v, &o.bind) != 1) return 2;
    } else if (arg == "--port") o.port = std::uint16_t(std::atoi(v));
    else if (arg == "--mac") {
      if (!parseMacText(v, o.mac)) return 2;
    } else if (arg == "--version") o.version = v;
    else if (arg == "--host") o.host = v;
    else if (arg == "--lines") o.lines = std::atol(v);
    else if (arg == "--period-ms") o.periodMs = std::atol(v);
    else return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(o.port);
  local.sin_addr.s_addr = o.bind;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      listen(listener, 4) != 0) {
    std::perror("vxsim_terminal: log session socket");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (!stop) {
    const int fd = acceptUnlessStopped(listener, stop);
    if (fd < 0) continue;
    serveLogSession(fd, o, stop);
    close(fd);
    std::printf("session\n");
    std::fflush(stdout);
  }
  close(listener);
  return 0;
}

}  // namespace vxsim
