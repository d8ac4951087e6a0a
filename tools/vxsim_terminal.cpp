// A simulated terminal for tests, benchmarks and the demo.
//
//   vxsim_terminal send   [options] [--to ADDR]      sends the hello(s) once to ADDR (default 127.0.0.1)
//   vxsim_terminal answer [options] [--lifetime-ms T]  listens on the port (any address) and answers
//                                                     every request byte with the hello(s)
//   vxsim_terminal channel --socket PATH [--static]    the terminal's end of the remote-desktop
//                      virtual channel: serves PATH (the console's $VARNEX_VCHANNEL), opens "VXDVC"
//                      (or "VXVC" with --static) and answers every message with the same bytes,
//                      behind the 8-byte chunk header on the dynamic channel
//   vxsim_terminal wizard ...       the channel peer of a terminal fresh from its setup wizard
//                                   (tools/vxsim/wizardChannel.h)
//   vxsim_terminal logsession ...   the TCP log session server (tools/vxsim/logSessionServer.h)
//   vxsim_terminal commands [...]                    the command server on TCP 514 (tools/vxsim/commands.h)
// options:
//   --mac M          the terminal's MAC (default 02:56:58:00:00:01)
//   --ip A           item 6: the address the terminal reports (default: none, the source address counts)
//   --host H         host name (default "vxterm")
//   --version V      version text (default 6.2.79)
//   --platform N     item 5 (default 1)
//   --login L        item 8: the last login (UTF-8)
//   --item1 X        item 1 (default none)
//   --unsigned       no signature item
//   --seed HEX       signing key seed (64 hex digits; default: the project's test key, test material only)
//   --terminals N    plays N terminals: MAC and host counted up from the first (default 1)
//   --table FILE     plays the terminals of FILE instead, one a line: "MAC HOST IP VERSION PLATFORM" (the demo
//                    installation's terminals.txt), each reporting its own facts; --terminals N: the first N
//   --port P         UDP port of the protocol (default 779)
//   --self A         the terminal's own address, as the console will see the source (for the login
//                    mask when no --ip is given)
//
// Every send goes to the address given or, when answering, to the address the request came from:
// never to a broadcast address unless one is given with --to. Run it, and the console, inside a
// private network namespace whenever anything leaves loopback. Prints "ready" once it listens
// (answer) and "sent N" after each round.
#include "platform/win/localSocket.h"
#include "tools/helloBuilder.h"
#include "tools/terminalTestKey.h"
#include "tools/vxsim/acceptUnlessStopped.h"
#include "tools/vxsim/commands.h"
#include "tools/vxsim/logSessionServer.h"
#include "tools/vxsim/speed.h"
#include "tools/vxsim/wizardChannel.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t stopRequested = 0;
void onStop(int) { stopRequested = 1; }

// One terminal of a --table file.
struct tableRow {
  std::uint8_t mac[6];
  std::string host;
  std::uint32_t ip = 0;
  std::string version;
  int platform = 1;
};

struct options {
  std::vector<tableRow> table;
  std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};
  bool hasIp = false;
  std::uint32_t ip = 0;
  std::string host = "vxterm";
  std::string version = "6.2.79";
  int platform = 1;
  std::u16string login;
  bool hasItem1 = false;
  std::uint32_t item1 = 0;
  bool sign = true;
  std::uint8_t seed[32];
  long terminals = 1;
  std::uint16_t port = 779;
  std::uint32_t to = htonl(INADDR_LOOPBACK);
  std::uint32_t self = 0;
  long lifetimeMs = -1;
};

int usage() {
  std::fprintf(stderr,
               "usage: vxsim_terminal send|answer [--mac M] [--ip A] [--host H] [--version V] [--platform N] "
               "[--login L] [--item1 X] [--unsigned] [--seed HEX] [--terminals N] [--port P] [--to A] [--self A] "
               "[--lifetime-ms T] [--table FILE]\n"
               "       vxsim_terminal channel --socket PATH [--static]\n"
               "       vxsim_terminal wizard --socket PATH [--static] [--mac M] [--version V] [--settings T] "
               "[--log T] [--variant V]\n"
               "       vxsim_terminal logsession [--bind A] [--port P] [--mac M] [--lines N] [--period-ms T]\n");
  return 2;
}

