/*
 * Checks the search for other DHCP servers: how its DISCOVER packet is built, how answering
 * servers are collected and what the caller's buffer holds afterwards. The tests go from the
 * packet functions alone, through the server list, to whole runs of findDHCPServers(), first over
 * a socket double and then in a private network against a simulated server. Interfaces, neighbour
 * source, bind list and listen time are shared by the whole process, so the base fixture prepares
 * them before a test and puts them back after it. Log lines and report places show which path a
 * run took.
 */
#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/netInterfaces.h"
#include "common/secondDHCP.h"
#include "platform/win/arp.h"
#include "platform/win/iphelper.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/netTestSupport.h"
#include "tests/support/netns.h"
#include "tests/support/socketDouble.h"
#include "tests/support/toolProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The result is in network byte order, as inet_pton writes it, the same form in which the server
// list holds its addresses.
std::uint32_t addr(const char* text) {
  std::uint32_t a = 0;
  inet_pton(AF_INET, text, &a);
  return a;
}

TEST(dhcpProbePacket, discoverLayout) {
  std::uint8_t p[dhcpProbePacketSize] = {};
  dhcpProbe_buildDiscover(p, 0x12345678);
  // The size goes in high byte first: 0x0240 is 576.
  const std::uint8_t maxSize[2] = {0x02, 0x40};
  ASSERT_TRUE(dhcp_setMaxMessageSize(p, maxSize));
  // The transaction id 0x12345678 is stored low byte first, as 78 56 34 12. The 0x80 at offset 10
  // is the broadcast flag, which asks servers to answer by broadcast, since the client has no
  // address yet.
  const std::vector<std::uint8_t> head = {1, 1, 6, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0x80, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + 12), head);
  EXPECT_TRUE(dhcpPacket_hasMagicCookie(p, sizeof p));
  // Each option is a code, a length and its data: 53 is 3 bytes long, 60 is 8, 55 is 11 and 57 is
  // 4, then comes the end marker 255, 27 bytes in all. Option 57 was added after the packet was
  // built, so adding has to move the end marker behind the new option. Options start at 240, after
  // the 236-byte header and the 4-byte cookie.
  const std::vector<std::uint8_t> options = {53, 1, 1,  60, 6,  'v', 'a', 'r', 'n', 'e', 'x', 55,   9,  1,
                                             3,  6, 12, 15, 18, 26,  66,  67,  57,  2,   2,   0x40, 255};
  EXPECT_EQ(std::vector<std::uint8_t>(p + 240, p + 240 + options.size()), options);
  for (std::size_t i = 240 + options.size(); i < sizeof p; ++i) ASSERT_EQ(p[i], 0) << i;
  // The cookie occupies bytes 236 to 239, so a length of 239 cuts off its last byte.
  EXPECT_FALSE(dhcpPacket_hasMagicCookie(p, 239));
}

TEST(dhcpProbePacket, optionAlreadyPresentOrTooLargeIsNotAdded) {
  ReportRecorder rec;
  std::uint8_t p[dhcpProbePacketSize] = {};
  dhcpProbe_buildDiscover(p, 1);
  std::uint8_t before[dhcpProbePacketSize];
  std::memcpy(before, p, sizeof p);
  // The packet already carries message type 1. Setting another type must fail and leave each byte
  // as it was, rather than overwrite the value or add a second option 53.
  const std::uint8_t other = 3;
  EXPECT_FALSE(dhcp_setMessageType(p, &other));
  EXPECT_EQ(std::memcmp(before, p, sizeof p), 0);
  // The options so far take 22 bytes of the 308; 255 more would leave no room for the end marker.
  std::uint8_t filler[255] = {};
  // The option takes 2 + 255 = 257 bytes, which brings the options to 279. With the end marker
  // that is 280 of the 308.
  EXPECT_TRUE(dhcp_addOption(p, 43, 255, filler));
  EXPECT_TRUE(rec.places().empty());
  // Another 2 + 30 bytes would bring the options to 311, past the 308, so the option is refused
  // and reported, and the marker stays at 279.
  EXPECT_FALSE(dhcp_addOption(p, 44, 30, filler));
  EXPECT_EQ(rec.places(), std::vector<std::string>{"dhcp_common:214"});
  EXPECT_EQ(p[240 + 22 + 257], 255);  // the end marker stays behind the last option
}

