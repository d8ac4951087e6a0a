// A Wake-on-LAN receiver for tests and the demo: what a sleeping terminal's network card listens for.
//
//   vxsim_wol [--port P] [--mac M] [--record FILE] [--count N] [--lifetime-ms T]
//
// Listens on UDP port P (default 7) of every address, broadcasts included, and checks every datagram: 102
// bytes, six 0xFF, then one MAC 16 times (and that MAC equal to M when --mac is given). Each one is printed,
// and appended to FILE with --record, as "ok MAC from ADDR on DEVICE" or "bad LENGTH from ADDR on DEVICE".
// Prints "ready" once it listens; ends after N datagrams with --count, after T ms with --lifetime-ms, or on
// SIGTERM/SIGINT. Run it inside a private network namespace.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stopRequested = 0;
void onStop(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr, "usage: vxsim_wol [--port P] [--mac M] [--record FILE] [--count N] [--lifetime-ms T]\n");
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

// The MAC of a well-formed magic packet; false for anything else.
bool magicPacketMac(const std::uint8_t* data, std::size_t n, std::uint8_t (&mac)[6]) {
  if (n != 102) return false;
  for (int i = 0; i < 6; ++i)
    if (data[i] != 0xFF) return false;
  std::memcpy(mac, data + 6, 6);
  for (int k = 1; k < 16; ++k)
    if (std::memcmp(data + 6 + 6 * k, mac, 6) != 0) return false;
  return true;
}

struct Options {
  int port = 7;
  bool wantMac = false;
  std::uint8_t wanted[6] = {};
  std::string record;
  long count = -1, lifetimeMs = -1;
};

// False for an unknown option, one without its value, or a MAC that does not read.
bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (arg == "--port") o.port = std::atoi(v);
    else if (arg == "--mac") o.wantMac = parseMac(v, o.wanted);
    else if (arg == "--record") o.record = v;
    else if (arg == "--count") o.count = std::atol(v);
    else if (arg == "--lifetime-ms") o.lifetimeMs = std::atol(v);
    else return false;
    if (arg == "--mac" && !o.wantMac) return false;
  }
  return true;
}

// A UDP socket on the port of every address that takes broadcasts and tells the device each datagram came
// in on; -1 when it cannot be bound.
int listenOn(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(std::uint16_t(port));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return -1;
  return fd;
}

// One datagram: its bytes, the sender's address and the device it came in on ("?" when unknown).
struct Datagram {
  std::uint8_t data[2048];
  ssize_t size = -1;
  char address[INET_ADDRSTRLEN] = {};
  char device[IF_NAMESIZE + 1] = "?";
};

bool receive(int fd, Datagram& d) {
  sockaddr_in from{};
  char control[256];
  iovec io{d.data, sizeof d.data};
  msghdr m{};
  m.msg_name = &from;
  m.msg_namelen = sizeof from;
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  d.size = recvmsg(fd, &m, 0);
  if (d.size < 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      if (!if_indextoname(unsigned(info.ipi_ifindex), d.device)) std::strcpy(d.device, "?");
    }
  inet_ntop(AF_INET, &from.sin_addr, d.address, sizeof d.address);
  return true;
}

// The line that tells what came: "ok MAC ..." for a magic packet (for the wanted MAC, when there is one),
// else "bad LENGTH ...". Printed, and appended to the record file when there is one.
void report(const Datagram& d, const Options& o) {
  std::uint8_t mac[6];
  char line[160];
  if (magicPacketMac(d.data, std::size_t(d.size), mac) && (!o.wantMac || std::memcmp(mac, o.wanted, 6) == 0))
    std::snprintf(line, sizeof line, "ok %02X:%02X:%02X:%02X:%02X:%02X from %s on %s", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5], d.address, d.device);
  else std::snprintf(line, sizeof line, "bad %ld from %s on %s", long(d.size), d.address, d.device);
  std::printf("%s\n", line);
  std::fflush(stdout);
  if (!o.record.empty())
    if (FILE* f = std::fopen(o.record.c_str(), "a")) {
      std::fprintf(f, "%s\n", line);
      std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) return usage();
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  int fd = listenOn(o.port);
  if (fd < 0) {
    std::perror("vxsim_wol: bind");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  long seen = 0;
  while (!stopRequested && (o.count < 0 || seen < o.count)) {
    if (o.lifetimeMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(o.lifetimeMs)) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    Datagram d;
    if (!receive(fd, d)) continue;
    report(d, o);
    ++seen;
  }
  close(fd);
  return 0;
}
