// Two served interfaces on a made-up IP helper table, for the tests of the routers and the served ranges.
#pragma once

#include "common/filtersockets.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "platform/win/iphelper.h"
#include "tests/support/netTestSupport.h"

namespace vxtest {

// Served interface 10.0.0.1/24 with gateway 10.0.0.254, and 192.0.2.1/24 without a gateway.
class rangesTest : public nettest::InstallTest {
 protected:
  vxp::TableIpHelper table;

  void SetUp() override {
    nettest::InstallTest::SetUp();
    vxp::IpAdapter a;
    a.description = u"lan";
    a.mtu = 1500;
    a.unicast = {vxp::ipv4(10, 0, 0, 1)};
    a.gateways = {vxp::ipv4(10, 0, 0, 254)};
    vxp::IpAdapter b;
    b.description = u"lab";
    b.mtu = 1500;
    b.unicast = {vxp::ipv4(192, 0, 2, 1)};
    table.adapterRows = {a, b};
    table.addressRows = {{vxp::ipv4(10, 0, 0, 1), vxp::ipv4(255, 255, 255, 0), 1},
                         {vxp::ipv4(192, 0, 2, 1), vxp::ipv4(255, 255, 255, 0), 2}};
    vxp::installIpHelper(&table);
    netInterfaces::reset();
    netInterfaces::init();
    resetInterfaceSockets();
    routers::reset();
  }
  void TearDown() override {
    listenSockets.closeAll();
    netInterfaces::reset();
    routers::reset();
    vxp::installIpHelper(nullptr);
    nettest::InstallTest::TearDown();
  }
  const netInterface& lan() { return *netInterfaces::findByIP(vxp::ipv4(10, 0, 0, 1)); }
};

}  // namespace vxtest
