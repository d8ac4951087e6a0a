// The sockets bound to the served interfaces: on loopback, in a private namespace, and through the socket
// layer's double for port 68 and every failure.
#include "common/bindIPsList.h"
#include "common/filtersockets.h"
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

// Binding addresses of this machine's loopback on a high port sends nothing anywhere.
class filtersocketsTest : public netInterfacesTest {
 protected:
  // Binds to port 0, which makes the kernel choose a free port, reads the choice back and closes
  // the socket so that the test can bind the number itself. The result is in host byte order, as
  // the filtersockets constructor is given it.
  static std::uint16_t freePort() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    // Zeroing the structure is what leaves the port at 0.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
  }
};

TEST_F(filtersocketsTest, AddBindsBothPortsAndFillFdSetCollectsThem) {
  std::uint16_t port = freePort(), second = freePort();
  // With two ports, one added address makes two entries: index 0 for the first port and index 1
  // for the second.
  filtersockets set(port, second);
  EXPECT_TRUE(set.add(ipv4(127, 0, 0, 1)));
  ASSERT_EQ(set.count(), 2u);
  EXPECT_GE(set.at(0).socket, 0);
  EXPECT_GE(set.at(1).socket, 0);
  EXPECT_EQ(linesWith("Bind at 127.0.0.1:" + std::to_string(port) + "."), 1);

  fd_set readSet;
  FD_ZERO(&readSet);
  // fillFdSet raises this to the highest descriptor it adds, the figure select() needs plus one.
  int largest = 0;
  set.fillFdSet(readSet, largest);
  EXPECT_TRUE(set.at(0).isReadable(readSet));
  EXPECT_TRUE(set.at(1).isReadable(readSet));
  EXPECT_EQ(largest, std::max(set.at(0).socket, set.at(1).socket));

  // closeSockets keeps the entries and marks them with -1, whereas closeAll removes them as well;
  // code that wants to bind the same addresses again needs the first.
  set.closeSockets();
  EXPECT_EQ(set.count(), 2u);
  EXPECT_EQ(set.at(0).socket, -1);
  // The set still has the bit of the old descriptor, so the answer must come from the entry being
  // closed and not from the set.
  EXPECT_FALSE(set.at(0).isReadable(readSet));
  set.closeAll();
  EXPECT_EQ(set.count(), 0u);
}

TEST_F(filtersocketsTest, BindFailureWritesTheSevenLinesAndKeepsTheEntry) {
  std::uint16_t port = freePort();
  // Holds the address and port for the whole test, so the bind further down is refused by the real
  // kernel.
  filtersockets holder(port);
  ASSERT_TRUE(holder.add(ipv4(127, 0, 0, 2)));
  // Drops the lines of the holder's own successful bind, which would otherwise mix with those
  // under test.
  recorder.clear();

  filtersockets set(port);
  EXPECT_FALSE(set.add(ipv4(127, 0, 0, 2)));
  ASSERT_EQ(set.count(), 1u);
  // The entry outlives the failure with its address and a socket of -1, so count() tells how many
  // were tried and not how many are bound.
  EXPECT_EQ(set.at(0).socket, -1);
  EXPECT_TRUE(reported("filtersockets:100"));
  // Fragments, in the order of writing. Two stop short because an error number or the port
  // follows.
  const char* expected[] = {"bind () failed: ",
                            "ERROR! Error occured while binding socket for interface IP=127.0.0.2.",
                            "ERROR! Port ",
                            "ERROR! Only one application can use TCP or UDP port.",
                            "ERROR! To determine application that uses port, run Command Prompt",
                            "ERROR! as Administrator and execute following command:",
                            "netstat -abnp udp"};
  // Report lines, recognised by " -- ", and bind notices are filtered out, leaving the seven lines
  // of the explanation.
  std::vector<std::string> lines;
  for (const auto& line : recorder.lines())
    if (line.find(" -- ") == std::string::npos && line.find("Bind at") == std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];

  // An argument of 0 is refused at a place of its own, apart from the failed bind above.
  EXPECT_FALSE(set.bindLast(0));
  EXPECT_TRUE(reported("filtersockets:388"));
}

