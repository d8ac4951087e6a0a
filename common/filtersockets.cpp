/*
 * Keeps a list of UDP sockets, one entry per served address and port, and binds, closes and
 * gathers them for select(). add appends an entry and bindLast gives that last entry its socket;
 * an entry without one holds -1 and is passed over when a read set is built. The global
 * listenSockets is filled with unbound entries by resetInterfaceSockets, while
 * refreshInterfaceSockets matches it to the current bind list and binds just the addresses it
 * adds.
 */
#include "common/filtersockets.h"

#include "common/ipv4Text.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/win/sockets.h"

#include <algorithm>
#include <cerrno>

namespace {
// Winsock read sets hold at most 64 sockets; the callers' loops are written for that.
constexpr int readSetLimit = 64;
}  // namespace

// The ip stays, so a closed entry still names its interface; the -1 makes a second close() do
// nothing.
void interfaceSocket::close() {
  if (socket >= 0) vxsock::currentSocketLayer().closeSocket(socket);
  socket = -1;
}

bool interfaceSocket::isReadable(const fd_set& readSet) const {
  // FD_ISSET indexes a bit array of FD_SETSIZE bits, so a descriptor outside that range must be
  // turned away before the test.
  if (socket < 0 || socket >= FD_SETSIZE) return false;
  return FD_ISSET(socket, &readSet);
}

bool filtersockets::acceptIP(const netInterface& candidate, const std::vector<std::uint32_t>& chosen) {
  for (std::uint32_t address : chosen) {
    const netInterface* record = netInterfaces::findByIP(address);
    // Without a record for the chosen address its adapter cannot be compared, and the candidate is
    // refused.
    if (!record) {
      vxcLogError("filtersockets", 267);
      return false;
    }
    if (std::u16string_view(record->adapterName) == std::u16string_view(candidate.adapterName)) {
      char ip[16], used[16], name[1024];
      vxcLog("Skip IP %s. On adapter %s already used IP %s.", ipToText(ip, candidate.ip),
             wideToUtf8Text(name, candidate.adapterName), ipToText(used, address));
      return false;
    }
  }
  return true;
}

bool filtersockets::add(std::uint32_t address) {
  // The entry goes in first because bindLast works on sockets.back(). If the bind fails it stays
  // in the list with socket -1 and count() includes it.
  sockets.push_back({address, -1});
  if (!bindLast(port)) {
    vxcLogError("filtersockets", 100);
    return false;
  }
  if (secondPort != 0) {
    sockets.push_back({address, -1});
    if (!bindLast(secondPort)) {
      vxcLogError("filtersockets", 107);
      return false;
    }
  }
  return true;
}

bool filtersockets::bindLast(std::uint16_t bindPort) {
  if (bindPort == 0) {
    vxcLogError("filtersockets", 388);
    return false;
  }
  if (sockets.empty()) {
    vxcLogError("filtersockets", 390);
    return false;
  }
  interfaceSocket& entry = sockets.back();
  char ip[16];
  ipToText(ip, entry.ip);
  vxcLog("Bind at %s:%d.", ip, int(bindPort));
  if (entry.socket >= 0) {
    // Never leak the socket the entry held: it is replaced by the new one.
    vxcLogError("filtersockets", 393);
    entry.close();
  }
  vxsock::SocketLayer& layer = vxsock::currentSocketLayer();
  int s = layer.udpSocket();
  if (s < 0) {
    vxcLog("Create socket failed: %d.", errno);
    return false;
  }
  if (!layer.setBroadcast(s, true)) {
    vxcLog("setsockopt () for interface IP=%s failed: %d.", ip, errno);
    layer.closeSocket(s);
    return false;
  }
  if (!layer.bind(s, entry.ip, bindPort)) {
    vxcLog("bind () failed: %d.", errno);
    vxcLog("ERROR! Error occured while binding socket for interface IP=%s.", ip);
    vxcLog("ERROR! Port %d already used by another application.", int(bindPort));
    vxcLog("ERROR! Only one application can use TCP or UDP port.");
    vxcLog("ERROR! To determine application that uses port, run Command Prompt");
    vxcLog("ERROR! as Administrator and execute following command:");
    vxcLog("netstat -abnp udp");
    layer.closeSocket(s);
    return false;
  }
  // The entry takes the descriptor only after every step has succeeded; the failure paths above
  // close s themselves.
  entry.socket = s;
  return true;
}

bool filtersockets::bindInterfaces() {
  closeSockets();
  sockets.clear();
  std::vector<std::uint32_t> addresses;
  netInterfaces::bindList(addresses);
  for (std::uint32_t address : addresses) {
    // The first address that fails ends the loop, with the earlier ones still bound.
    if (!add(address)) {
      vxcLogError("filtersockets", 194);
      return false;
    }
  }
  return true;
}

void filtersockets::closeSockets() {
  for (auto& entry : sockets) entry.close();
}

void filtersockets::closeAll() {
  closeSockets();
  sockets.clear();
  sockets.shrink_to_fit();
}

void filtersockets::fillFdSet(fd_set& readSet, int& largest) {
  int held = 0;
  // Bits the caller has already set count against the limit: with 60 held and 6 new sockets, 4 are
  // added and 2 are left out.
  for (int fd = 0; fd < FD_SETSIZE; ++fd) held += FD_ISSET(fd, &readSet) ? 1 : 0;
  for (const auto& entry : sockets) {
    if (entry.socket < 0 || entry.socket >= FD_SETSIZE) continue;
    if (!FD_ISSET(entry.socket, &readSet) && held < readSetLimit) {
      FD_SET(entry.socket, &readSet);
      ++held;
    }
    largest = std::max(largest, entry.socket);
  }
}

interfaceSocket& filtersockets::at(std::uint32_t i) {
  static interfaceSocket spare;
  if (i >= sockets.size()) {
    vxcLogError("filtersockets", 128);
    // All out-of-range calls share this one object, so it is reset each time; otherwise a value
    // written through an earlier reference would come back.
    spare = interfaceSocket();
    return spare;
  }
  return sockets[i];
}

filtersockets listenSockets(68);

void refreshInterfaceSockets() {
  std::vector<std::uint32_t> addresses;
  netInterfaces::bindList(addresses);
  auto& entries = listenSockets.sockets;
  // The index moves on only past an entry that stays, since erase shifts the next one into place
  // i.
  for (size_t i = 0; i < entries.size();) {
    if (std::find(addresses.begin(), addresses.end(), entries[i].ip) != addresses.end()) {
      ++i;
      continue;
    }
    char ip[16];
    vxcLog("Delete old interface IP=%s.", ipToText(ip, entries[i].ip));
    entries[i].close();
    entries.erase(entries.begin() + long(i));
  }
  // The entries left are all in the bind list, so a different count means an address is missing.
  // With A and B held and B and C listed, A goes, 1 differs from 2, and C is added.
  if (entries.size() != addresses.size() && !addresses.empty()) {
    for (std::uint32_t address : addresses) {
      bool held = false;
      for (const auto& entry : entries) held = held || entry.ip == address;
      if (!held) listenSockets.add(address);
    }
  }
}

void resetInterfaceSockets() {
  listenSockets.closeAll();
  std::vector<std::uint32_t> addresses;
  netInterfaces::bindList(addresses);
  // Pushing the entry directly instead of calling add leaves it without a socket.
  for (std::uint32_t address : addresses) listenSockets.sockets.push_back({address, -1});
}
