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
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

}  // namespace

int main(int argc, char** argv) {
  int port = 7;
  bool wantMac = false;
  std::uint8_t wanted[6] = {};
  std::string record;
  long count = -1, lifetimeMs = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (arg == "--port") port = std::atoi(v);
    else if (arg == "--mac") wantMac = parseMac(v, wanted);
    else if (arg == "--record") record = v;
    else if (arg == "--count") count = std::atol(v);
    else if (arg == "--lifetime-ms") lifetimeMs = std::atol(v);
    else return usage();
    if (arg == "--mac" && !wantMac) return usage();
  }
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(std::uint16_t(port));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::perror("vxsim_wol: bind");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  long seen = 0;
  while (!stopRequested && (count < 0 || seen < count)) {
    if (lifetimeMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(lifetimeMs)) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    std::uint8_t data[2048];
    sockaddr_in from{};
    char control[256];
    iovec io{data, sizeof data};
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &m, 0);
    if (n < 0) continue;
    char device[IF_NAMESIZE + 1] = "?";
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        if (!if_indextoname(unsigned(info.ipi_ifindex), device)) std::strcpy(device, "?");
      }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    std::uint8_t mac[6];
    char line[160];
    if (magicPacketMac(data, std::size_t(n), mac) && (!wantMac || std::memcmp(mac, wanted, 6) == 0))
      std::snprintf(line, sizeof line, "ok %02X:%02X:%02X:%02X:%02X:%02X from %s on %s", mac[0], mac[1], mac[2], mac[3],
                    mac[4], mac[5], address, device);
    else std::snprintf(line, sizeof line, "bad %ld from %s on %s", long(n), address, device);
    std::printf("%s\n", line);
    std::fflush(stdout);
    if (!record.empty())
      if (FILE* f = std::fopen(record.c_str(), "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
      }
    ++seen;
  }
  close(fd);
  return 0;
}
