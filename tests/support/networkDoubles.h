// What the console's network and service tests put in place of the machine's: the listen sockets, the interface
// and route tables, the bind list, the IP helper and service manager doubles, the service waits' timing. A
// fixture's set-up reads the machine from its table with one call, and its tear-down gives everything back with
// another.
#pragma once

#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "platform/win/iphelper.h"
#include "platform/win/services.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vxtest {

// The console's view of the network made anew from `table`: its interfaces, the bind list, the listen sockets and
// the routes.
inline void useNetworkTable(vxp::IpHelper* table) {
  vxp::installIpHelper(table);
  netInterfaces::reset();
  netInterfaces::init();
  bindIPsList::load();
  resetInterfaceSockets();
  routers::reset();
}

inline void resetNetworkDoubles() {
  listenSockets.closeAll();
  netInterfaces::reset();
  routers::reset();
  bindIPsList::clear();
  vxp::installIpHelper(nullptr);
  vxsvc::install(nullptr);
  manageServices::resetTiming();
}

// A DHCP server's answer as the console's search for other servers takes it: a BOOTREPLY with the magic cookie
// and no options.
inline std::vector<std::uint8_t> dhcpServerReply() {
  std::vector<std::uint8_t> p(300, 0);
  p[0] = 2;
  const std::uint8_t cookie[4] = {0x63, 0x82, 0x53, 0x63};
  std::memcpy(p.data() + 236, cookie, 4);
  p[240] = 255;
  return p;
}

}  // namespace vxtest
