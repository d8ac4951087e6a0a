/*
 * Keeps a global list of the machine's usable IPv4 addresses and a list of its DNS servers.
 * build() takes a snapshot in two passes, adapters first and then the address table for the real
 * masks. init() builds straight into the global list once; refresh() builds a side list and merges
 * it by address. Lookups hand out references or pointers into the global list, so a later
 * refresh() may change or move what they refer to.
 */
#include "common/netInterfaces.h"

#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/ipv4Text.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/win/iphelper.h"

#include <cstring>

namespace {

bool initialised = false;

constexpr std::uint32_t loopback = 0x0100007F;  // 127.0.0.1
constexpr std::uint32_t broadcast = 0xFFFFFFFF;
constexpr std::uint32_t defaultMask = 0x00FFFFFF;  // 255.255.255.0

// The first octet is the lowest byte: 169 is 0xA9 and 254 is 0xFE, so the low 16 bits read 0xFEA9.
bool isLinkLocal(std::uint32_t address) { return (address & 0xFFFF) == 0xFEA9; }  // 169.254.0.0/16

}  // namespace

netInterfaceList& netInterfaces::list() {
  static netInterfaceList interfaces;
  return interfaces;
}

fixedArray<std::uint32_t, 16>& dnsServers::list() {
  static fixedArray<std::uint32_t, 16> servers;
  return servers;
}

std::uint32_t dnsServers::count() { return list().count; }

std::uint32_t dnsServers::at(std::uint32_t i) {
  if (i >= list().count) {
    vxcLogError("netInterfaces", 69);
    return 0;
  }
  return list().item[i];
}

void netInterfaces::reset() {
  list().clear();
  dnsServers::list().clear();
  initialised = false;
}

void netInterfaces::build(netInterfaceList& out) {
  out.clear();
  // The DNS list is global whatever list is being filled, so a refresh() replaces it directly,
  // without a merge. If the adapters cannot be read, both lists stay empty.
  dnsServers::list().clear();

  std::vector<vxp::IpAdapter> adapters;
  int error = 0;
  if (!vxp::currentIpHelper().adapters(adapters, error)) {
    vxcLogAt("ERROR", "netInterfaces", 109, "Failed to execute GetAdapteraAddresses. Error: %d", error);
    return;
  }
  for (const auto& adapter : adapters) {
    // The limit keeps the value within the record's 16-bit mtu. An adapter outside it adds no
    // addresses, but its DNS servers are still collected below.
    if (adapter.mtu >= 1 && adapter.mtu <= 65534) {
      for (std::uint32_t address : adapter.unicast) {
        if (address == 0 || address == broadcast || address == loopback || isLinkLocal(address)) continue;
        netInterface record;
        record.ip = address;
        // Provisional: it stays only if the address table cannot be read or has no row for this
        // address.
        record.mask = defaultMask;
        record.mtu = std::uint16_t(adapter.mtu);
        std::uint8_t hw[6] = {};
        std::memcpy(hw, adapter.hwAddress, 6);
        record.mac.setBytes(hw);
        std::u16string name = adapter.description;
        // 127 characters leave the last of the 128 zeroed elements as the terminator.
        if (name.size() > 127) name.resize(127);
        std::memcpy(record.adapterName, name.data(), name.size() * sizeof(char16_t));
        // An adapter without a gateway gets the address itself, so a gateway equal to ip means
        // that there is none.
        record.gateway = adapter.gateways.empty() ? address : adapter.gateways.front();
        record.ifIndex = adapter.ifIndex;
        if (!out.push(record)) vxcLogError("netInterfaces", 150);
      }
    }
    for (std::uint32_t server : adapter.dnsServers) {
      if (server == loopback) continue;
      bool known = false;
      // Several adapters may name the same server; it is kept once, at its first position.
      for (std::uint32_t held : dnsServers::list()) known = known || held == server;
      if (!known && !dnsServers::list().push(server)) vxcLogError("netInterfaces", 177);
    }
  }

  std::vector<vxp::IpAddrRow> rows;
  if (!vxp::currentIpHelper().addressTable(rows, error)) {
    vxcLogAt("ERROR", "netInterfaces", 202, "GetIpAddrTable failed with error %d", error);
    return;
  }
  for (const auto& row : rows) {
    for (auto& record : out) {
      if (record.ip != row.address) continue;
      record.mask = row.mask;
      if ((record.ip & record.mask) != (record.gateway & record.mask)) record.gateway = record.ip;
      break;
    }
  }
}

void netInterfaces::init() {
  if (initialised) return;
  // Set before the build, so a build that fails is not repeated by a later init(); refresh() can
  // still fill the list.
  initialised = true;
  build(list());
  for (const auto& record : list()) {
    char ip[16], mask[16], mac[18], name[1024];
    vxcLog("Found interface %s/%s mtu %d mac %s adapter %s.", ipToText(ip, record.ip), ipToText(mask, record.mask),
           int(record.mtu), record.mac.toText(mac), wideToUtf8Text(name, record.adapterName));
  }
}

bool netInterfaces::refresh() {
  static netInterfaceList fresh;  // 256 records are too many for the stack of a worker
  build(fresh);
  bool changed = false;
  netInterfaceList& global = list();
  // The index moves on only past a kept record, since after an erase the same index holds another
  // one.
  for (std::uint32_t i = 0; i < global.count;) {
    if (indexOf(fresh, global.item[i].ip) >= 0) {
      ++i;
      continue;
    }
    char ip[16];
    vxcLog("Delete old interface IP=%s, not found in Windows.", ipToText(ip, global.item[i].ip));
    global.erase(i);
    changed = true;
  }
  for (const auto& record : fresh) {
    std::int32_t at = indexOf(global, record.ip);
    if (at >= 0) {
      // An address already listed keeps its position and takes the new data. This does not count
      // as a change, so a new mask or gateway alone leaves the result false.
      global.item[at] = record;
      continue;
    }
    char ip[16];
    vxcLog("Added new interface IP=%s, found in Windows.", ipToText(ip, record.ip));
    global.push(record);
    changed = true;
  }
  return changed;
}

std::uint32_t netInterfaces::count() { return list().count; }

netInterface& netInterfaces::at(std::uint32_t i) {
  static netInterface spare;
  if (i >= list().count) {
    vxcLogError("netInterfaces", 33);
    // Cleared on each bad index, so that nothing an earlier caller wrote into the spare record
    // shows up.
    spare = netInterface();
    return spare;
  }
  return list().item[i];
}

netInterface* netInterfaces::findByIP(std::uint32_t address) {
  for (auto& record : list())
    if (record.ip == address) return &record;
  return nullptr;
}

// Compares under each record's own mask; when subnets overlap, the first record in list order
// wins.
netInterface* netInterfaces::findBySubnet(std::uint32_t address) {
  for (auto& record : list())
    if ((address & record.mask) == (record.ip & record.mask)) return &record;
  return nullptr;
}

std::int32_t netInterfaces::indexOf(const netInterfaceList& interfaces, std::uint32_t address) {
  for (std::uint32_t i = 0; i < interfaces.count; ++i)
    if (interfaces.item[i].ip == address) return std::int32_t(i);
  return -1;
}

void netInterfaces::bindList(std::vector<std::uint32_t>& out) {
  out.clear();
  // An empty listen list means every interface, not none.
  bool all = bindIPsList::count() == 0;
  for (const auto& record : list()) {
    if (!all && !bindIPsList::contains(record.ip)) continue;
    // acceptIP also sees the addresses taken so far, so the order of the interface list can
    // matter.
    if (filtersockets::acceptIP(record, out)) out.push_back(record.ip);
  }
}
