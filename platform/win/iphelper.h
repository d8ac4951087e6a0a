// The server's IPv4 adapters as the interface list and the DHCP model see them.
// The real source reads getifaddrs, SIOCGIFMTU/SIOCGIFHWADDR, /proc/net/route and
// /etc/resolv.conf; tests and the demo install a table of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxp {

// One adapter (link) with its IPv4 addresses. Addresses are u32 values whose
// lowest-addressed byte is the first number of the dotted text.
struct IpAdapter {
  std::u16string description;  // what the lists show as the adapter's name
  uint32_t ifIndex = 0;
  uint32_t mtu = 0;
  uint8_t hwAddress[8] = {};  // physical address, hwLength bytes in use
  uint32_t hwLength = 0;
  std::vector<uint32_t> unicast;   // in the order the system lists them
  std::vector<uint32_t> gateways;  // default gateways through this adapter
  std::vector<uint32_t> dnsServers;
};

// One row of the machine's address table: an address with its mask.
struct IpAddrRow {
  uint32_t address = 0;
  uint32_t mask = 0;
  uint32_t ifIndex = 0;
};

class IpHelper {
 public:
  virtual ~IpHelper() = default;
  // Both return false with a system error code when the table cannot be read.
  virtual bool adapters(std::vector<IpAdapter>& out, int& error) = 0;
  virtual bool addressTable(std::vector<IpAddrRow>& out, int& error) = 0;
};

// The source every caller uses: the Linux one unless a table was installed.
IpHelper& currentIpHelper();
// Installs a source (not owned) for the whole process; null restores the Linux one.
void installIpHelper(IpHelper* source);

// Reads the live system.
class LinuxIpHelper : public IpHelper {
 public:
  bool adapters(std::vector<IpAdapter>& out, int& error) override;
  bool addressTable(std::vector<IpAddrRow>& out, int& error) override;
};

// Serves fixed tables, or fails with a given error code, for tests and the demo.
class TableIpHelper : public IpHelper {
 public:
  std::vector<IpAdapter> adapterRows;
  std::vector<IpAddrRow> addressRows;
  int adaptersError = 0;      // non-zero: adapters() fails with it
  int addressTableError = 0;  // non-zero: addressTable() fails with it

  bool adapters(std::vector<IpAdapter>& out, int& error) override;
  bool addressTable(std::vector<IpAddrRow>& out, int& error) override;
};

// Builds an address from its four dotted numbers (a.b.c.d).
constexpr uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(c) << 16) | (uint32_t(d) << 24);
}

// Parses the default gateways of /proc/net/route text: interface name and gateway per line.
std::vector<std::pair<std::string, uint32_t>> parseRouteTable(const std::string& text);
// Parses the IPv4 "nameserver" lines of resolv.conf text.
std::vector<uint32_t> parseResolvConf(const std::string& text);

}  // namespace vxp
