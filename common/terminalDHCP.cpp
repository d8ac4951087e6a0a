/*
 * Keeps a terminal's boot type and DHCP options in the folder that filePath finds or creates from
 * its MAC. load and save both pass through takeHostOption, so a host name set by hand in the
 * options also reaches the terminal's "host" file; even load may therefore write. load does not
 * call terminalID::load, so address, version and the other identity facts are not read here.
 */
#include "common/terminalDHCP.h"

#include "common/fileio.h"
#include "common/smallFiles.h"
#include "common/sysiprange.h"
#include "common/textCompare.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cstring>

std::uint32_t bootType = 1;

terminalDHCP::terminalDHCP(const MAC& macValue) { mac = macValue; }

terminalDHCP::terminalDHCP(const MAC& macValue, std::uint32_t address, const char* hostText)
    : terminalID(macValue, address, hostText, "") {}

terminalDHCP::terminalDHCP(const MAC& macValue, std::uint32_t address, const char* hostText, const char* versionText,
                           const dhcpOptionSet& set)
    : terminalID(macValue, address, hostText, versionText), options(set) {}

std::uint32_t terminalDHCP::parseBootType(const char* text) {
  if (strEqualNoCase(text, "TFTP")) return 1;
  if (strEqualNoCase(text, "HTTP")) return 2;
  return 0;
}

const char* terminalDHCP::bootTypeText(std::uint32_t type) {
  switch (type) {
    case 0: return "";
    case 1: return "TFTP";
    case 2: return "HTTP";
    default: return "boottype-error";
  }
}

// setHostName ignores automatic names (VXN and 12 hex digits), in which case the host already held
// is what storeHost gets. storeHost touches the folder only when the stored name changes.
void terminalDHCP::takeHostOption() {
  // A host-name option set by hand is the terminal's host name too.
  const dhcpOption* option = options.find(12);
  if (!option || option->automatic) return;
  // The extra zeroed byte ends the text even when the value fills all valueSize bytes.
  char text[dhcpOption::valueSize + 1] = {};
  std::memcpy(text, option->value, std::min(option->length, dhcpOption::valueSize));
  setHostName(text);
  storeHost(host);
}

bool terminalDHCP::save() {
  if (!mac.isValid()) {
    vxcLogError("terminalDHCP", 36);
    return false;
  }
  takeHostOption();
  std::u16string folder;
  if (!filePath(folder)) return false;
  folder += u'\\';
  // Type 0 writes nothing and leaves an existing "boot_type" in place; resetBootType is what
  // deletes it.
  if (bootTypeValue != 0) {
    const char* text = bootTypeText(bootTypeValue);
    if (!vxfs::writeFileAtomic(pathInFolder(folder, u"boot_type"), text, std::strlen(text))) {
      vxcLogError("terminalDHCP", 47);
      return false;
    }
  }
  return dhcpOptions::save(options, folder);
}

bool terminalDHCP::load() {
  std::u16string folder;
  if (!filePath(folder)) return false;
  folder += u'\\';
  // The options must be loaded first, because takeHostOption looks for the host name in them.
  dhcpOptions::load(options, folder);
  takeHostOption();
  char line[16] = {};
  std::u16string path = pathInFolder(folder, u"boot_type");
  // A missing file, an empty line or an unknown word all give 0, the server-wide type.
  bootTypeValue = readFirstLine16(path.c_str(), line) && line[0] ? parseBootType(line) : 0;
  return true;
}

void terminalDHCP::resetBootType() {
  bootTypeValue = 0;
  if (!mac.isValid()) {
    vxcLogError("terminalDHCP", 56);
    return;
  }
  std::u16string path;
  if (!filePath(path, "boot_type")) return;
  if (vxfs::exists(path) && !vxfs::removeFile(path)) vxcLogError("terminalDHCP", 62);
}

int terminalDHCP::setIp(std::uint32_t address, bool force) {
  if (address == 0 || address == 0xFFFFFFFFu) return 1;
  if (!force) {
    // A one-address range reuses the subnet test; force skips this test but not the one above. The
    // address is set in memory only.
    ipRange range{address, address};
    if (!sysiprange::contains(range)) return 3;
  }
  ip = address;
  return 0;
}
