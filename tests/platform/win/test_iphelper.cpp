/*
 * Checks how adapter, address, gateway and name server data are obtained. The two text parsers are
 * fed fixed strings and need no network. A table-backed helper is installed, then read back
 * through currentIpHelper, first with rows and then with errors. The Linux helper reads a real
 * veth pair that the ip tool builds inside a private network namespace; without root that test is
 * skipped.
 */
#include "platform/win/iphelper.h"
#include "tests/support/netns.h"
#include "tests/support/tempInstall.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using vxp::ipv4;

namespace {

TEST(IpHelperParse, RouteTableKeepsOnlyDefaultGatewaysThatAreUp) {
  const std::string text = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                           "v0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                           "v0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"  // subnet route, no gateway
                           "v1\t00000000\t020200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"  // not up
                           "v2\t00000000\t0A0200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                           "bad line\n";
  auto routes = vxp::parseRouteTable(text);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].first, "v0");
  EXPECT_EQ(routes[0].second, ipv4(192, 0, 2, 1));
  EXPECT_EQ(routes[1].first, "v2");
  EXPECT_EQ(routes[1].second, ipv4(192, 0, 2, 10));
}

TEST(IpHelperParse, ResolvConfTakesIpv4NameServersOnly) {
  // The IPv6 server is dropped without ending the scan, and two spaces after the keyword are
  // accepted.
  auto dns = vxp::parseResolvConf(
      "# comment\nsearch example\nnameserver 192.0.2.53\nnameserver fd00::1\nnameserver  192.0.2.54 \n");
  ASSERT_EQ(dns.size(), 2u);
  EXPECT_EQ(dns[0], ipv4(192, 0, 2, 53));
  EXPECT_EQ(dns[1], ipv4(192, 0, 2, 54));
}

TEST(IpHelperTable, InstalledTableServesRowsAndErrors) {
  vxp::TableIpHelper table;
  vxp::IpAdapter adapter;
  adapter.description = u"eth-test";
  adapter.unicast = {ipv4(192, 0, 2, 7)};
  table.adapterRows = {adapter};
  table.addressRows = {{ipv4(192, 0, 2, 7), ipv4(255, 255, 255, 0), 3}};
  vxp::installIpHelper(&table);

  std::vector<vxp::IpAdapter> adapters;
  std::vector<vxp::IpAddrRow> rows;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int error = -1;
  EXPECT_TRUE(vxp::currentIpHelper().adapters(adapters, error));
  EXPECT_EQ(error, 0);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].description, u"eth-test");
  EXPECT_TRUE(vxp::currentIpHelper().addressTable(rows, error));
  ASSERT_EQ(rows.size(), 1u);

  // The rows stay in the table, so the empty result below shows that an error hides them and
  // clears what the caller's vector held.
  table.adaptersError = 12;
  table.addressTableError = 13;
  EXPECT_FALSE(vxp::currentIpHelper().adapters(adapters, error));
  EXPECT_EQ(error, 12);
  EXPECT_TRUE(adapters.empty());
  EXPECT_FALSE(vxp::currentIpHelper().addressTable(rows, error));
  EXPECT_EQ(error, 13);

  // The table is a local, so it must not stay installed once the test returns.
  vxp::installIpHelper(nullptr);
  EXPECT_NE(&vxp::currentIpHelper(), static_cast<vxp::IpHelper*>(&table));
}

TEST(IpHelperLinux, ReadsAdaptersOfAPrivateNamespace) {
  if (geteuid() != 0) GTEST_SKIP() << vxtest::needsRoot;
  // The result names the step that failed; 0 when all went well.
  int rc = vxtest::runInPrivateNetwork([]() -> int {
    if (!vxtest::run({"ip", "link", "add", "vxt0", "type", "veth", "peer", "name", "vxt1"})) return 1;
    if (!vxtest::run({"ip", "link", "set", "vxt0", "mtu", "1400", "address", "02:00:00:aa:bb:cc", "up"})) return 2;
    // A veth end has carrier only while its peer is up too.
    if (!vxtest::run({"ip", "link", "set", "vxt1", "up"})) return 3;
    if (!vxtest::run({"ip", "addr", "add", "192.0.2.10/24", "dev", "vxt0"})) return 4;
    if (!vxtest::run({"ip", "addr", "add", "192.0.2.11/25", "dev", "vxt0"})) return 5;
    if (!vxtest::run({"ip", "route", "add", "default", "via", "192.0.2.1", "dev", "vxt0"})) return 6;

    std::vector<vxp::IpAdapter> adapters;
    int error = 0;
    vxp::LinuxIpHelper source;
    if (!source.adapters(adapters, error)) return 10;
    // Points into adapters, which must stay unchanged while link is used.
    const vxp::IpAdapter* link = nullptr;
    for (auto& a : adapters)
      if (a.description == u"vxt0") link = &a;
    if (!link) return 11;
    if (link->mtu != 1400) return 12;
    const uint8_t mac[6] = {0x02, 0, 0, 0xaa, 0xbb, 0xcc};
    if (link->hwLength != 6 || std::memcmp(link->hwAddress, mac, 6) != 0) return 13;
    if (link->unicast != std::vector<uint32_t>{ipv4(192, 0, 2, 10), ipv4(192, 0, 2, 11)}) return 14;
    if (link->gateways != std::vector<uint32_t>{ipv4(192, 0, 2, 1)}) return 15;
    if (link->ifIndex == 0) return 16;

    std::vector<vxp::IpAddrRow> rows;
    if (!source.addressTable(rows, error)) return 20;
    bool found = false;
    // A /25 prefix leaves one bit in the last octet, hence mask 255.255.255.128. The index must
    // agree with the adapter's, since it ties the two tables together.
    for (auto& r : rows)
      if (r.address == ipv4(192, 0, 2, 11)) found = r.mask == ipv4(255, 255, 255, 128) && r.ifIndex == link->ifIndex;
    if (!found) return 21;
    return 0;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

}  // namespace
