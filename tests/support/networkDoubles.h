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

}  // namespace vxtest
