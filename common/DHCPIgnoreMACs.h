// The DHCP ignore list: which terminals the DHCP service leaves alone, kept in the dhcp folder as
// "ignore_flag" (0: the listed MACs are ignored; 1: only the listed MACs are served) and
// "ignore_macs" (one MAC a line).
#pragma once

#include "common/MAC.h"
#include "common/vxvector.h"

#include <cstdint>
#include <string>

class MACList : public vxvector<MAC, 1024> {
 public:
  MAC* find(const MAC& mac) const;
  // Removes every entry equal to the MAC (a file may list one twice); false when none was held.
  bool remove(const MAC& mac);
  // Appends the heap record unless the list is full or holds an equal one; a refused record stays
  // the caller's.
  bool addUnique(MAC* heapMac);
};

class DHCPIgnoreMACs {
 public:
  std::uint32_t flag = 0;
  MACList macs;
  // The line at which load() stopped reading "ignore_macs", empty when it read the whole file: a save of what
  // was read would drop that line and every MAC after it.
  std::string unreadLine;

  void load();
  // Writes "ignore_macs", then "ignore_flag", each replaced whole; false when either failed.
  bool save() const;
  bool add(const MAC& mac);
  bool remove(const MAC& mac);
  bool contains(const MAC& mac) const;
  bool isIgnored(const MAC& mac) const;
  void setFlag(std::uint32_t value) { flag = value; }

  // The two files in the dhcp folder.
  static std::u16string flagPath();
  static std::u16string listPath();
};
