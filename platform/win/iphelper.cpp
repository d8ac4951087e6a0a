/*
 * Lists the machine's IPv4 adapters and addresses, either live from Linux or from tables held in
 * memory. Callers go through currentIpHelper(), which picks the installed source or a built-in
 * Linux one. The live adapter list is built in two passes: getifaddrs entries are first grouped by
 * link name, then each link is completed with ioctl answers, routes and name servers. The text
 * parsers touch no files themselves, so they work on any string given to them.
 */
#include "platform/win/iphelper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxp {

namespace {

IpHelper* installedSource = nullptr;

// Reads through a stream because files under /proc report no useful size beforehand. A file that
// cannot be opened gives an empty string, which the parsers turn into an empty list.
std::string readWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Aliases such as "eth0:1" belong to the link "eth0".
std::string linkName(const char* name) {
  std::string base(name);
  size_t colon = base.find(':');
  if (colon != std::string::npos) base.resize(colon);
  return base;
}

// Each byte becomes one UTF-16 unit, with no UTF-8 decoding. The unsigned loop variable stops sign
// extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string widen(const std::string& name) {
  std::u16string out;
  for (unsigned char c : name) out.push_back(char16_t(c));
  return out;
}

// Keeps the narrow link name beside the adapter, since grouping, the ioctl calls and route
// matching need it and the adapter holds only the widened form.
struct linkEntry {
  std::string name;
  IpAdapter adapter;
};

}  // namespace

IpHelper& currentIpHelper() {
  static LinuxIpHelper linuxSource;
  return installedSource ? *installedSource : linuxSource;
}

void installIpHelper(IpHelper* source) { installedSource = source; }

std::vector<std::pair<std::string, uint32_t>> parseRouteTable(const std::string& text) {
  std::vector<std::pair<std::string, uint32_t>> out;
  std::istringstream lines(text);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (header) {  // "Iface Destination Gateway Flags ..."
      header = false;
      continue;
    }
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    char* end = nullptr;
    unsigned long dest = std::strtoul(destination.c_str(), &end, 16);
    // A character left after the hex digits means the field is malformed, so the whole line is
    // dropped rather than half used.
    if (*end) continue;
    unsigned long gw = std::strtoul(gateway.c_str(), &end, 16);
    if (*end) continue;
    unsigned long fl = std::strtoul(flags.c_str(), &end, 16);
    if (*end) continue;
    // The kernel prints the address words as they lie in memory, which is the
    // byte order our addresses use.
    if (dest == 0 && (fl & RTF_GATEWAY) && (fl & RTF_UP) && gw != 0) out.emplace_back(iface, uint32_t(gw));
  }
  return out;
}

std::vector<uint32_t> parseResolvConf(const std::string& text) {
  std::vector<uint32_t> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string key, value;
    if (!(fields >> key >> value) || key != "nameserver") continue;
    in_addr address{};
    // inet_pton with AF_INET refuses IPv6 text, so those servers are skipped. Accepted ones keep
    // their file order.
    if (inet_pton(AF_INET, value.c_str(), &address) == 1) out.push_back(address.s_addr);
  }
  return out;
}

bool LinuxIpHelper::adapters(std::vector<IpAdapter>& out, int& error) {
  out.clear();
  error = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    error = errno;
    return false;
  }
  std::vector<linkEntry> links;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // getifaddrs may list an interface with a null address, so that test must come before the
    // family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    std::string name = linkName(entry->ifa_name);
    linkEntry* link = nullptr;
    for (auto& known : links)
      if (known.name == name) link = &known;
    if (!link) {
      links.push_back({name, {}});
      // The pointer is taken after push_back, which may move the elements. It is used only within
      // this iteration, so later growth cannot leave it dangling.
      link = &links.back();
      link->adapter.description = widen(name);
      link->adapter.ifIndex = if_nametoindex(name.c_str());
    }
    link->adapter.unicast.push_back(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
  }
  freeifaddrs(list);

  // No traffic passes through this socket; it only gives ioctl something to work on. If it cannot
  // be made, the MTU and hardware address keep their zero defaults and the call still succeeds.
  int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  auto routes = parseRouteTable(readWholeFile("/proc/net/route"));
  auto dns = parseResolvConf(readWholeFile("/etc/resolv.conf"));
  for (auto& link : links) {
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", link.name.c_str());
    if (probe >= 0 && ioctl(probe, SIOCGIFMTU, &request) == 0 && request.ifr_mtu > 0)
      link.adapter.mtu = uint32_t(request.ifr_mtu);
    // The MTU and the hardware address share one union in ifreq, so the earlier answer is cleared.
    // The interface name lies outside that union and survives for the next ioctl.
    std::memset(&request.ifr_ifru, 0, sizeof request.ifr_ifru);
    if (probe >= 0 && ioctl(probe, SIOCGIFHWADDR, &request) == 0) {
      std::memcpy(link.adapter.hwAddress, request.ifr_hwaddr.sa_data, 6);
      link.adapter.hwLength = 6;
    }
    for (auto& route : routes)
      if (route.first == link.name) link.adapter.gateways.push_back(route.second);
    // The resolver is machine-wide here; every adapter reports it.
    link.adapter.dnsServers = dns;
    out.push_back(std::move(link.adapter));
  }
  if (probe >= 0) close(probe);
  return true;
}

// Gives one row per IPv4 address without merging, so a link with two addresses has two rows with
// the same ifIndex. An entry without a netmask keeps mask 0.
bool LinuxIpHelper::addressTable(std::vector<IpAddrRow>& out, int& error) {
  out.clear();
  error = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    error = errno;
    return false;
  }
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    IpAddrRow row;
    row.address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
    if (entry->ifa_netmask) row.mask = reinterpret_cast<sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
    row.ifIndex = if_nametoindex(linkName(entry->ifa_name).c_str());
    out.push_back(row);
  }
  freeifaddrs(list);
  return true;
}

// The output is emptied before the error test, so a failing call leaves no old rows behind. On
// success the caller gets a copy and may change it freely.
bool TableIpHelper::adapters(std::vector<IpAdapter>& out, int& error) {
  out.clear();
  error = adaptersError;
  if (adaptersError) return false;
  out = adapterRows;
  return true;
}

bool TableIpHelper::addressTable(std::vector<IpAddrRow>& out, int& error) {
  out.clear();
  error = addressTableError;
  if (addressTableError) return false;
  out = addressRows;
  return true;
}

}  // namespace vxp
