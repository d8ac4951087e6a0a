// The boot sectors of a disk image, on arbitrary bytes: a medium the user plugs in is outside input. Every
// volume found must lie inside the image, name a known file system or none, and carry a printable label.
#include "platform/win/drives.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  static const int fd = ::memfd_create("disk", 0);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size && ::pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  // The image may claim partitions far beyond what was written; the claimed size comes from the data too.
  const std::uint64_t imageSize = size >= 8 ? (std::uint64_t(data[0]) << 24 | std::uint64_t(data[1]) << 16) + size
                                            : size;
  for (const vxdrives::ImageVolume& v : vxdrives::imageVolumes(fd, imageSize)) {
    check(v.offset <= imageSize && v.size <= imageSize - v.offset);
    check(v.fileSystem.empty() || v.fileSystem == "FAT" || v.fileSystem == "FAT32" || v.fileSystem == "NTFS" ||
          v.fileSystem == "exFAT" || v.fileSystem == "ext4");
    check(v.label.size() <= 16);
    for (char c : v.label) check(c >= 0x20 && c < 0x7F);
  }
  return 0;
}
