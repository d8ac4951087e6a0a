// Terminal groups: the table of "default.vxc" and the display names of groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct groupRecord {
  std::uint32_t number = 0;   // 1 to 254 usable
  std::uint32_t network = 0;  // 0: the group of all terminals
  std::uint32_t prefix = 0;
  std::u16string name;

  // The name, or "Группа " and the number as two lower-case hex digits when it has none.
  std::u16string displayName() const;
};

class groups {
 public:
  static std::vector<groupRecord>& table();
  // The display name of the first group with the number, or "N/A".
  static std::u16string nameOf(std::uint32_t number);
  // What lists show for the pseudo-terminal FF:FF:FF:FF:FF:nn.
  static std::u16string pseudoTerminalName(std::uint8_t number);
};
