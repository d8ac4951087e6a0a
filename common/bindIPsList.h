// The listen list: the server addresses the boot services listen on, from the installation's
// registry value "BindIP". An empty list means every interface.
#pragma once

#include "common/vxvector.h"

#include <cstdint>

class bindIPsList {
 public:
  // Replaces the list with the addresses of HKLM "Software\Varnex" "BindIP".
  static void load();
  // Empty list: true for a private address; else true when listed.
  static bool accepts(std::uint32_t address);
  static bool isPrivate(std::uint32_t address);
  static bool contains(std::uint32_t address);
  static std::int32_t indexOf(std::uint32_t address);
  static std::uint32_t at(std::uint32_t i);
  static std::uint32_t count();
  static void clear();
  // Reads a value's bytes as load() does; exposed so the byte layouts can be checked directly.
  static void parse(const std::uint8_t* data, std::uint32_t size);

  static fixedArray<std::uint32_t, 64>& list();
};