bool parseMac(const char* text, std::uint8_t (&mac)[6]) {
  unsigned v[6];
  char tail;
  if (std::sscanf(text, "%2x%*1[:.-]%2x%*1[:.-]%2x%*1[:.-]%2x%*1[:.-]%2x%*1[:.-]%2x%c", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) mac[i] = std::uint8_t(v[i]);
  return true;
}

bool parseAddress(const char* text, std::uint32_t& out) { return inet_pton(AF_INET, text, &out) == 1; }

std::u16string fromUtf8(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra && i + std::size_t(k) < s.size(); ++k) cp = cp << 6 | (s[i + std::size_t(k)] & 0x3F);
    i += std::size_t(extra) + 1;
    if (cp < 0x10000) out += char16_t(cp);
  }
  return out;
}

bool readTable(const char* path, std::vector<tableRow>& out) {
  std::ifstream in(path);
  std::string line;
  while (in && std::getline(in, line)) {
    std::istringstream fields(line);
    std::string mac, ip;
    tableRow row;
    if (line.empty() || line[0] == '#') continue;
    if (!(fields >> mac >> row.host >> ip >> row.version >> row.platform) || !parseMac(mac.c_str(), row.mac) ||
        !parseAddress(ip.c_str(), row.ip))
      return false;
    out.push_back(row);
  }
  return !out.empty();
}

// The hello of terminal number n (0 is the first).
vxhello::bytes helloOf(const options& o, long n) {
  if (!o.table.empty()) {
    const tableRow& row = o.table[std::size_t(n)];
    vxhello::bytes b = vxhello::head(row.version, row.host, row.mac);
    vxhello::platform(b, std::uint8_t(row.platform));
    vxhello::address(b, row.ip);
    if (o.sign) vxhello::sign(b, o.seed);
    return b;
  }
  std::uint8_t mac[6];
  std::memcpy(mac, o.mac, 6);
  std::uint32_t low = std::uint32_t(mac[3]) << 16 | std::uint32_t(mac[4]) << 8 | mac[5];
  low += std::uint32_t(n);
  mac[3] = std::uint8_t(low >> 16), mac[4] = std::uint8_t(low >> 8), mac[5] = std::uint8_t(low);
  std::string host = o.terminals > 1 ? o.host + "-" + std::to_string(n + 1) : o.host;
  vxhello::bytes b = vxhello::head(o.version, host, mac);
  if (o.hasItem1) vxhello::item1(b, o.item1);
  vxhello::platform(b, std::uint8_t(o.platform));
  if (o.hasIp) vxhello::address(b, o.ip);
  // Masked with the address the console will hold when it reads the item: item 6 when sent, else the
  // source address, which the simulator takes to be its own bound or loopback address.
  if (!o.login.empty()) vxhello::login(b, o.login, mac, o.hasIp ? o.ip : o.self ? o.self : o.to);
  if (o.sign) vxhello::sign(b, o.seed);
  return b;
}

long sendAll(int fd, const options& o, std::uint32_t to) {
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(o.port);
  dst.sin_addr.s_addr = to;
  long sent = 0;
  for (long n = 0; n < o.terminals && !stopRequested; ++n) {
    vxhello::bytes b = helloOf(o, n);
    if (sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == ssize_t(b.size())) ++sent;
  }
  return sent;
}

int run(bool answer, options& o) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  int big = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  if (!answer) {
    long sent = sendAll(fd, o, o.to);
    std::printf("sent %ld\n", sent);
    close(fd);
    return sent == o.terminals ? 0 : 1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(o.port);
  local.sin_addr.s_addr = 0;  // requests are broadcasts: a socket bound to one address would miss them
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::perror("vxsim_terminal: bind");
    return 1;
  }
  timeval tv{0, 100 * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::printf("ready\n");
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  while (!stopRequested) {
    if (o.lifetimeMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(o.lifetimeMs)) break;
    std::uint8_t request[2048];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    ssize_t got = recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got != 1 || request[0] != 1) continue;  // hellos of other terminals, noise
    long sent = sendAll(fd, o, from.sin_addr.s_addr);
    std::printf("sent %ld\n", sent);
    std::fflush(stdout);
  }
  close(fd);
  return 0;
}

