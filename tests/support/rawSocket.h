// A bare client for the tests and benchmarks that talk to the browser mirror as a hostile or hurried peer
// would: connect over loopback TCP or a Unix socket, send bytes, and read until a text arrives. Header only,
// so the benchmarks use it without the test support library.
#pragma once

#include "platform/win/localSocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vxtest {

// A TCP socket connected to 127.0.0.1:port, its receive buffer set first when receiveBuffer > 0; -1 when it
// cannot connect.
inline int loopbackSocket(int port, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Before the connect, so that the window offered is small from the start.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A TCP connection to 127.0.0.1:port whose reads give up after 5 s; -1 when it cannot connect.
inline int connectLoopback(int port) {
  int fd = loopbackSocket(port);
  if (fd < 0) return -1;
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// The same over a Unix stream socket.
inline int connectUnix(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!vxlocal::connectPath(fd, path, 0)) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// A stranger to the mirror that pipelines GET /mirror.js requests (Host: host) up to `bytes` in one send, with a
// 1 KiB receive buffer, and reads nothing; -1 when it cannot connect.
inline int openPipeliningStranger(int port, std::string_view host, std::size_t bytes) {
  int fd = loopbackSocket(port, 1024);
  if (fd < 0) return -1;
  const std::string one = "GET /mirror.js HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n";
  std::string all;
  while (all.size() + one.size() <= bytes) all += one;
  [[maybe_unused]] ssize_t n = ::send(fd, all.data(), all.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return fd;
}

inline bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads (from a socket or a pipe) until `needle` arrived. What came before it goes to *before when given;
// what follows it stays in `buffer`. False when the peer closed, a read failed or timed out first.
inline bool readUntil(int fd, std::string& buffer, std::string_view needle, std::string* before = nullptr) {
  char chunk[16384];
  size_t at;
  while ((at = buffer.find(needle)) == std::string::npos) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  if (before) *before = buffer.substr(0, at);
  buffer.erase(0, at + needle.size());
  return true;
}

}  // namespace vxtest