TEST_F(filtersocketsTest, BindInterfacesStopsAtTheFirstFailure) {
  // Three served addresses, the port already taken on the second.
  table.adapterRows = {adapter(u"a", 1500, {ipv4(127, 0, 0, 11)}), adapter(u"b", 1500, {ipv4(127, 0, 0, 12)}),
                       adapter(u"c", 1500, {ipv4(127, 0, 0, 13)})};
  // Has to follow the filling of the table and precede bindInterfaces(), which works on the
  // addresses collected here.
  netInterfaces::init();
  std::uint16_t port = freePort();
  filtersockets holder(port);
  ASSERT_TRUE(holder.add(ipv4(127, 0, 0, 12)));

  filtersockets set(port);
  EXPECT_FALSE(set.bindInterfaces());
  // Of three addresses two have entries: the first is bound, the second failed, and the third was
  // not reached. The first socket stays open, so a false result does not mean that nothing is
  // bound.
  ASSERT_EQ(set.count(), 2u);
  EXPECT_GE(set.at(0).socket, 0);
  EXPECT_EQ(set.at(1).socket, -1);
  EXPECT_TRUE(reported("filtersockets:194"));
}

TEST_F(filtersocketsTest, RefreshBindsNewServedAddressesToPort68InAPrivateNamespace) {
  // Port 68 is privileged and a new namespace needs rights too, so without root the test is
  // skipped.
  if (!vxtest::isRoot()) GTEST_SKIP() << vxtest::needsRoot;
  // The loopback of a namespace of its own carries the served addresses; the result names the
  // step that failed.
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    table.adapterRows = {adapter(u"a", 1500, {ipv4(127, 0, 0, 21)}), adapter(u"b", 1500, {ipv4(127, 0, 0, 22)})};
    netInterfaces::init();
    // Makes one entry per served address without opening sockets. Erasing the first then makes its
    // address look new to the refresh.
    resetInterfaceSockets();
    listenSockets.sockets.erase(listenSockets.sockets.begin());  // as if 127.0.0.21 had just appeared
    refreshInterfaceSockets();
    if (listenSockets.count() != 2) return 1;
    if (listenSockets.at(0).socket != -1) return 2;  // the start-up entry stays unbound
    // New addresses are appended, so the erased one comes back at index 1, behind the entry that
    // stayed.
    if (listenSockets.at(1).ip != ipv4(127, 0, 0, 21) || listenSockets.at(1).socket < 0) return 3;
    // Asks the kernel which port was really bound instead of relying on the entry.
    sockaddr_in local{};
    socklen_t n = sizeof local;
    getsockname(listenSockets.at(1).socket, reinterpret_cast<sockaddr*>(&local), &n);
    if (ntohs(local.sin_port) != 68) return 4;
    return 0;
  });
  // A system that refuses the namespace even to root leads to a skip, not a failure.
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

class filtersocketsLayerTest : public netInterfacesTest {
 protected:
  // Takes the place of the socket layer for the length of a test, so port 68 and addresses foreign
  // to this machine can be used without rights, and failures can be ordered.
  vxtest::SocketDouble sockets;
};

TEST_F(filtersocketsLayerTest, RefreshBindsNewServedAddressesToPort68WithBroadcastsAllowed) {
  table.adapterRows = {adapter(u"a", 1500, {ipv4(192, 0, 2, 21)}), adapter(u"b", 1500, {ipv4(198, 51, 100, 22)})};
  netInterfaces::init();
  resetInterfaceSockets();
  EXPECT_TRUE(sockets.sockets().empty());                      // start-up makes no socket
  listenSockets.sockets.erase(listenSockets.sockets.begin());  // as if 192.0.2.21 had just appeared
  refreshInterfaceSockets();
  ASSERT_EQ(listenSockets.count(), 2u);
  EXPECT_EQ(listenSockets.at(0).socket, -1);  // the start-up entry stays unbound
  ASSERT_EQ(listenSockets.at(1).ip, ipv4(192, 0, 2, 21));
  // The double remembers what was done to a descriptor, which shows the broadcast option as well
  // as the bind.
  const auto bound = sockets.state(listenSockets.at(1).socket);
  EXPECT_TRUE(bound.open && bound.bound && bound.broadcast);
  EXPECT_EQ(bound.ip, ipv4(192, 0, 2, 21));
  EXPECT_EQ(bound.port, 68);
  EXPECT_EQ(linesWith("Bind at 192.0.2.21:68."), 1);
  // listenSockets is global and outlives the test; entries left in it would carry descriptors of a
  // double that is gone.
  listenSockets.closeAll();
  EXPECT_EQ(sockets.openCount(), 0);
}

