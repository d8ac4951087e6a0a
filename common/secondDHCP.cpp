#include "common/secondDHCP.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/misc3.h"
#include "common/netInterfaces.h"
#include "common/textConv.h"
#include "common/vxcLog.h"

namespace {

constexpr const char* kSource = "secondDHCP";
constexpr std::size_t kOptions = 240;
constexpr std::uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};
std::uint32_t listenTimeMs = 5000;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A socket bound to one unicast address never sees a broadcast reply, and servers broadcast their
// offers to a DISCOVER with the broadcast bit. Each probe socket therefore listens on port 68 of
// any address, tied to its interface's device; when that cannot be had it keeps the address-bound
// socket, which still gets unicast replies.
void listenForBroadcastReplies(filtersockets& set) {
  for (auto& entry : set.sockets) {
    if (entry.socket < 0) continue;
    const netInterface* ni = netInterfaces::findByIP(entry.ip);
    char device[IF_NAMESIZE] = {};
    if (!ni || !if_indextoname(ni->ifIndex, device)) continue;
    ::close(entry.socket);
    entry.socket = -1;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(set.port);
    bool ok = s >= 0 && setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
              setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, device, socklen_t(std::strlen(device) + 1)) == 0 &&
              bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (ok) {
      entry.socket = s;
      continue;
    }
    if (s >= 0) ::close(s);
    // Back to the socket on the address alone.
    int u = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    local.sin_addr.s_addr = entry.ip;
    if (u >= 0 && setsockopt(u, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
        bind(u, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
      entry.socket = u;
    } else if (u >= 0) {
      ::close(u);
    }
  }
}

}  // namespace

void dhcpServerList::clear() {
  for (int i = 0; i < dhcpServerListCapacity; ++i) {
    ip[i] = 0;
    mac[i].clear();
  }
}

void dhcpProbe_setListenTime(std::uint32_t ms) { listenTimeMs = ms; }

bool dhcpPacket_hasMagicCookie(const std::uint8_t* packet, std::size_t length) {
  return packet && length >= kOptions && std::memcmp(packet + 236, kCookie, 4) == 0;
}

bool dhcp_addOption(std::uint8_t (&packet)[dhcpProbePacketSize], std::uint8_t code, std::uint8_t length,
                    const void* data) {
  std::size_t p = 0;
  const std::size_t area = dhcpProbePacketSize - kOptions;  // 308
  while (packet[kOptions + p] != 255) {
    if (packet[kOptions + p] == code) return false;  // present already: neither added nor replaced
    p += std::size_t(packet[kOptions + p + 1]) + 2;
    if (p + 2 >= area) {
      vxcLogError("dhcp_common", 214);
      return false;
    }
  }
  // The option and the end marker behind it must fit in the area.
  if (p + 2 + length + 1 > area - 1) {
    vxcLogError("dhcp_common", 214);
    return false;
  }
  packet[kOptions + p] = code;
  packet[kOptions + p + 1] = length;
  if (length) std::memcpy(packet + kOptions + p + 2, data, length);
  packet[kOptions + p + 2 + length] = 255;
  return true;
}

bool dhcp_setMessageType(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data) {
  return dhcp_addOption(packet, 53, 1, data);
}
bool dhcp_setParameterRequestList(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data) {
  return dhcp_addOption(packet, 55, 9, data);
}
bool dhcp_setMaxMessageSize(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data) {
  return dhcp_addOption(packet, 57, 2, data);
}

void dhcpProbe_buildDiscover(std::uint8_t (&packet)[dhcpProbePacketSize], std::uint32_t xid) {
  packet[0] = 1;
  packet[1] = 1;
  packet[2] = 6;
  for (int i = 0; i < 4; ++i) packet[4 + i] = std::uint8_t(xid >> (8 * i));
  packet[10] = 0x80;
  std::memcpy(packet + 236, kCookie, 4);
  packet[kOptions] = 255;
  const std::uint8_t discover = 1;
  dhcp_setMessageType(packet, &discover);
  dhcp_addOption(packet, 60, 6, "varnex");
  const std::uint8_t wanted[9] = {1, 3, 6, 12, 15, 18, 26, 66, 67};
  dhcp_setParameterRequestList(packet, wanted);
}

bool dhcpProbe_send(int socket, const std::uint8_t (&packet)[dhcpProbePacketSize], std::uint32_t destination) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(67);
  to.sin_addr.s_addr = destination;
  char text[16];
  ipToText(text, destination);
  ssize_t n = sendto(socket, packet, sizeof packet, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (n == ssize_t(sizeof packet)) {
    vxcLog("Success, sent %d bytes to %s:%d.", int(sizeof packet), text, 67);
    return true;
  }
  vxcLogAt("ERROR", kSource, 27, "sendto () failed: %d", errno);
  return false;
}