// One console session at a time; each message it writes comes back as one chunk.
int runChannel(const std::string& path, bool isStatic) {
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener < 0 || path.empty()) return 1;
  unlink(path.c_str());
  if (!vxlocal::bindPath(listener, path) || chmod(path.c_str(), 0600) != 0 || listen(listener, 4) != 0) {
    std::perror("vxsim_terminal: channel socket");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const std::string wanted = isStatic ? "SVXVC" : "DVXDVC";
  while (!stopRequested) {
    int fd = vxsim::acceptUnlessStopped(listener, stopRequested);
    if (fd < 0) continue;
    char opening[64] = {};
    ssize_t n = recv(fd, opening, sizeof opening, 0);
    std::uint8_t answer = n > 0 && std::string(opening, std::size_t(n)) == wanted ? 1 : 0;
    send(fd, &answer, 1, MSG_NOSIGNAL);
    std::uint8_t buffer[1600 + 8];
    while (answer && (n = recv(fd, buffer + 8, 1600, 0)) > 0) {
      std::uint32_t length = std::uint32_t(n), flags = 3;  // first and last chunk of one message
      std::memcpy(buffer, &length, 4);
      std::memcpy(buffer + 4, &flags, 4);
      if (isStatic) send(fd, buffer + 8, std::size_t(n), MSG_NOSIGNAL);
      else send(fd, buffer, std::size_t(n) + 8, MSG_NOSIGNAL);
    }
    close(fd);
  }
  close(listener);
  unlink(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // No SA_RESTART: a wait in accept() or recv() must return so the stop is seen.
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  std::string_view command = argv[1];
  if (command == "wizard") return vxsim::runWizardChannel(argc, argv, stopRequested);
  if (command == "logsession") return vxsim::runLogSessionServer(argc, argv, stopRequested);
  if (command == "commands") return vxsim::runCommands(argc, argv, stopRequested);  // tools/vxsim/commands.h
  if (command == "speed") return vxsim::runSpeed(argc, argv, stopRequested);        // tools/vxsim/speed.h
  if (command == "channel") {
    std::string path;
    bool isStatic = false;
    for (int i = 2; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (arg == "--static") isStatic = true;
      else if (arg == "--socket" && i + 1 < argc) path = argv[++i];
      else return usage();
    }
    return runChannel(path, isStatic);
  }
  if (command != "send" && command != "answer") return usage();
  options o;
  std::memcpy(o.seed, vxtestkey::terminalSeed, 32);
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--unsigned") {
      o.sign = false;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    bool ok = true;
    if (arg == "--mac") ok = parseMac(v, o.mac);
    else if (arg == "--ip") ok = o.hasIp = parseAddress(v, o.ip);
    else if (arg == "--host") o.host = v;
    else if (arg == "--version") o.version = v;
    else if (arg == "--platform") o.platform = std::atoi(v);
    else if (arg == "--login") o.login = fromUtf8(v);
    else if (arg == "--item1") o.hasItem1 = true, o.item1 = std::uint32_t(std::strtoul(v, nullptr, 0));
    else if (arg == "--terminals") o.terminals = std::atol(v), ok = o.terminals > 0;
    else if (arg == "--port") o.port = std::uint16_t(std::atoi(v));
    else if (arg == "--to") ok = parseAddress(v, o.to);
    else if (arg == "--self") ok = parseAddress(v, o.self);
    else if (arg == "--lifetime-ms") o.lifetimeMs = std::atol(v);
    else if (arg == "--table") ok = readTable(v, o.table);
    else if (arg == "--seed") {
      ok = std::strlen(v) == 64;
      for (int k = 0; ok && k < 32; ++k) {
        unsigned b = 0;
        ok = std::sscanf(v + 2 * k, "%2x", &b) == 1;
        o.seed[k] = std::uint8_t(b);
      }
    } else return usage();
    if (!ok) return usage();
  }
  if (!o.table.empty()) {
    // --terminals counts from the table's first line when given, otherwise the whole table plays.
    bool counted = false;
    for (int i = 2; i < argc; ++i) counted = counted || std::string_view(argv[i]) == "--terminals";
    if (!counted || o.terminals > long(o.table.size())) o.terminals = long(o.table.size());
  }
  return run(command == "answer", o);
}
