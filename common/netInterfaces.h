// The console's picture of the server's IPv4 interfaces: one record per usable address, built at
// start-up and refreshed by the pages that show interfaces, routers, ranges and the DHCP probe.
#pragma once

#include "common/MAC.h"
#include "common/vxvector.h"

#include <cstdint>
#include <vector>

struct netInterface {
  std::uint32_t ip = 0;
  std::uint32_t mask = 0;
  std::uint16_t mtu = 0;
  MAC mac;
  char16_t adapterName[128] = {};
  std::uint32_t gateway = 0;
  std::uint32_t ifIndex = 0;
};

using netInterfaceList = fixedArray<netInterface, 256>;

class netInterfaces {
 public:
  // First call builds the global list and logs every record; later calls do nothing.
  static void init();
  // Re-reads the machine; true when a record was removed or added.
  static bool refresh();
  // Fills a list from the machine (through the IP helper layer) and refills the DNS servers.
  static void build(netInterfaceList& list);

  static std::uint32_t count();
  static netInterface& at(std::uint32_t i);
  static netInterface* findByIP(std::uint32_t address);
  static netInterface* findBySubnet(std::uint32_t address);
  static std::int32_t indexOf(const netInterfaceList& list, std::uint32_t address);

  // The addresses to listen on: the listen list applied to the interfaces, one per adapter.
  static void bindList(std::vector<std::uint32_t>& out);

  static netInterfaceList& list();
  // Forgets the list and the first-build flag (tests and a second start-up in one process).
  static void reset();
};

class dnsServers {
 public:
  static std::uint32_t count();
  static std::uint32_t at(std::uint32_t i);
  static fixedArray<std::uint32_t, 16>& list();
};
