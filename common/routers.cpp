/*
 * Keeps the router chosen for an interface in two places, a one-line text file in the dhcp folder
 * and an entry in a static list. get() fills the list from the files on its first call and then
 * answers from memory, with the interface's gateway as the fallback. setRouter() does not load the
 * list or set the flag, so an entry made before the first load is dropped by load() and read back
 * from its file.
 */
#include "common/routers.h"

#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/textFileReader.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {
bool loadedFlag = false;

std::u16string routerFileName(std::uint32_t interfaceIP) {
  char dotted[16];
  return u"router_" + charsToWstring(ipToText(dotted, interfaceIP));
}
}  // namespace

fixedArray<routerEntry, 256>& routers::list() {
  static fixedArray<routerEntry, 256> entries;
  return entries;
}

bool routers::loaded() { return loadedFlag; }

void routers::reset() {
  list().clear();
  loadedFlag = false;
}

void routers::load() {
  list().clear();
  std::u16string folder = fileio::folder(fileio::dhcp);
  std::vector<vxfs::DirEntry> entries;
  if (vxfs::list(folder, u"router_*", entries)) {
    for (const auto& entry : entries) {
      if (entry.isDir) continue;
      std::uint32_t interfaceIP = 0;
      // "router_" has seven characters, so what follows is the address. A name whose rest is no
      // IPv4 address is skipped and its file stays.
      std::u16string rest = entry.name.substr(7);
      if (!parseIPv4Wide(rest.c_str(), &interfaceIP, nullptr)) continue;
      const netInterface* record = netInterfaces::findByIP(interfaceIP);

      // Stays 0 when the file has no readable first line or the line is no address, and 0 is
      // handled below like a router equal to the gateway. With no interface at this address,
      // record is null and a nonzero router is kept.
      std::uint32_t router = 0;
      std::u16string path = folder + entry.name;
      textFileReader reader;
      if (reader.open(path.c_str()) && reader.readLine()) {
        if (!parseIPv4(reader.line(), &router, nullptr)) router = 0;
      }
      if (router == 0 || (record && record->gateway == router)) {
        // The file adds nothing to the interface's own gateway.
        vxfs::removeFile(path);
        continue;
      }
      if (!list().push({interfaceIP, router})) vxcLogError("routers", 58);
    }
  }
  loadedFlag = true;
}

std::u16string routers::routerFilePath(std::uint32_t interfaceIP) {
  return fileio::folder(fileio::dhcp) + routerFileName(interfaceIP);
}

std::uint32_t routers::get(const netInterface& record) {
  std::uint32_t result = record.gateway;
  if (!loadedFlag) load();
  for (const auto& entry : list())
    if (entry.interfaceIP == record.ip) result = entry.router;
  return result;
}

bool routers::setRouter(std::uint32_t interfaceIP, std::uint32_t mask, std::uint32_t router) {
  std::u16string path = routerFilePath(interfaceIP);
  auto& entries = list();
  // The file first, then the list: what the console shows is what the DHCP service reads.
  // Router 0 removes the setting; it is tested before the subnet, which 0 never lies in.
  if (router == 0 || router == interfaceIP) {
    // A file that does not exist counts as removed, so clearing a setting twice succeeds both
    // times.
    if (vxfs::exists(path) && !vxfs::removeFile(path)) {
      vxcLogError("routers", 130);
      return false;
    }
    for (std::uint32_t i = 0; i < entries.count; ++i)
      if (entries.item[i].interfaceIP == interfaceIP) {
        entries.erase(i);
        break;
      }
    return true;
  }
  if ((interfaceIP & mask) != (router & mask)) return false;
  char dotted[16];
  ipToText(dotted, router);
  if (!vxfs::writeFileAtomic(path, dotted, std::strlen(dotted))) {
    vxcLogError("routers", 144);
    return false;
  }
  for (auto& entry : entries)
    if (entry.interfaceIP == interfaceIP) {
      entry.router = router;
      return true;
    }
  if (!entries.push({interfaceIP, router})) vxcLogError("routers", 136);
  return true;
}
