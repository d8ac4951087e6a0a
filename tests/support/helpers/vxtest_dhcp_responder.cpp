// Helper program of the DHCP probe tests: a DHCP server stand-in for the peer side of a private network
// (see startPeerNamespace in tests/support/linksTestSupport.h). It binds port 67, prints "ready", waits up
// to ten seconds for one DISCOVER from port 68 and answers it from the addresses of its interface "vb":
//
//   vxtest_dhcp_responder two     two servers answer: 192.0.2.2 twice to the client, 192.0.2.3 to the
//                                 broadcast address, and two packets that are no valid reply (a request,
//                                 a reply without the magic cookie)
//   vxtest_dhcp_responder eleven  eleven servers, 192.0.2.2 to 192.0.2.12, answer the client
//
// Exits 0 after answering; 3 when port 67 cannot be bound, 4 when no DISCOVER came, 2 on a wrong
// command line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/secondDHCP.h"

namespace {

std::uint32_t addr(const char* text) {
  std::uint32_t a = 0;
  inet_pton(AF_INET, text, &a);
  return a;
}

void reply(const char* from, std::uint32_t to, std::uint8_t op, bool cookie) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, "vb", 3);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(67);
  local.sin_addr.s_addr = addr(from);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  std::uint8_t packet[300] = {};
  packet[0] = op;
  const std::uint8_t c[4] = {0x63, 0x82, 0x53, cookie ? std::uint8_t(0x63) : std::uint8_t(0x64)};
  std::memcpy(packet + 236, c, 4);
  packet[240] = 255;
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(68);
  dst.sin_addr.s_addr = to;
  sendto(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
  close(s);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc == 2 ? argv[1] : "";
  if (scenario != "two" && scenario != "eleven") {
    std::fprintf(stderr, "usage: vxtest_dhcp_responder two|eleven\n");
    return 2;
  }
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(67);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  timeval tv{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::uint8_t packet[1024];
  sockaddr_in from{};
  socklen_t n = sizeof from;
  ssize_t got = recvfrom(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &n);
  if (got != ssize_t(dhcpProbePacketSize) || packet[0] != 1 || ntohs(from.sin_port) != 68) return 4;
  const std::uint32_t client = from.sin_addr.s_addr;
  if (scenario == "eleven") {
    for (int i = 2; i <= 12; ++i) reply(("192.0.2." + std::to_string(i)).c_str(), client, 2, true);
  } else {
    reply("192.0.2.2", client, 2, true);
    reply("192.0.2.2", client, 2, true);
    reply("192.0.2.3", 0xFFFFFFFFu, 2, true);  // broadcast, as servers answer the broadcast bit
    reply("192.0.2.4", client, 1, true);       // not a reply
    reply("192.0.2.5", client, 2, false);      // no cookie
  }
  usleep(300 * 1000);
  return 0;
}
