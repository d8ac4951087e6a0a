// A foreign DHCP server on the terminals' network, for the console's search for other DHCP servers.
//
//   vxsim_dhcp [--device DEV] [--answer offer|two|eleven] [--once] [--wait-ms T]
//
// It binds port 67 on its device DEV (default "vb"), prints "ready" and answers every DHCPDISCOVER that comes
// from port 68:
//   offer   (default) one DHCPOFFER from each IPv4 address of DEV, broadcast, as a real server answers a
//           DISCOVER with the broadcast bit
//   two     two servers answer: 192.0.2.2 twice to the client, 192.0.2.3 to the broadcast address, and two
//           packets that are no valid reply (a request, a reply without the magic cookie)
//   eleven  eleven servers, 192.0.2.2 to 192.0.2.12, answer the client
// The addresses that answer must be addresses of DEV. With --once it ends after the first DISCOVER it answered,
// otherwise on SIGTERM/SIGINT. With --wait-ms it ends with 4 when no DISCOVER came within T ms.
// Exit codes: 0 done, 2 wrong command line, 3 port 67 cannot be bound, 4 no DISCOVER came.
//
// Run it only inside a private network namespace: it answers broadcasts on its device.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};
volatile sig_atomic_t stopRequested = 0;

void onStop(int) { stopRequested = 1; }

std::uint32_t addr(const std::string& text) {
  std::uint32_t a = 0;
  inet_pton(AF_INET, text.c_str(), &a);
  return a;
}

std::vector<std::uint32_t> deviceAddresses(const std::string& device) {
  std::vector<std::uint32_t> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && device == i->ifa_name)
      out.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
  freeifaddrs(list);
  return out;
}

struct reply {
  std::uint32_t from;
  std::uint32_t to;
  std::uint8_t op;
  bool cookie;
};

// An answer to the DISCOVER: its xid, flags and client hardware address, an address offered in the server's
// network, and the options of an offer.
std::vector<std::uint8_t> answerTo(const std::uint8_t* discover, const reply& r) {
  std::vector<std::uint8_t> packet(300, 0);
  packet[0] = r.op;
  packet[1] = 1;
  packet[2] = 6;
  std::memcpy(&packet[4], discover + 4, 4);     // xid
  std::memcpy(&packet[10], discover + 10, 2);   // flags
  std::memcpy(&packet[28], discover + 28, 16);  // chaddr
  const std::uint32_t offered = (r.from & htonl(0xFFFFFF00)) | htonl(200);
  std::memcpy(&packet[16], &offered, 4);
  std::memcpy(&packet[20], &r.from, 4);
  std::uint8_t cookie[4];
  std::memcpy(cookie, kCookie, 4);
  if (!r.cookie) cookie[3] = 0x64;
  std::memcpy(&packet[236], cookie, 4);
  std::size_t at = 240;
  auto option = [&](std::uint8_t code, std::uint8_t length, const void* data) {
    packet[at] = code;
    packet[at + 1] = length;
    std::memcpy(&packet[at + 2], data, length);
    at += 2u + length;
  };
  const std::uint8_t offer = 2;
  option(53, 1, &offer);
  option(54, 4, &r.from);
  const std::uint32_t mask = htonl(0xFFFFFF00), lease = htonl(3600);
  option(1, 4, &mask);
  option(51, 4, &lease);
  packet[at] = 255;
  return packet;
}

bool send(const std::string& device, const std::vector<std::uint8_t>& packet, const reply& r) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), socklen_t(device.size() + 1));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(67);
  local.sin_addr.s_addr = r.from;
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(68);
  dst.sin_addr.s_addr = r.to;
  ok = ok && sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst) ==
                 ssize_t(packet.size());
  close(s);
  return ok;
}

std::vector<reply> repliesFor(const std::string& answer, const std::string& device, std::uint32_t client) {
  std::vector<reply> out;
  if (answer == "eleven") {
    for (int i = 2; i <= 12; ++i) out.push_back({addr("192.0.2." + std::to_string(i)), client, 2, true});
  } else if (answer == "two") {
    out.push_back({addr("192.0.2.2"), client, 2, true});
    out.push_back({addr("192.0.2.2"), client, 2, true});
    out.push_back({addr("192.0.2.3"), 0xFFFFFFFFu, 2, true});  // broadcast, as servers answer the broadcast bit
    out.push_back({addr("192.0.2.4"), client, 1, true});       // not a reply
    out.push_back({addr("192.0.2.5"), client, 2, false});      // no cookie
  } else {
    for (std::uint32_t a : deviceAddresses(device)) out.push_back({a, 0xFFFFFFFFu, 2, true});
  }
  return out;
}

int usage() {
  std::fprintf(stderr, "usage: vxsim_dhcp [--device DEV] [--answer offer|two|eleven] [--once] [--wait-ms T]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string device = "vb", answer = "offer";
  bool once = false;
  long waitMs = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--once") {
      once = true;
    } else if (i + 1 < argc && a == "--device") {
      device = argv[++i];
    } else if (i + 1 < argc && a == "--answer") {
      answer = argv[++i];
    } else if (i + 1 < argc && a == "--wait-ms") {
      waitMs = std::strtol(argv[++i], nullptr, 10);
    } else {
      return usage();
    }
  }
  if (answer != "offer" && answer != "two" && answer != "eleven") return usage();
  if (device.empty() || device.size() >= IFNAMSIZ) return usage();
  signal(SIGTERM, onStop);
  signal(SIGINT, onStop);

  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), socklen_t(device.size() + 1));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(67);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 3;
  std::printf("ready\n");
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  bool answered = false;
  while (!stopRequested) {
    if (waitMs >= 0 && !answered && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs))
      return 4;
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    std::uint8_t packet[1500];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = recvfrom(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 240 || packet[0] != 1 || ntohs(from.sin_port) != 68 || std::memcmp(packet + 236, kCookie, 4) != 0)
      continue;
    for (const reply& r : repliesFor(answer, device, from.sin_addr.s_addr)) send(device, answerTo(packet, r), r);
    answered = true;
    std::printf("answered %s\n", inet_ntoa(from.sin_addr));
    std::fflush(stdout);
    if (once) {
      // The probe reads its answers after they arrive; the process may go.
      usleep(300 * 1000);
      return 0;
    }
  }
  return answered || waitMs < 0 ? 0 : 4;
}
