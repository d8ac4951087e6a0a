// A terminal's boot type and its own DHCP options, on top of its identity.
#pragma once

#include "common/optionsDHCP.h"
#include "common/terminalID.h"

#include <cstdint>

// The server-wide boot type (1 TFTP, 2 HTTP); a terminal's boot type 0 stands for it.
extern std::uint32_t bootType;

class terminalDHCP : public terminalID {
 public:
  std::uint32_t bootTypeValue = 0;  // 0 server-wide, 1 TFTP, 2 HTTP
  dhcpOptionSet options;

  terminalDHCP() = default;
  explicit terminalDHCP(const MAC& mac);
  terminalDHCP(const MAC& mac, std::uint32_t ip, const char* host);
  terminalDHCP(const MAC& mac, std::uint32_t ip, const char* host, const char* version, const dhcpOptionSet& set);

  // Loads the terminal's own options and "boot_type".
  bool load();
  // Writes "boot_type" (unless the boot type is 0) and the terminal's own options.
  bool save();
  // Boot type 0 and no "boot_type" file. The console calls it on the terminal its panes show.
  void resetBootType();

  static std::uint32_t parseBootType(const char* text);
  static const char* bootTypeText(std::uint32_t type);
  void setBootType(std::uint32_t type) { bootTypeValue = type; }
  std::uint32_t getBootType() const { return bootTypeValue; }

  // 0 stored; 1 no address (0 or 255.255.255.255); 3 on no served interface (tested unless forced).
  int setIp(std::uint32_t address, bool force);

 private:
  void takeHostOption();
};