TEST_F(filtersocketsLayerTest, EachFailingStepIsLoggedAndLeavesTheEntryUnboundAndNoSocketOpen) {
  using call = vxtest::SocketDouble::Call;
  // Unlike the test on loopback, the error and the port are known here, so the lines are compared
  // with their numbers filled in.
  const std::vector<std::string> bindLines = {"bind () failed: " + std::to_string(EADDRINUSE) + ".",
                                              "ERROR! Error occured while binding socket for interface IP=192.0.2.10.",
                                              "ERROR! Port 68 already used by another application.",
                                              "ERROR! Only one application can use TCP or UDP port.",
                                              "ERROR! To determine application that uses port, run Command Prompt",
                                              "ERROR! as Administrator and execute following command:",
                                              "netstat -abnp udp"};
  // One row for each step of binding in the order they run, with the error to inject and the lines
  // it must produce.
  const struct {
    call step;
    int error;
    std::vector<std::string> lines;
  } cases[] = {
      {call::socket, EMFILE, {"Create socket failed: " + std::to_string(EMFILE) + "."}},
      {call::broadcast,
       ENOPROTOOPT,
       {"setsockopt () for interface IP=192.0.2.10 failed: " + std::to_string(ENOPROTOOPT) + "."}},
      {call::bind, EADDRINUSE, bindLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.step));
    // Cleared per case, because the lines are counted and leftovers would spoil the count of one.
    recorder.clear();
    sockets.failNext(c.step, c.error);
    filtersockets set(68);
    EXPECT_FALSE(set.add(ipv4(192, 0, 2, 10)));
    ASSERT_EQ(set.count(), 1u);
    EXPECT_EQ(set.at(0).socket, -1);
    // All three steps end in the same report; only the log lines tell which of them failed.
    EXPECT_TRUE(reported("filtersockets:100"));
    for (const auto& line : c.lines) EXPECT_EQ(linesWith(line), 1) << line;
    // When the option or the bind fails the socket already exists, so it must be closed or every
    // retry would lose a descriptor.
    EXPECT_EQ(sockets.openCount(), 0);
  }
}

TEST_F(filtersocketsLayerTest, TheSecondPortFailingKeepsTheFirstBound) {
  sockets.portTaken(ipv4(192, 0, 2, 10), 4011);
  filtersockets set(68, 4011);
  // One failing port makes the whole call false, though the first port is bound and remains
  // usable.
  EXPECT_FALSE(set.add(ipv4(192, 0, 2, 10)));
  ASSERT_EQ(set.count(), 2u);
  EXPECT_EQ(sockets.state(set.at(0).socket).port, 68);
  EXPECT_EQ(set.at(1).socket, -1);
  // A different place than for the first port, so the report alone tells which of the two failed.
  EXPECT_TRUE(reported("filtersockets:107"));
  set.closeAll();
  EXPECT_EQ(sockets.openCount(), 0);
}

TEST_F(filtersocketsLayerTest, RebindingAnEntryClosesTheSocketItHeld) {
  filtersockets set(68);
  ASSERT_TRUE(set.add(ipv4(192, 0, 2, 10)));
  // Noted before the rebind, since the entry forgets the old descriptor.
  const int held = set.at(0).socket;
  EXPECT_TRUE(set.bindLast(68));
  // The report is a notice here: binding over a held socket is reported, yet the call still
  // succeeds.
  EXPECT_TRUE(reported("filtersockets:393"));
  EXPECT_NE(set.at(0).socket, held);
  EXPECT_FALSE(sockets.state(held).open);
  // One open socket after two binds shows that the first was released and not leaked.
  EXPECT_EQ(sockets.openCount(), 1);
}

}  // namespace
