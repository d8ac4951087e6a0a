// Folders whose paths reach a chosen length, for the socket layers' tests: an installation (and so its run
// folder) may lie under a path of any length, and sun_path holds 108 bytes.
#pragma once

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace vxtest {

// The lengths a socket's whole path takes in those tests: short ones, the bytes around sun_path's size, and
// far past it.
inline constexpr int socketPathLengths[] = {60, 90, 105, 106, 107, 108, 109, 110, 120, 150, 200, 300};

// Makes (0700) and returns a folder under base (which ends in "/") such that the folder, with its trailing "/",
// and then tail are exactly total bytes long; "" when base and tail are longer than that already.
inline std::string folderForLength(const std::string& base, const std::string& tail, int total) {
  long pad = long(total) - long(base.size()) - long(tail.size()) - 1;  // 1: the folder's trailing "/"
  if (pad < 1) return {};
  std::string folder = base;
  while (pad > 0) {
    long part = pad < 200 ? pad : 200;
    if (pad - part == 1) --part;  // a lone "/" would be left for the next part
    folder.append(std::size_t(part), 'x');
    pad -= part;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (pad > 0) {
      folder += '/';
      --pad;
    }
  }
  return folder + "/";
}

}  // namespace vxtest