class dhcpProbeTest : public nettest::InstallTest {
 protected:
  vxp::TableIpHelper table;
  arp::FixedNeighbourSource neighbours;
  void SetUp() override {
    nettest::InstallTest::SetUp();
    netInterfaces::reset();
    bindIPsList::clear();
    arp::setNeighbourSource(&neighbours);
    arp::Entry e;
    e.ip = addr("192.0.2.2");
    const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x02};
    std::memcpy(e.phys, mac, 6);
    e.physLength = 6;
    e.valid = true;
    neighbours.entries.push_back(e);
    // This shortens the listening that each search waits through; TearDown() sets 5000 again for
    // later tests.
    dhcpProbe_setListenTime(1500);
  }
  // The neighbour source and the IP helper are members of this fixture, so the global pointers to
  // them have to be cleared before the fixture is destroyed.
  void TearDown() override {
    arp::setNeighbourSource(nullptr);
    vxp::installIpHelper(nullptr);
    netInterfaces::reset();
    bindIPsList::clear();
    dhcpProbe_setListenTime(5000);
    nettest::InstallTest::TearDown();
  }
};

TEST_F(dhcpProbeTest, serversPastTheTenthAreLoggedNotWrittenPastTheList) {
  dhcpServerList list;
  list.clear();
  std::int32_t count = 0;
  // Twelve addresses are added, .2 to .13. The first ten take indexes 0 to 9, so index 9 holds
  // .11, and .12 and .13 are logged instead. Adding .2 again on each pass must not move the count,
  // even once the list is full.
  for (int i = 2; i <= 13; ++i) {
    dhcpProbe_addServer(list, addr(("192.0.2." + std::to_string(i)).c_str()), count);
    dhcpProbe_addServer(list, addr("192.0.2.2"), count);  // again: recorded once
  }
  EXPECT_EQ(count, 10);
  EXPECT_EQ(list.ip[9], addr("192.0.2.11"));
  EXPECT_EQ(list.mac[0].b[5], 0x02);
  EXPECT_FALSE(list.mac[1].isValid());  // not in the neighbour table
  EXPECT_EQ(linesWith("DHCP server 192.0.2.12 not listed"), 1);
  EXPECT_EQ(linesWith("DHCP server 192.0.2.13 not listed"), 1);
}

TEST_F(dhcpProbeTest, noInterfaceMeansNoSearchAndAnUntouchedBuffer) {
  vxp::installIpHelper(&table);
  // The buffer starts with a text because a search that finds nothing does not write it: the
  // caller must give it a defined content beforehand and look at the return value.
  char16_t buffer[1024] = u"keep";
  EXPECT_EQ(findDHCPServers(buffer), 0u);
  EXPECT_EQ(std::u16string(buffer), u"keep");
  EXPECT_TRUE(reported("secondDHCP:261"));
}

// ---- through the socket layer's double: no root, no namespace ----

// Two served interfaces, eth0 192.0.2.1 and eth1 198.51.100.1, and a wire on which the test answers.
class dhcpProbeSocketsTest : public dhcpProbeTest {
 protected:
  vxtest::SocketDouble sockets;
  static constexpr std::uint32_t eth0 = vxp::ipv4(192, 0, 2, 1), eth1 = vxp::ipv4(198, 51, 100, 1);

  // The base SetUp() has to run first: it resets the interfaces and sets the longer listen time,
  // which would otherwise replace the 100 set here. Names and indexes, eth0 with 3 and eth1 with
  // 4, are the same in the adapter table and in the socket double.
  void SetUp() override {
    dhcpProbeTest::SetUp();
    table.adapterRows = {adapter(u"eth0", 3, eth0, 0x11), adapter(u"eth1", 4, eth1, 0x12)};
    vxp::installIpHelper(&table);
    sockets.interfaces = {{3, "eth0"}, {4, "eth1"}};
    dhcpProbe_setListenTime(100);
  }
  // The adapters' MACs differ in the last byte alone, 0x11 for eth0 and 0x12 for eth1; the check
  // of the sent packets counts on these being consecutive.
  static vxp::IpAdapter adapter(const char16_t* name, std::uint32_t index, std::uint32_t address, std::uint8_t macEnd) {
    vxp::IpAdapter a;
    a.description = name;
    a.ifIndex = index;
    a.mtu = 1500;
    const std::uint8_t hw[6] = {0x02, 0, 0, 0, 1, macEnd};
    std::memcpy(a.hwAddress, hw, 6);
    a.hwLength = 6;
    a.unicast = {address};
    return a;
  }
  // A BOOTREPLY (op 2) or another packet, with or without the magic cookie.
  static std::vector<std::uint8_t> packet(std::uint8_t op, bool cookie = true) {
    // The packet is zero except for the op, the cookie at 236 and the end marker at 240. It has no
    // message type option, so op and cookie decide whether it counts as an answer. The wrong
    // cookie differs in its last byte only, which a comparison of fewer than four bytes would
    // miss.
    std::vector<std::uint8_t> p(300, 0);
    p[0] = op;
    const std::uint8_t c[4] = {0x63, 0x82, 0x53, cookie ? std::uint8_t(0x63) : std::uint8_t(0x64)};
    std::memcpy(p.data() + 236, c, 4);
    p[240] = 255;
    return p;
  }
  // The starting text lets a test tell a buffer that was left alone from one set to an empty text.
  std::u16string probe() {
    char16_t buffer[1024] = u"untouched";
    findDHCPServers(buffer);
    return buffer;
  }
};

