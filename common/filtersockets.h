// Per-interface UDP socket sets: one socket per served address, bound to a fixed port. The global
// set `listenSockets` (port 68) names the interfaces the console treats as served.
#pragma once

#include <cstdint>
#include <sys/select.h>
#include <vector>

struct netInterface;

struct interfaceSocket {
  std::uint32_t ip = 0;
  int socket = -1;  // -1: none (unbound, or closed)

  void close();
  bool isReadable(const fd_set& readSet) const;
};

class filtersockets {
 public:
  std::vector<interfaceSocket> sockets;
  std::uint16_t port;
  std::uint16_t secondPort;

  explicit filtersockets(std::uint16_t port, std::uint16_t secondPort = 0) : port(port), secondPort(secondPort) {}
  ~filtersockets() { closeAll(); }
  filtersockets(const filtersockets&) = delete;
  filtersockets& operator=(const filtersockets&) = delete;

  // False when an address already chosen lies on the candidate's adapter.
  static bool acceptIP(const netInterface& candidate, const std::vector<std::uint32_t>& chosen);

  bool add(std::uint32_t address);
  bool bindLast(std::uint16_t port);
  bool bindInterfaces();
  void closeSockets();
  void closeAll();
  void fillFdSet(fd_set& readSet, int& largest);
  std::uint32_t count() const { return std::uint32_t(sockets.size()); }
  interfaceSocket& at(std::uint32_t i);
};

// The interfaces the console treats as served.
extern filtersockets listenSockets;

// Brings listenSockets in line with the current bind list, binding new addresses to port 68.
void refreshInterfaceSockets();
// Start-up: listenSockets gets one entry per bind-list address, none of them bound.
void resetInterfaceSockets();
