// The network interfaces: what is built from the adapters and addresses, failed reads, refresh, look-ups, the
// bind list and the listen sockets' reset.
#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/netInterfaces.h"
#include "platform/win/iphelper.h"
#include "platform/win/registry.h"
#include "tests/common/netInterfacesFixture.h"
#include "tests/support/netTestSupport.h"
#include "tests/support/netns.h"
#include "tests/support/socketDouble.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vxp::ipv4;
using vxtest::adapter;
using vxtest::netInterfacesTest;

// Link-local, zero, loopback and broadcast addresses are dropped, as are the adapters with an MTU
// of 65535 or 0, which leaves one record from seven addresses.
TEST_F(netInterfacesTest, BuildSkipsUnusableAddressesAndAdapters) {
  table.adapterRows = {
      adapter(
          u"lan", 1500,
          {ipv4(169, 254, 1, 2), ipv4(0, 0, 0, 0), ipv4(127, 0, 0, 1), ipv4(255, 255, 255, 255), ipv4(192, 0, 2, 10)},
          {}, {ipv4(192, 0, 2, 53), ipv4(127, 0, 0, 1)}),
      adapter(u"jumbo-loopback", 65535, {ipv4(198, 51, 100, 1)}, {}, {ipv4(192, 0, 2, 54), ipv4(192, 0, 2, 53)}),
      adapter(u"down", 0, {ipv4(198, 51, 100, 2)}),
  };
  netInterfaces::init();
  EXPECT_EQ(ips(), std::vector<std::uint32_t>{ipv4(192, 0, 2, 10)});
  const netInterface& lan = netInterfaces::at(0);
  // No address table rows are set up here, so this is the default mask.
  EXPECT_EQ(lan.mask, ipv4(255, 255, 255, 0));
  EXPECT_EQ(lan.mtu, 1500);
  EXPECT_EQ(lan.gateway, lan.ip);  // no gateway: its own address
  EXPECT_TRUE(lan.mac == nettest::macOf("02:00:5E:10:20:30"));
  EXPECT_EQ(std::u16string(lan.adapterName), u"lan");
  // DNS servers of every adapter, each once, without the loopback.
  ASSERT_EQ(dnsServers::count(), 2u);
  // In the order of first appearance. The second adapter gives no interface, yet its servers
  // count: .54 is added and its repeated .53 is dropped.
  EXPECT_EQ(dnsServers::at(0), ipv4(192, 0, 2, 53));
  EXPECT_EQ(dnsServers::at(1), ipv4(192, 0, 2, 54));
  EXPECT_EQ(linesWith("Found interface 192.0.2.10/255.255.255.0 mtu 1500 mac 02:00:5E:10:20:30 adapter lan."), 1);

  // init builds once only.
  table.adapterRows.clear();
  netInterfaces::init();
  EXPECT_EQ(netInterfaces::count(), 1u);
}

TEST_F(netInterfacesTest, AddressTableSetsMaskAndTestsTheGateway) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 10)}, {ipv4(192, 0, 2, 1)}),
                       adapter(u"b", 1500, {ipv4(198, 51, 100, 10)}, {ipv4(203, 0, 113, 1)}),
                       adapter(u"c", 1500, {ipv4(198, 18, 0, 10)}, {ipv4(198, 18, 0, 1)})};
  table.addressRows = {{ipv4(192, 0, 2, 10), ipv4(255, 255, 255, 128), 1},
                       {ipv4(198, 51, 100, 10), ipv4(255, 255, 255, 0), 2},
                       {ipv4(203, 0, 113, 99), ipv4(255, 0, 0, 0), 9}};  // no record: passed over
  netInterfaces::init();
  ASSERT_EQ(netInterfaces::count(), 3u);
  EXPECT_EQ(netInterfaces::at(0).mask, ipv4(255, 255, 255, 128));
  EXPECT_EQ(netInterfaces::at(0).gateway, ipv4(192, 0, 2, 1));
  EXPECT_EQ(netInterfaces::at(1).gateway, ipv4(198, 51, 100, 10));  // gateway in another subnet
  EXPECT_EQ(netInterfaces::at(2).mask, ipv4(255, 255, 255, 0));     // not in the table: default mask
  EXPECT_EQ(netInterfaces::at(2).gateway, ipv4(198, 18, 0, 1));
}

TEST_F(netInterfacesTest, FailedReadsAreReported) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 10)})};
  // When only the address table fails, the record built from the adapters stays and the failure is
  // reported.
  table.addressTableError = 50;
  netInterfaces::init();
  EXPECT_EQ(netInterfaces::count(), 1u);
  EXPECT_TRUE(reported("netInterfaces:202"));

  // A failed adapter read is treated like an empty one, so refresh() drops the known interfaces
  // and returns true for the change.
  table.adaptersError = 8;
  recorder.clear();
  EXPECT_TRUE(netInterfaces::refresh());  // nothing read: every record goes
  EXPECT_EQ(netInterfaces::count(), 0u);
  EXPECT_TRUE(reported("netInterfaces:109"));
  EXPECT_EQ(linesWith("Delete old interface IP=192.0.2.10, not found in Windows."), 1);
}