TEST_F(dhcpProbeSocketsTest, eachInterfaceBroadcastsOneDiscoverAndHearsTheBroadcastAnswersOfItsNetwork) {
  sockets.onSend = [&](const vxtest::SocketDouble::Datagram& d) {
    // Answers are given only to a full-size packet sent to the server port; with anything else the
    // search would hear nothing and the test would fail.
    if (d.toPort != 67 || d.bytes.size() != dhcpProbePacketSize) return;
    if (d.device == "eth0") {
      sockets.deliver(0xFFFFFFFF, 68, packet(2), addr("192.0.2.2"), 67, "eth0");
      sockets.deliver(0xFFFFFFFF, 68, packet(2), addr("192.0.2.2"), 67, "eth0");   // counted once
      sockets.deliver(eth0, 68, packet(1), addr("192.0.2.4"), 67, "eth0");         // not a reply
      sockets.deliver(eth0, 68, packet(2, false), addr("192.0.2.5"), 67, "eth0");  // no cookie
    } else {
      sockets.deliver(0xFFFFFFFF, 68, packet(2), addr("198.51.100.3"), 67, "eth1");
    }
  };
  EXPECT_EQ(probe(), u"192.0.2.2 (02:00:00:00:00:02)\r\n198.51.100.3");

  // One DISCOVER per interface, to the limited broadcast on port 67, from port 68 of any address tied to
  // the interface, with the interface's MAC as the client's hardware address.
  const auto sent = sockets.sent();
  ASSERT_EQ(sent.size(), 2u);
  const char* devices[] = {"eth0", "eth1"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].device, devices[i]);
    EXPECT_EQ(sent[i].toIp, 0xFFFFFFFFu);
    EXPECT_EQ(sent[i].fromIp, 0u);
    EXPECT_EQ(sent[i].fromPort, 68);
    ASSERT_EQ(sent[i].bytes.size(), dhcpProbePacketSize);
    EXPECT_EQ(sent[i].bytes[0], 1);
    const std::vector<std::uint8_t> mac = {0x02, 0, 0, 0, 1, std::uint8_t(0x11 + i)};
    EXPECT_EQ(std::vector<std::uint8_t>(sent[i].bytes.begin() + 28, sent[i].bytes.begin() + 34), mac);
  }
  EXPECT_EQ(linesWith("Received 2 valid packets from servers"), 1);
  EXPECT_EQ(linesWith("Received packet not valid answer from dhcp server."), 2);
  EXPECT_EQ(linesWith("Success, sent 548 bytes to 255.255.255.255:67."), 2);
  EXPECT_EQ(sockets.openCount(), 0);  // every socket of the search is closed again
}

TEST_F(dhcpProbeSocketsTest, withoutItsDeviceAnInterfaceKeepsAnAddressSocketThatHearsOnlyUnicastAnswers) {
  sockets.failNext(vxtest::SocketDouble::Call::bindToDevice, EPERM);
  sockets.onSend = [&](const vxtest::SocketDouble::Datagram& d) {
    if (d.fromIp != eth0) return;
    sockets.deliver(0xFFFFFFFF, 68, packet(2), addr("192.0.2.3"), 67, "eth0");  // missed
    sockets.deliver(eth0, 68, packet(2), addr("192.0.2.2"), 67, "eth0");
  };
  EXPECT_EQ(probe(), u"192.0.2.2 (02:00:00:00:00:02)");
  const auto sent = sockets.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fromIp, eth0);
  EXPECT_EQ(sent[0].fromPort, 68);
  EXPECT_EQ(sent[0].device, "");
  EXPECT_EQ(sent[1].device, "eth1");
  EXPECT_EQ(sockets.openCount(), 0);
}

TEST_F(dhcpProbeSocketsTest, noAnswerLeavesTheBufferUntouched) {
  EXPECT_EQ(probe(), u"untouched");
  // Both DISCOVERs went out, so the untouched buffer comes from the silence of the network and not
  // from a search that never started.
  EXPECT_EQ(sockets.sent().size(), 2u);
  EXPECT_EQ(linesWith("Received 0 valid packets from servers"), 1);
  EXPECT_EQ(sockets.openCount(), 0);
}

