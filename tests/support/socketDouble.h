// A double of the socket layer (platform/win/sockets.h) for the per-interface socket sets and the DHCP
// probe: sockets that live only in this object, a wire that a test puts datagrams on, and faults on demand.
// It installs itself in its constructor and restores the Linux layer in its destructor. Nothing is sent
// anywhere, so ports below 1024 and any address are fine without root.
//
//   vxtest::SocketDouble sockets;
//   sockets.interfaces[3] = "eth0";                          // what bindToDevice accepts
//   sockets.onSend = [&](const vxtest::SocketDouble::datagram& d) {
//     sockets.deliver(0xFFFFFFFF, 68, reply, vxp::ipv4(192, 0, 2, 2), 67, "eth0");
//   };
//   ... code that binds, sends and listens ...
//   EXPECT_EQ(sockets.sent().size(), 1u);
//   EXPECT_EQ(sockets.openCount(), 0);
//
// Binding follows Linux: a bind fails with EADDRINUSE while another open socket holds the same port on
// the same address or where either is any address, unless both allow address reuse or both are tied to
// different devices. Delivery follows Linux too: a datagram goes to every open socket bound to its port
// whose address is the destination or any address (a socket bound to one unicast address never sees a
// broadcast), and whose device, when it is tied to one, is the device the datagram came in on.
#pragma once

#include "platform/win/sockets.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vxtest {

class SocketDouble : public vxsock::SocketLayer {
 public:
  enum class Call { socket, broadcast, reuseAddress, bindToDevice, bind, sendTo, recvFrom, select };

  struct Datagram {
    int socket = -1;  // the sending socket (sent) or -1 (delivered from the wire)
    std::uint32_t fromIp = 0;
    std::uint16_t fromPort = 0;
    std::string device;  // the sender's device, or the one it came in on
    std::uint32_t toIp = 0;
    std::uint16_t toPort = 0;
    std::vector<std::uint8_t> bytes;
  };

  // One socket as the code under test left it.
  struct SocketState {
    int fd = -1;
    bool open = true;
    bool broadcast = false;
    bool reuseAddress = false;
    std::string device;
    bool bound = false;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
  };

  SocketDouble();
  ~SocketDouble() override;
  SocketDouble(const SocketDouble&) = delete;
  SocketDouble& operator=(const SocketDouble&) = delete;

  // The machine's interfaces by index; bindToDevice accepts these names, others fail with ENODEV.
  std::map<std::uint32_t, std::string> interfaces;
  // Called after every datagram sent (outside the double's lock, so it may deliver answers).
  std::function<void(const Datagram&)> onSend;
  // How long a select with nothing to read waits before it reports its time-out (the code's own
  // time-out is seconds; the tests' listening times are short).
  int idleWaitMs = 5;

  // The next call of this kind fails with the errno given (queued: several fail in turn).
  void failNext(Call which, int error);
  // Every bind to this address and port fails with EADDRINUSE, as when another program holds it.
  void portTaken(std::uint32_t ip, std::uint16_t port);

  // Puts a datagram on the wire; returns how many sockets got it.
  int deliver(std::uint32_t toIp, std::uint16_t toPort, const std::vector<std::uint8_t>& bytes, std::uint32_t fromIp,
              std::uint16_t fromPort, const std::string& device = "");

  std::vector<Datagram> sent() const;
  std::vector<SocketState> sockets() const;  // every socket made, in order, closed ones too
  SocketState state(int fd) const;           // fd -1 when the double never made it
  int openCount() const;

  int udpSocket() override;
  bool closeSocket(int fd) override;
  bool setBroadcast(int fd, bool on) override;
  bool setReuseAddress(int fd, bool on) override;
  bool bindToDevice(int fd, const char* interfaceName) override;
  bool bind(int fd, std::uint32_t ip, std::uint16_t port) override;
  long sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size) override;
  long recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort) override;
  int selectReadable(fd_set& readSet, int largest, int timeoutMs) override;
  std::string interfaceName(std::uint32_t ifIndex) override;

 private:
  struct Entry {
    SocketState state;
    std::deque<Datagram> inbox;
  };
  bool failing(Call which);  // under the lock
  Entry* find(int fd);       // an open socket, or null with EBADF

  mutable std::mutex mutex_;
  std::vector<Entry> sockets_;  // fd = firstFd + position
  std::map<Call, std::deque<int>> faults_;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> taken_;
  std::vector<Datagram> sent_;
};

}  // namespace vxtest