TEST_F(netInterfacesTest, RefreshKeepsPlacesAndLogsOnlyAddressChanges) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 10), ipv4(192, 0, 2, 11)}),
                       adapter(u"b", 1500, {ipv4(198, 51, 100, 10)})};
  netInterfaces::init();
  // Drops the lines written by init(), so the checks below see only what refresh() logs.
  recorder.clear();

  table.adapterRows[0].mtu = 1400;  // a changed detail alone is no change
  EXPECT_FALSE(netInterfaces::refresh());
  // The new MTU is taken over even though refresh() returns false; false means that the set of
  // addresses is the same, not that nothing was updated.
  EXPECT_EQ(netInterfaces::at(0).mtu, 1400);
  EXPECT_TRUE(recorder.lines().empty());

  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 11)}), adapter(u"b", 1500, {ipv4(198, 51, 100, 10)}),
                       adapter(u"c", 1500, {ipv4(203, 0, 113, 5)})};
  EXPECT_TRUE(netInterfaces::refresh());
  // Survivors keep their order and close the gap left by .10, and the new address goes to the end.
  // An index held across a refresh can therefore mean another interface.
  EXPECT_EQ(ips(), (std::vector<std::uint32_t>{ipv4(192, 0, 2, 11), ipv4(198, 51, 100, 10), ipv4(203, 0, 113, 5)}));
  EXPECT_EQ(linesWith("Delete old interface IP=192.0.2.10, not found in Windows."), 1);
  EXPECT_EQ(linesWith("Added new interface IP=203.0.113.5, found in Windows."), 1);
}

TEST_F(netInterfacesTest, LookUps) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 10)}), adapter(u"b", 1500, {ipv4(198, 51, 100, 10)})};
  netInterfaces::init();
  // Compares pointers: the look-up returns the record in the list itself, not a copy.
  EXPECT_EQ(netInterfaces::findByIP(ipv4(198, 51, 100, 10)), &netInterfaces::at(1));
  EXPECT_EQ(netInterfaces::findByIP(ipv4(198, 51, 100, 11)), nullptr);
  EXPECT_EQ(netInterfaces::findBySubnet(ipv4(198, 51, 100, 200)), &netInterfaces::at(1));
  EXPECT_EQ(netInterfaces::findBySubnet(ipv4(203, 0, 113, 1)), nullptr);
  EXPECT_EQ(netInterfaces::indexOf(netInterfaces::list(), ipv4(198, 51, 100, 10)), 1);
  // An index past the end yields a record with address 0 and a report, so callers can test the
  // address.
  EXPECT_EQ(netInterfaces::at(9).ip, 0u);
  EXPECT_TRUE(reported("netInterfaces:33"));
}

TEST_F(netInterfacesTest, BindListTakesOneAddressPerAdapterAndFollowsTheListenList) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 10), ipv4(192, 0, 2, 11)}),
                       adapter(u"b", 1500, {ipv4(198, 51, 100, 10)})};
  netInterfaces::init();
  std::vector<std::uint32_t> out;
  // With no listen list, the first address of each adapter is taken and further ones are skipped
  // with a log line.
  netInterfaces::bindList(out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{ipv4(192, 0, 2, 10), ipv4(198, 51, 100, 10)}));
  EXPECT_EQ(linesWith("Skip IP 192.0.2.11. On adapter a already used IP 192.0.2.10."), 1);

  // The listen list is a run of zero-terminated texts closed by an empty one. The length is given
  // because the view would otherwise stop at the first zero: 10 characters and two zeros make 12.
  setBindIP(std::string_view("192.0.2.11\0\0", 12));
  netInterfaces::bindList(out);
  // The named address wins over the first one of its adapter, and adapter b, which is not named,
  // drops out. The earlier content of the vector is replaced, not added to.
  EXPECT_EQ(out, std::vector<std::uint32_t>{ipv4(192, 0, 2, 11)});

  setBindIP(std::string_view("203.0.113.1\0\0", 13));
  netInterfaces::bindList(out);
  // A list that matches no present address gives nothing to bind; it does not fall back to all
  // interfaces.
  EXPECT_TRUE(out.empty());
}

TEST_F(netInterfacesTest, ResetAndRefreshOfTheListenSockets) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 10)}), adapter(u"b", 1500, {ipv4(198, 51, 100, 10)})};
  netInterfaces::init();
  // Fills the listen entries from the bind list, one per adapter here, with -1 in place of a
  // socket.
  resetInterfaceSockets();
  ASSERT_EQ(listenSockets.count(), 2u);
  EXPECT_EQ(listenSockets.at(0).socket, -1);  // nothing is bound at start-up
  EXPECT_EQ(listenSockets.at(1).ip, ipv4(198, 51, 100, 10));

  // A listen list naming no current address empties the served set.
  setBindIP(std::string_view("203.0.113.1\0\0", 13));
  refreshInterfaceSockets();
  EXPECT_EQ(listenSockets.count(), 0u);
  // The address still exists on the adapter; the entry goes because the listen list no longer
  // names it.
  EXPECT_EQ(linesWith("Delete old interface IP=192.0.2.10."), 1);
  // Reading past the end of the emptied set gives an entry with address 0 and a report, as the
  // interface list does.
  EXPECT_EQ(listenSockets.at(0).ip, 0u);
  EXPECT_TRUE(reported("filtersockets:128"));
}

}  // namespace
