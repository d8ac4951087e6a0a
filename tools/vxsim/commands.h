// The simulated terminal's command server on TCP port 514 (vxsim_terminal commands).
//
//   vxsim_terminal commands [--port P] [--record FILE] [--text T] [--split] [--silent] [--close]
//                           [--count N]
//
// Takes one connection at a time. A request is the console's remote-shell form: "0", NUL, "vxc", NUL,
// "vxc", NUL, the command word, NUL. The word is printed as "got WORD" (and appended as a line to FILE
// with --record); then the reply goes out as the remote shell sends it: a status byte 0 and the text.
//   default   the confirmation of the word: restart "OK. Going to reboot.", shutdown "OK. Going to
//             shutdown.", update "OK. Going to reboot when possible.", ask_videomodes a list of modes;
//             anything else "ERROR: unknown command"; then the connection is closed
//   --text T  T for every word (a wrong or odd answer)
//   --split   the status byte and the start of the text in one segment, the rest and a NUL in a second one
//             a moment later, and the connection stays open until the console closes it
//   --silent  no reply; the connection stays open until the console closes it
//   --close   the connection is closed without a reply
// Prints "ready" once it listens; ends after N connections with --count, or on SIGTERM/SIGINT.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vxsim {

struct commandOptions {
  int port = 514;
  std::string record;
  bool hasText = false;
  std::string text;
  bool split = false;
  bool silent = false;
  bool closeOnly = false;
  long count = -1;
};

inline std::string commandConfirmation(const std::string& word) {
  if (word == "restart") return "OK. Going to reboot.";
  if (word == "shutdown") return "OK. Going to shutdown.";
  if (word == "update") return "OK. Going to reboot when possible.";
  if (word == "ask_videomodes") return "1024x768 1280x1024 1920x1080";
  return "ERROR: unknown command";
}

// Reads the four NUL-ended fields of a request (at most 64 bytes); the fourth is the word. False when the
// peer closed or sent something else first.
inline bool readCommandRequest(int fd, std::string& word) {
  char buffer[64];
  std::size_t got = 0;
  int fields = 0;
  while (fields < 4 && got < sizeof buffer) {
    ssize_t n = recv(fd, buffer + got, sizeof buffer - got, 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (buffer[got + std::size_t(i)] == 0) ++fields;
    got += std::size_t(n);
  }
  if (fields < 4 || std::strcmp(buffer, "0") != 0 || std::strcmp(buffer + 2, "vxc") != 0 ||
      std::strcmp(buffer + 6, "vxc") != 0)
    return false;
  word = buffer + 10;
  return true;
}

// Waits until the console closes its end (or the stop flag is set).
inline void holdUntilClosed(int fd, const volatile sig_atomic_t& stop) {
  char sink[256];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if (recv(fd, sink, sizeof sink, 0) <= 0) return;
  }
}

inline void serveCommand(int fd, const commandOptions& o, const volatile sig_atomic_t& stop) {
  std::string word;
  if (!readCommandRequest(fd, word)) return;
  std::printf("got %s\n", word.c_str());
  std::fflush(stdout);
  if (!o.record.empty()) {
    if (FILE* f = std::fopen(o.record.c_str(), "a")) {
      std::fprintf(f, "%s\n", word.c_str());
      std::fclose(f);
    }
  }
  if (o.closeOnly) return;
  if (o.silent) {
    holdUntilClosed(fd, stop);
    return;
  }
  std::string reply(1, '\0');
  reply += o.hasText ? o.text : commandConfirmation(word);
  if (!o.split) {
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    return;
  }
  reply += '\0';
  const std::size_t first = reply.size() / 2;
  send(fd, reply.data(), first, MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  send(fd, reply.data() + first, reply.size() - first, MSG_NOSIGNAL);
  holdUntilClosed(fd, stop);
}

inline int runCommands(int argc, char** argv, const volatile sig_atomic_t& stop) {
  commandOptions o;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--split") o.split = true;
    else if (arg == "--silent") o.silent = true;
    else if (arg == "--close") o.closeOnly = true;
    else if (i + 1 >= argc) return 2;
    else if (arg == "--port") o.port = std::atoi(argv[++i]);
    else if (arg == "--record") o.record = argv[++i];
    else if (arg == "--text") o.hasText = true, o.text = argv[++i];
    else if (arg == "--count") o.count = std::atol(argv[++i]);
    else return 2;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(std::uint16_t(o.port));
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      listen(listener, 8) != 0) {
    std::perror("vxsim_terminal: commands");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (long served = 0; !stop && (o.count < 0 || served < o.count);) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    serveCommand(fd, o, stop);
    close(fd);
    ++served;
  }
  close(listener);
  return 0;
}

}  // namespace vxsim
