// The hello a terminal starts its log with (over TCP 779 and over the virtual channel): the announce hello
// without its leading type byte, with only items 1, 5 and 7.
#pragma once

#include "tools/helloBuilder.h"
#include "tools/terminalTestKey.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vxsim {

inline vxhello::bytes vx5Hello(const std::string& version, const std::string& host, const std::uint8_t (&mac)[6],
                               std::uint8_t platform, bool sign) {
  vxhello::bytes b = vxhello::head(version, host, mac);
  b.erase(b.begin());
  vxhello::platform(b, platform);
  if (sign) vxhello::sign(b, vxtestkey::terminalSeed);
  return b;
}

inline bool parseMacText(const char* text, std::uint8_t (&mac)[6]) {
  unsigned v[6];
  char tail;
  if (std::sscanf(text, "%2x%*1[:.-]%2x%*1[:.-]%2x%*1[:.-]%2x%*1[:.-]%2x%*1[:.-]%2x%c", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) mac[i] = std::uint8_t(v[i]);
  return true;
}

}  // namespace vxsim
