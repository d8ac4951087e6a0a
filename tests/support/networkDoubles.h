// What the console's network and service tests put in place of the machine's: the listen sockets, the interface
// and route tables, the bind list, the IP helper and service manager doubles, the service waits' timing. A
// fixture's tear-down gives them all back with one call.
#pragma once

#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "platform/win/iphelper.h"
#include "platform/win/services.h"

namespace vxtest {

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
