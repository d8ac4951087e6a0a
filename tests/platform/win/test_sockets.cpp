/*
 * Drives the vxsock wrappers over real loopback sockets, then through the SocketLayer interface.
 * The receiving and listening sockets bind to port 0 and ask localPort for the port the kernel
 * picked, which the sending or connecting side then uses, so bind has to come before localPort.
 * Failures are checked by return value and, in places, by errno, which is set to 0 just before the
 * call under test.
 */
#include "platform/win/sockets.h"
#include "tests/support/socketDouble.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <net/if.h>

namespace {

// Addresses are in network byte order, so this value compares directly with the sender that
// recvFrom reports.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

TEST(sockets, datagramLargerThanTheBufferIsRefusedNotCut) {
  int rx = vxsock::udpSocket(), tx = vxsock::udpSocket();
  ASSERT_TRUE(vxsock::bind(rx, kLoopback, 0));
  std::uint16_t port = 0;
  ASSERT_TRUE(vxsock::localPort(rx, port));
  char big[100] = {}, small[10];
  // Both datagrams are queued before the first read: 100 bytes that cannot fit the 10-byte buffer,
  // then 2 that can. Refusing the first must use it up, or the second read would meet it again.
  ASSERT_EQ(vxsock::sendTo(tx, kLoopback, port, big, sizeof big), 100);
  ASSERT_EQ(vxsock::sendTo(tx, kLoopback, port, "ok", 2), 2);
  errno = 0;
  EXPECT_EQ(vxsock::recvFrom(rx, small, sizeof small, nullptr), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  std::uint32_t from = 0;
  EXPECT_EQ(vxsock::recvFrom(rx, small, sizeof small, &from), 2);  // the next datagram is intact
  EXPECT_EQ(from, kLoopback);
  vxsock::closeSocket(rx);
  vxsock::closeSocket(tx);
}

TEST(sockets, refusedConnectIsAFailureAndClosedPeerRaisesNoSignal) {
  int l = vxsock::tcpSocket();
  ASSERT_TRUE(vxsock::bind(l, kLoopback, 0));
  std::uint16_t port = 0;
  vxsock::localPort(l, port);
  vxsock::closeSocket(l);  // nothing listens on that port now

  int c = vxsock::tcpSocket();
  errno = 0;
  EXPECT_FALSE(vxsock::connectTimeout(c, kLoopback, port, 300));
  EXPECT_EQ(errno, ECONNREFUSED);
  vxsock::closeSocket(c);

  l = vxsock::tcpSocket();
  ASSERT_TRUE(vxsock::bind(l, kLoopback, 0) && vxsock::listen(l, 1));
  vxsock::localPort(l, port);
  c = vxsock::tcpSocket();
  ASSERT_TRUE(vxsock::connectTimeout(c, kLoopback, port, 300));
  int s = vxsock::accept(l);
  ASSERT_GE(s, 0);
  // With the linger reset set, closing drops the connection at once instead of shutting it down in
  // order, which is what makes the client's sends fail.
  vxsock::setLingerReset(s);
  vxsock::closeSocket(s);         // reset
  std::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end the test program
  long n = 0;
  // Stops at the first failed send; up to five tries allow for sends that succeed before the reset
  // is noticed.
  for (int i = 0; i < 5 && n >= 0; ++i) n = vxsock::send(c, "data", 4);
  EXPECT_EQ(n, -1);
  vxsock::closeSocket(c);
  vxsock::closeSocket(l);
}

TEST(sockets, optionsApply) {
  int s = vxsock::tcpSocket();
  EXPECT_TRUE(vxsock::setKeepAlive(s, true, 5000, 500));
  EXPECT_TRUE(vxsock::setRecvTimeoutMs(s, 3000));
  EXPECT_TRUE(vxsock::setSendTimeoutMs(s, 3000));
  EXPECT_TRUE(vxsock::setNoDelay(s));
  int size = 0;
  EXPECT_TRUE(vxsock::setRecvBufferSize(s, 65536) && vxsock::recvBufferSize(s, size));
  // Linux reserves extra room and reports a larger size than was asked for, so equality would be
  // wrong here.
  EXPECT_GE(size, 65536);
  vxsock::closeSocket(s);
  EXPECT_FALSE(vxsock::setNoDelay(-1));
}

TEST(SocketLayer, theLinuxLayerServesUntilADoubleIsInstalled) {
  vxsock::SocketLayer& layer = vxsock::currentSocketLayer();
  ASSERT_NE(dynamic_cast<vxsock::LinuxSocketLayer*>(&layer), nullptr);
  int rx = layer.udpSocket(), tx = layer.udpSocket();
  ASSERT_TRUE(layer.bind(rx, kLoopback, 0));
  std::uint16_t port = 0;
  ASSERT_TRUE(vxsock::localPort(rx, port));
  fd_set readSet;
  FD_ZERO(&readSet);
  FD_SET(rx, &readSet);
  EXPECT_EQ(layer.selectReadable(readSet, rx, 20), 0);  // nothing yet: the time-out
  ASSERT_EQ(layer.sendTo(tx, kLoopback, port, "ping", 4), 4);
  // The time-out left the set empty, so rx has to be added again before the next wait.
  FD_SET(rx, &readSet);
  ASSERT_EQ(layer.selectReadable(readSet, rx, 1000), 1);
  EXPECT_TRUE(FD_ISSET(rx, &readSet));
  char buffer[8];
  std::uint32_t from = 0;
  std::uint16_t fromPort = 0;
  EXPECT_EQ(layer.recvFrom(rx, buffer, sizeof buffer, &from, &fromPort), 4);
  EXPECT_EQ(from, kLoopback);
  EXPECT_NE(fromPort, 0);
  EXPECT_TRUE(layer.closeSocket(rx));
  EXPECT_TRUE(layer.closeSocket(tx));
  EXPECT_EQ(layer.interfaceName(if_nametoindex("lo")), "lo");
  EXPECT_EQ(layer.interfaceName(0), "");

  {
    vxtest::SocketDouble double_;
    EXPECT_EQ(&vxsock::currentSocketLayer(), &double_);
  }
  // Comparing addresses shows that the end of the double's scope brings back the same layer
  // object, not just another Linux one.
  EXPECT_EQ(&vxsock::currentSocketLayer(), &layer);
}

}  // namespace
