// Values under HKLM "Software\Varnex" of the test's installation, written as the installer would.
#pragma once

#include "platform/win/registry.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>

namespace vxtest {

inline void setHklm(const char* name, std::uint32_t type, const void* data, std::uint32_t size) {
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
  reg::setValue(k, std::string_view(name), type, data, size);
  reg::closeKey(k);
}
inline void setHklmDword(const char* name, std::uint32_t value) { setHklm(name, reg::dword, &value, 4); }

}  // namespace vxtest
