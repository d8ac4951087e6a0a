// DHCP address ranges ("ip_range" in the dhcp folder, one "first-last" a line) and the test that
// ties a range to a served interface.
#pragma once

#include "common/stroka.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

struct netInterface;

struct ipRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  // Compared with the first octet most significant.
  bool isValid() const;
};

class sysiprange {
 public:
  // Appends every valid range of "ip_range" that lies on a served interface; the list is not emptied.
  static void load(std::list<ipRange>& ranges);
  // True when the line is a valid range, whether or not it was appended.
  static bool parseLine(const char* line, std::list<ipRange>* ranges);
  // The text of "ip_range" for the ranges a page shows, each with its row number: the place of its range among
  // those `load` gave (any other number for a new one). The file's comments stay where they stood, a comment
  // before a range with that range's row (keptComments). False (reported, errno set) when the file is there
  // but cannot be read: writing over it would drop its comments unseen.
  static bool fileText(const std::vector<std::pair<std::int32_t, ipRange>>& rows, std::string& text);
  static bool split(const char* line, stroka<char>& first, stroka<char>& last);
  // The first served interface whose subnet holds the whole range, or null.
  static netInterface* contains(const ipRange& range);
  static bool inSubnet(std::uint32_t first, std::uint32_t last, const netInterface& record);
};

// Addresses as numbers with the first octet most significant.
inline std::uint32_t ipOrder(std::uint32_t address) {
  return ((address & 0xFF) << 24) | ((address & 0xFF00) << 8) | ((address >> 8) & 0xFF00) | (address >> 24);
}
