// The network interfaces read from a made-up IP helper table, with the bind list cleared around each test and
// an adapter of the given addresses, for the tests of the interfaces and of the sockets bound to them.
#pragma once

#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/netInterfaces.h"
#include "platform/win/iphelper.h"
#include "platform/win/registry.h"
#include "tests/support/netTestSupport.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace vxtest {

inline vxp::IpAdapter adapter(const char16_t* name, std::uint32_t mtu, std::vector<std::uint32_t> unicast,
                              std::vector<std::uint32_t> gateways = {}, std::vector<std::uint32_t> dns = {}) {
  vxp::IpAdapter a;
  a.description = name;
  a.mtu = mtu;
  a.ifIndex = 7;
  const std::uint8_t hw[8] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30, 0x40, 0x50};
  std::memcpy(a.hwAddress, hw, 8);
  a.hwLength = 8;  // longer than a MAC: the first six bytes are taken
  a.unicast = std::move(unicast);
  a.gateways = std::move(gateways);
  a.dnsServers = std::move(dns);
  return a;
}

class netInterfacesTest : public nettest::InstallTest {
 protected:
  vxp::TableIpHelper table;

  void SetUp() override {
    nettest::InstallTest::SetUp();
    vxp::installIpHelper(&table);
    netInterfaces::reset();
    bindIPsList::clear();
    listenSockets.closeAll();
  }
  void TearDown() override {
    listenSockets.closeAll();
    netInterfaces::reset();
    bindIPsList::clear();
    vxp::installIpHelper(nullptr);
    nettest::InstallTest::TearDown();
  }
  std::vector<std::uint32_t> ips() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < netInterfaces::count(); ++i) out.push_back(netInterfaces::at(i).ip);
    return out;
  }
  void setBindIP(std::string_view bytes) {
    reg::Key key = reg::invalidKey;
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &key), reg::ok);
    reg::setValue(key, std::string_view("BindIP"), reg::multiSz, bytes.data(), std::uint32_t(bytes.size()));
    reg::closeKey(key);
    bindIPsList::load();
  }
};
}  // namespace vxtest
