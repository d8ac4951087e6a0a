/*
 * Carries messages over one virtual channel: open picks the dynamic or the static kind and records
 * it in isStatic, by which read decides whether a header must be stripped.
 */
#include "common/vChannel.h"

#include "common/vxcLog.h"

#include <cstring>

void vChannel::open() {
  close();
  handle = vxvc::invalid;
  isStatic = 1;
  if (vxvc::dynamicChannelsAvailable()) {
    // When the dynamic channel does not open the static one is not tried: the terminal's side
    // speaks on one of them only.
    handle = vxvc::open("VXDVC", true);
    isStatic = 0;
  } else {
    handle = vxvc::open("VXVC", false);
    isStatic = 1;
  }
}

std::int32_t vChannel::read(std::uint8_t* destination) {
  if (!isOpen() || !destination) return -1;
  if (isStatic) {
    long n = vxvc::read(handle, destination, chunkLength, readTimeoutMs);
    return n < 0 ? -1 : std::int32_t(n);
  }
  // A dynamic message arrives behind an 8-byte header, so 1608 bytes are read here and at most
  // 1600 reach the caller's buffer.
  std::uint8_t chunk[chunkLength + pduHeaderLength];
  long n = vxvc::read(handle, chunk, sizeof chunk, readTimeoutMs);
  if (n < 0) return -1;
  // A bare header is a failure too: n = 8 gives -1, n = 9 gives 1.
  if (n <= long(pduHeaderLength)) {
    vxcLogError("vChannel", 127);
    return -1;
  }
  std::memcpy(destination, chunk + pduHeaderLength, std::size_t(n) - pduHeaderLength);
  return std::int32_t(n - long(pduHeaderLength));
}

std::int32_t vChannel::write(const void* data, std::uint32_t length) {
  if (!isOpen()) return -1;
  long n = vxvc::write(handle, data, length);
  return n < 0 ? -1 : std::int32_t(n);
}

bool vChannel::close() {
  if (!isOpen()) return false;
  if (!vxvc::close(handle)) return false;
  handle = vxvc::invalid;
  return true;
}
