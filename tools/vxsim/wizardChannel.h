// The terminal's end of the virtual channel as a terminal fresh from its setup wizard plays it: asked with
// u32 9 it sends its identification (10, MAC, version and "#"), the wizard's settings and the end (11, 0);
// asked with 0xBE, 0xEB, its log hello, the log in chunks and the end byte 0.
//
//   vxsim_terminal wizard --socket PATH [--static] [--mac M] [--version V] [--settings TEXT] [--log TEXT]
//                         [--variant normal|silent|badmac|nolog|endlesslog|endlesssettings|noend] [--once]
//
// silent: opens the channel and never answers; badmac: identifies with 00:00:00:00:00:00; nolog: answers 0
// to the log request; endlesslog / endlesssettings: never stops sending; noend: the settings never get
// their end message. --once: only the first exchange carries settings and log (as after one wizard run);
// later ones identify the terminal only. Prints "ready", then one line per request it answered ("settings", "log").
#pragma once

#include "platform/win/localSocket.h"
#include "tools/vxsim/acceptUnlessStopped.h"
#include "tools/vxsim/speed.h"
#include "tools/vxsim/vx5Hello.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vxsim {

struct wizardOptions {
  std::string socketPath;
  bool isStatic = false;
  std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};
  std::string version = "6.2.79";
  std::string settings = "screen_resolution=1920x1080\nkeyboard=ru\n";
  std::string log = "boot: kernel started\nboot: network up\n";
  std::string variant = "normal";
  bool once = false;
  int exchanges = 0;
};

class wizardChannel {
 public:
  wizardChannel(int fd, wizardOptions& o) : fd_(fd), o_(o) {}

  // One message to the console; the dynamic channel puts its 8-byte header in front.
  bool send(const void* data, std::size_t n) {
    std::vector<std::uint8_t> chunk;
    if (!o_.isStatic) {
      const std::uint32_t length = std::uint32_t(n), flags = 3;
      chunk.resize(8);
      std::memcpy(chunk.data(), &length, 4);
      std::memcpy(chunk.data() + 4, &flags, 4);
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    chunk.insert(chunk.end(), p, p + n);
    return ::send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL) == ssize_t(chunk.size());
  }
  bool sendText(std::string_view text, std::size_t piece) {
    for (std::size_t at = 0; at < text.size(); at += piece)
      if (!send(text.data() + at, std::min(piece, text.size() - at))) return false;
    return true;
  }

  bool answerSettings() {
    std::vector<std::uint8_t> id{10};
    std::uint8_t zero[6] = {};
    const std::uint8_t* mac = o_.variant == "badmac" ? zero : o_.mac;
    id.insert(id.end(), mac, mac + 6);
    id.insert(id.end(), o_.version.begin(), o_.version.end());
    id.push_back('#');
    if (!send(id.data(), id.size())) return false;
    if (o_.variant == "endlesssettings") {
      while (sendText("option=value\n", 1600)) {
      }
      return false;
    }
    const bool first = o_.exchanges++ == 0;
    if ((first || !o_.once) && !sendText(o_.settings, 40)) return false;
    if (o_.variant == "noend") return true;
    const std::uint8_t end[2] = {11, 0};
    return send(end, 2);
  }

  bool answerLog() {
    const std::uint8_t answer = o_.variant == "nolog" || (o_.once && o_.exchanges > 1) ? 0 : 0xEB;
    if (!send(&answer, 1) || answer == 0) return true;
    const vxhello::bytes hello = vx5Hello(o_.version, "vxterm", o_.mac, 1, true);
    if (!send(hello.data(), hello.size())) return false;
    if (o_.variant == "endlesslog") {
      for (unsigned k = 0;; ++k)
        if (!sendText("endless line " + std::to_string(k) + "\n", 1600)) return false;
    }
    if (!sendText(o_.log, 1600)) return false;
    const std::uint8_t end = 0;
    return send(&end, 1);
  }

  void serve() {
    std::uint8_t message[1600];
    ssize_t n;
    speedOptions speedAnswers;
    speedAnswers.isStatic = o_.isStatic;
    speedPeer speed(fd_, speedAnswers);  // the same terminal also answers the speed test
    while ((n = recv(fd_, message, sizeof message, 0)) > 0) {
      if (o_.variant == "silent") continue;
      bool ok = true;
      if (speed.handle(message, std::size_t(n), ok)) {
      } else if (n == 4 && message[0] == 9) {
        ok = answerSettings();
        std::printf("settings\n");
      } else if (n == 1 && message[0] == 0xBE) {
        ok = answerLog();
        std::printf("log\n");
      }
      std::fflush(stdout);
      if (!ok) return;
    }
  }

 private:
  int fd_;
  wizardOptions& o_;
};

inline int runWizardChannel(int argc, char** argv, volatile sig_atomic_t& stop) {
  wizardOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--static" || arg == "--once") {
      (arg == "--static" ? o.isStatic : o.once) = true;
      continue;
    }
    if (i + 1 >= argc) return 2;
    const char* v = argv[++i];
    if (arg == "--socket") o.socketPath = v;
    else if (arg == "--mac") {
      if (!parseMacText(v, o.mac)) return 2;
    } else if (arg == "--version") o.version = v;
    else if (arg == "--settings") o.settings = v;
    else if (arg == "--log") o.log = v;
    else if (arg == "--variant") o.variant = v;
    else return 2;
  }
  const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener < 0 || o.socketPath.empty()) return 1;
  unlink(o.socketPath.c_str());
  if (!vxlocal::bindPath(listener, o.socketPath) || chmod(o.socketPath.c_str(), 0600) != 0 ||
      listen(listener, 4) != 0) {
    std::perror("vxsim_terminal: wizard socket");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const std::string wanted = o.isStatic ? "SVXVC" : "DVXDVC";
  while (!stop) {
    const int fd = acceptUnlessStopped(listener, stop);
    if (fd < 0) continue;
    char opening[64] = {};
    const ssize_t n = recv(fd, opening, sizeof opening, 0);
    const std::uint8_t answer = n > 0 && std::string(opening, std::size_t(n)) == wanted ? 1 : 0;
    ::send(fd, &answer, 1, MSG_NOSIGNAL);
    if (answer) wizardChannel(fd, o).serve();
    close(fd);
  }
  close(listener);
  unlink(o.socketPath.c_str());
  return 0;
}

}  // namespace vxsim