TEST_F(dhcpProbeSocketsTest, failedSendsAndReceivesAreReportedAndTheSearchGoesOn) {
  // Each failure applies to one call: the first send, which is eth0's, and the first receive.
  sockets.failNext(vxtest::SocketDouble::Call::sendTo, ENETUNREACH);
  sockets.failNext(vxtest::SocketDouble::Call::recvFrom, ECONNREFUSED);
  sockets.onSend = [&](const vxtest::SocketDouble::Datagram& d) {
    sockets.deliver(0xFFFFFFFF, 68, packet(2), addr("198.51.100.3"), 67, "eth1");
    sockets.deliver(0xFFFFFFFF, 68, packet(2), addr("198.51.100.4"), 67, "eth1");
  };
  // eth0's DISCOVER fails; the failed receive on eth1 is reported and the next passes read its answers.
  EXPECT_EQ(probe(), u"198.51.100.3\r\n198.51.100.4");
  EXPECT_TRUE(reported("secondDHCP:27"));
  // The logged number is the errno of the failed call.
  EXPECT_EQ(linesWith("sendto () failed: " + std::to_string(ENETUNREACH)), 1);
  EXPECT_TRUE(reported("secondDHCP:217"));
  EXPECT_EQ(sockets.openCount(), 0);
}

TEST_F(dhcpProbeSocketsTest, aPortThatCannotBeBoundMeansNoSearch) {
  // Only eth0's port is taken, yet the whole search is given up: eth1 sends nothing either, and
  // sockets opened up to then must be closed.
  sockets.portTaken(eth0, 68);
  EXPECT_EQ(probe(), u"untouched");
  EXPECT_TRUE(reported("filtersockets:194"));
  EXPECT_EQ(linesWith("ERROR! Port 68 already used by another application."), 1);
  EXPECT_TRUE(reported("secondDHCP:106"));
  EXPECT_TRUE(sockets.sent().empty());
  EXPECT_EQ(sockets.openCount(), 0);
}

// Runs the probe against the simulated foreign DHCP server (tools/vxsim_dhcp) in the peer namespace, answering
// as the scenario says.
int probeAgainst(const char* scenario, std::u16string& text, int& status) {
  // Each step that can fail returns its own number, which ends up as the rc the test prints, so
  // the number tells where a run stopped.
  const std::string server = vxtest::toolPath("vxsim_dhcp");
  if (server.empty()) return 9;
  int out = -1;
  std::string peers;
  for (int i = 2; i <= 12; ++i) peers += (i > 2 ? ",192.0.2." : "192.0.2.") + std::to_string(i);
  pid_t pid = linkstest::startPeerNamespace({server, "--answer", scenario, "--once", "--wait-ms", "10000"}, peers,
                                            &out);
  if (pid < 0) return 10;
  std::string line;
  // The search must not start before the server listens, or its DISCOVER would be lost. Other
  // output is skipped until "ready"; an empty line is taken as the end and stops the loop.
  while ((line = linkstest::readLine(out)) != "ready" && !line.empty()) {
  }
  if (line != "ready") return 11;
  // The interfaces are read here, inside the private network, because those are the ones the
  // search has to use.
  netInterfaces::init();
  char16_t buffer[1024] = {};
  std::uint32_t found = findDHCPServers(buffer);
  text = buffer;
  // Waiting after the search collects the server's exit status, which the caller can check.
  waitpid(pid, &status, 0);
  // A successful search returns 1 however many servers it found; the scenarios with two and with
  // eleven servers both pass through here.
  return found == 1 ? 0 : 12;
}

TEST_F(dhcpProbeTest, findsTheServersThatAnswerInAPrivateNetwork) {
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    std::u16string text;
    int status = 0;
    int r = probeAgainst("two", text, status);
    if (r) return r;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 20;
    if (text != u"192.0.2.2 (02:00:00:00:00:02)\r\n192.0.2.3") return 21;
    if (linesWith("Received 2 valid packets from servers") != 1) return 22;
    if (linesWith("Received packet not valid answer from dhcp server.") != 2) return 23;
    // The private network has one interface to search, so one DISCOVER is logged, not two as with
    // the socket double.
    if (linesWith("Success, sent 548 bytes to 255.255.255.255:67.") != 1) return 24;
    return 0;
  });
  // Where no namespace can be made the test is skipped, since that says nothing about the search.
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

TEST_F(dhcpProbeTest, anEleventhServerIsLeftOutOfTheTenLines) {
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    std::u16string text;
    int status = 0;
    int r = probeAgainst("eleven", text, status);
    if (r) return r;
    // The count starts at 1 because no line break follows the last server: ten lines have nine
    // breaks.
    std::size_t lines = 1;
    for (std::size_t at = 0; (at = text.find(u"\r\n", at)) != std::u16string::npos; at += 2) ++lines;
    if (lines != 10) return 30;
    if (text.find(u"192.0.2.12") != std::u16string::npos) return 31;
    if (text.substr(text.size() - 10) != u"192.0.2.11") return 32;
    if (linesWith("DHCP server 192.0.2.12 not listed") != 1) return 33;
    return 0;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

}  // namespace