void dhcpProbe_sendAll(filtersockets& set) {
  std::uint32_t xid = (std::uint32_t(std::rand()) << 16) | std::uint32_t(std::rand());
  std::uint8_t packet[dhcpProbePacketSize] = {};
  dhcpProbe_buildDiscover(packet, xid);
  const std::uint8_t maxSize[2] = {0x02, 0x40};  // 576
  dhcp_setMaxMessageSize(packet, maxSize);
  for (auto& entry : set.sockets) {
    if (entry.socket < 0) {
      vxcLogError(kSource, 106);
      return;
    }
    const netInterface* ni = netInterfaces::findByIP(entry.ip);
    if (!ni) {
      vxcLogError(kSource, 109);
      return;
    }
    vxcLog("Sending packet: %d bytes to %s:%d.", int(sizeof packet), "255.255.255.255", 67);
    std::memcpy(packet + 28, ni->mac.b, 6);
    dhcpProbe_send(entry.socket, packet, 0xFFFFFFFFu);
  }
}

bool dhcpProbe_macOf(std::uint32_t address, MAC& mac) {
  if (const netInterface* ni = netInterfaces::findByIP(address)) {
    mac = ni->mac;
    return true;
  }
  return arpFindMACByIP(&mac, address);
}

void dhcpProbe_addServer(dhcpServerList& list, std::uint32_t address, std::int32_t& count) {
  for (std::int32_t i = 0; i < count && i < dhcpServerListCapacity; ++i)
    if (list.ip[i] == address) return;
  if (count >= dhcpServerListCapacity) {
    // The list and the page hold ten; a further server is named in the log only.
    char text[16];
    vxcLog("DHCP server %s not listed: %d servers found already.", ipToText(text, address), dhcpServerListCapacity);
    return;
  }
  list.ip[count] = address;
  MAC mac;
  if (!dhcpProbe_macOf(address, mac)) mac.clear();
  list.mac[count] = mac;
  ++count;
}

bool dhcpProbe_listen(filtersockets& set, dhcpServerList& list) {
  const std::int64_t start = nowMs();
  std::int32_t count = 0;
  while (start + std::int64_t(listenTimeMs) - nowMs() > 0) {
    fd_set readSet;
    FD_ZERO(&readSet);
    int largest = 0;
    set.fillFdSet(readSet, largest);
    vxcLog("Listening...");
    timeval timeout{2, 0};
    if (select(largest + 1, &readSet, nullptr, nullptr, &timeout) <= 0) continue;
    for (auto& entry : set.sockets) {
      if (entry.socket < 0 || !entry.isReadable(readSet)) continue;
      std::uint8_t buffer[4096] = {};
      sockaddr_in from{};
      socklen_t n = sizeof from;
      ssize_t got = recvfrom(entry.socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got < 0) {
        vxcLogAt("ERROR", kSource, 217, "recvfrom () failed, error 0x%08x (%d).", unsigned(errno), errno);
        continue;
      }
      if (got == 0) continue;
      char text[16];
      vxcLog("Received packet: %d bytes from %s:%d.", int(got), ipToText(text, from.sin_addr.s_addr),
             int(ntohs(from.sin_port)));
      if (buffer[0] == 2 && dhcpPacket_hasMagicCookie(buffer, std::size_t(got)))
        dhcpProbe_addServer(list, from.sin_addr.s_addr, count);
      else
        vxcLog("Received packet not valid answer from dhcp server.");
    }
  }
  vxcLog("Received %d valid packets from servers", count);
  return count > 0;
}

std::uint32_t findDHCPServers(char16_t (&buffer)[1024]) {
  vxcLog("Creating DHCP iplist...");
  netInterfaces::refresh();
  bindIPsList::load();
  vxcLog("Binding sockets...");
  filtersockets set(68);
  set.bindInterfaces();
  if (set.count() == 0) {
    vxcLogAt("ERROR", kSource, 261, "No network interfaces available.");
    set.closeAll();
    return 0;
  }
  listenForBroadcastReplies(set);
  dhcpProbe_sendAll(set);
  dhcpServerList list;
  list.clear();
  dhcpProbe_listen(set, list);
  set.closeAll();

  std::string text;
  for (int i = 0; i < dhcpServerListCapacity && list.ip[i] != 0; ++i) {
    if (i > 0) text += "\r\n";
    char address[16];
    ipToText(address, list.ip[i]);
    text += address;
    vxcLog("Found DHCP server %s", address);
    if (list.mac[i].isValid()) {
      char mac[18];
      text += " (";
      text += list.mac[i].toText(mac);
      text += ")";
    }
  }
  if (list.ip[0] == 0) return 0;
  std::size_t n = text.size() < 1023 ? text.size() : 1023;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = char16_t(static_cast<signed char>(text[i]));
  buffer[n] = 0;
  return 1;
}
