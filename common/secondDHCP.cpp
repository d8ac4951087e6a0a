/*
 * Looks for DHCP servers by broadcasting a DISCOVER from the sockets of the bound interfaces and
 * noting who answers. findDHCPServers runs the steps in a fixed order: refresh the interfaces,
 * bind, reopen the sockets so that they hear broadcasts, send, listen, close, and turn the list
 * into text. Interface records supply the device name for the socket and the MAC for the packet,
 * so the refresh has to come first. In the server list an address of 0 marks the end, which is why
 * the list is cleared before listening.
 */
#include "common/secondDHCP.h"

#include "common/arpLookup.h"
#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/ipv4Text.h"
#include "common/netInterfaces.h"
#include "common/vxcLog.h"
#include "platform/win/sockets.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <vector>

namespace {

constexpr const char* kSource = "secondDHCP";
// Offset of the first option: 236 bytes of fixed BOOTP header and the 4-byte cookie.
constexpr std::size_t kOptions = 240;
constexpr std::uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};
std::uint32_t listenTimeMs = 5000;

// The steady clock keeps a change of the system time from stretching or cutting the listening.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A socket bound to one unicast address never sees a broadcast reply, and servers broadcast their
// offers to a DISCOVER with the broadcast bit. Each probe socket therefore listens on port 68 of
// any address, tied to its interface's device; when that cannot be had it keeps a socket on the
// address alone, which still gets unicast replies.
// Port 68 of any address cannot be bound while a socket holds port 68 of one address without address
// reuse, tied to a device or not: so every address-bound socket is closed before the first new one is
// bound, and every new socket allows reuse, or all interfaces but one would hear no broadcast.
void listenForBroadcastReplies(filtersockets& set) {
  vxsock::SocketLayer& layer = vxsock::currentSocketLayer();
  // Indexed like set.sockets. An empty name means that the socket was left as it was, or that
  // there was none, and the second loop passes it over.
  std::vector<std::string> devices(set.sockets.size());
  for (std::size_t i = 0; i < set.sockets.size(); ++i) {
    interfaceSocket& entry = set.sockets[i];
    if (entry.socket < 0) continue;
    const netInterface* ni = netInterfaces::findByIP(entry.ip);
    if (ni) devices[i] = layer.interfaceName(ni->ifIndex);
    if (devices[i].empty()) continue;
    layer.closeSocket(entry.socket);
    entry.socket = -1;
  }
  for (std::size_t i = 0; i < set.sockets.size(); ++i) {
    if (devices[i].empty()) continue;
    interfaceSocket& entry = set.sockets[i];
    int s = layer.udpSocket();
    // The chain stops at the first step that fails. Reuse has to be set before bind to have an
    // effect on it, and address 0 binds to any address.
    bool ok = s >= 0 && layer.setReuseAddress(s, true) && layer.setBroadcast(s, true) &&
              layer.bindToDevice(s, devices[i].c_str()) && layer.bind(s, 0, set.port);
    if (ok) {
      entry.socket = s;
      continue;
    }
    // The failed socket is closed before the fallback binds the same port. If the fallback fails
    // too, entry.socket stays -1 and dhcpProbe_listen skips the entry.
    if (s >= 0) layer.closeSocket(s);
    int u = layer.udpSocket();
    if (u >= 0 && layer.setReuseAddress(u, true) && layer.setBroadcast(u, true) && layer.bind(u, entry.ip, set.port)) {
      entry.socket = u;
    } else if (u >= 0) {
      layer.closeSocket(u);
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

// Walks the options (code, length, data) up to the end marker 255 and puts the new one in its
// place. The marker must therefore be in the packet before the first call. False means that the
// code is present already or that there is no room, and the packet is then unchanged.
bool dhcp_addOption(std::uint8_t (&packet)[dhcpProbePacketSize], std::uint8_t code, std::uint8_t length,
                    const void* data) {
  std::size_t p = 0;
  const std::size_t area = dhcpProbePacketSize - kOptions;  // 308
  while (packet[kOptions + p] != 255) {
    if (packet[kOptions + p] == code) return false;  // present already: neither added nor replaced
    p += std::size_t(packet[kOptions + p + 1]) + 2;
    // Ends the walk when no end marker turns up. A p that passes is at most 305, so the code and
    // length read next lie inside the packet.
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
  // The new code overwrites the old end marker and a new marker follows the data. In a fresh
  // packet, message type 53 with one data byte fills 240 to 242 and the marker moves from 240 to
  // 243. The check above keeps the marker at index 546 or lower.
  packet[kOptions + p] = code;
  packet[kOptions + p + 1] = length;
  if (length) std::memcpy(packet + kOptions + p + 2, data, length);
  packet[kOptions + p + 2 + length] = 255;
  return true;
}

bool dhcp_setMessageType(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data) {
  return dhcp_addOption(packet, 53, 1, data);
}
// The length is fixed at 9, so data must point to at least nine bytes.
bool dhcp_setParameterRequestList(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data) {
  return dhcp_addOption(packet, 55, 9, data);
}
bool dhcp_setMaxMessageSize(std::uint8_t (&packet)[dhcpProbePacketSize], const void* data) {
  return dhcp_addOption(packet, 57, 2, data);
}

// Expects a zeroed packet, since just the fields that differ from 0 are written. The options end
// up in the order 53, 60, 55, and the end marker then stands at 262, where dhcpProbe_sendAll adds
// option 57.
void dhcpProbe_buildDiscover(std::uint8_t (&packet)[dhcpProbePacketSize], std::uint32_t xid) {
  packet[0] = 1;
  packet[1] = 1;
  packet[2] = 6;
  // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) packet[4 + i] = std::uint8_t(xid >> (8 * i));
  // The broadcast bit, in the high byte of the flags field. It asks servers to broadcast their
  // reply, as the client has no address yet.
  packet[10] = 0x80;
  std::memcpy(packet + 236, kCookie, 4);
  packet[kOptions] = 255;
  const std::uint8_t discover = 1;
  dhcp_setMessageType(packet, &discover);
  dhcp_addOption(packet, 60, 6, "varnex");
  // Subnet mask, router, DNS servers, host name, domain name, extensions path, interface MTU, TFTP
  // server name and boot file name.
  const std::uint8_t wanted[9] = {1, 3, 6, 12, 15, 18, 26, 66, 67};
  dhcp_setParameterRequestList(packet, wanted);
}

bool dhcpProbe_send(int socket, const std::uint8_t (&packet)[dhcpProbePacketSize], std::uint32_t destination) {
  char text[16];
  ipToText(text, destination);
  long n = vxsock::currentSocketLayer().sendTo(socket, destination, 67, packet, sizeof packet);
  if (n == long(sizeof packet)) {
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
  // High byte first: 2 * 256 + 64.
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
    // Offset 28 is the client hardware address. The one packet is reused, and nothing but this
    // field changes between sends.
    std::memcpy(packet + 28, ni->mac.b, 6);
    dhcpProbe_send(entry.socket, packet, 0xFFFFFFFFu);
  }
}

bool dhcpProbe_macOf(std::uint32_t address, MAC& mac) {
  // The console's own addresses are answered from the interface records; ARP is asked for the
  // others.
  if (const netInterface* ni = netInterfaces::findByIP(address)) {
    mac = ni->mac;
    return true;
  }
  return arpFindMACByIP(&mac, address);
}

void dhcpProbe_addServer(dhcpServerList& list, std::uint32_t address, std::int32_t& count) {
  // A server that answers on several interfaces, or more than once, keeps its first entry.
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
  // A server without a known MAC is still listed; findDHCPServers then leaves out the part in
  // parentheses.
  if (!dhcpProbe_macOf(address, mac)) mac.clear();
  list.mac[count] = mac;
  ++count;
}

bool dhcpProbe_listen(filtersockets& set, dhcpServerList& list) {
  vxsock::SocketLayer& layer = vxsock::currentSocketLayer();
  const std::int64_t start = nowMs();
  std::int32_t count = 0;
  // The time is tested between waits, so a wait begun just before the end still runs out and
  // listening can last longer than listenTimeMs.
  while (start + std::int64_t(listenTimeMs) - nowMs() > 0) {
    // Built anew on each turn, because select overwrites the set with the sockets that are ready.
    fd_set readSet;
    FD_ZERO(&readSet);
    int largest = 0;
    set.fillFdSet(readSet, largest);
    vxcLog("Listening...");
    if (layer.selectReadable(readSet, largest, 2000) <= 0) continue;
    for (auto& entry : set.sockets) {
      if (entry.socket < 0 || !entry.isReadable(readSet)) continue;
      std::uint8_t buffer[4096] = {};
      std::uint32_t from = 0;
      std::uint16_t fromPort = 0;
      long got = layer.recvFrom(entry.socket, buffer, sizeof buffer, &from, &fromPort);
      if (got < 0) {
        vxcLogAt("ERROR", kSource, 217, "recvfrom () failed, error 0x%08x (%d).", unsigned(errno), errno);
        continue;
      }
      if (got == 0) continue;
      char text[16];
      vxcLog("Received packet: %d bytes from %s:%d.", int(got), ipToText(text, from), int(fromPort));
      // 2 in the first byte marks a BOOTP reply. The sender's address from recvFrom is what gets
      // listed, not an address inside the packet.
      if (buffer[0] == 2 && dhcpPacket_hasMagicCookie(buffer, std::size_t(got))) dhcpProbe_addServer(list, from, count);
      else vxcLog("Received packet not valid answer from dhcp server.");
    }
  }
  // count is the number of distinct servers recorded, so repeated replies do not raise it.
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
  // A full list fits: a line takes at most 15 + 2 + 17 + 1 = 35 characters, so ten lines with nine
  // CR LF pairs need 368. The limit leaves room for the closing NUL.
  std::size_t n = text.size() < 1023 ? text.size() : 1023;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = char16_t(static_cast<signed char>(text[i]));
  buffer[n] = 0;
  return 1;
}
