/*
 * Keeps one heap block whose pointer and length are set together, so that a null pointer and size
 * 0 go hand in hand through construction, growth and release.
 */
#include "common/heapmem.h"

#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cerrno>
#include <cstring>

// The references are bound to this object's own members, so they show each later resize without
// being updated.
heapmem::heapmem() : data(nullptr), size(0), dataRef(data), sizeRef(size) {}

heapmem::heapmem(std::uint32_t n, bool zero) : heapmem() {
  if (!resize(n, zero)) vxcLogError("heapmem", 105);
}

heapmem::~heapmem() { release(); }

void heapmem::release() {
  vxFree(data);
  data = nullptr;
  size = 0;
}

bool heapmem::resize(std::size_t n, bool zero) {
  if (n > maxSize) {
    errno = EOVERFLOW;
    vxcLogError("heapmem", 36);
    return false;
  }
  if (n == 0) {
    release();
    return true;
  }
  bool fresh = false;
  if (data == nullptr) {
    auto* block = static_cast<std::uint8_t*>(vxMalloc(n));
    if (block == nullptr) {
      vxcLogError("heapmem", 63);
      return false;
    }
    data = block;
    size = static_cast<std::uint32_t>(n);
    fresh = true;
  } else if (size < n) {
    // The result stays in a local until it is known to be non-null, so a failure leaves data and
    // size describing the old block.
    auto* block = static_cast<std::uint8_t*>(vxRealloc(data, n));
    if (block == nullptr) {
      vxcLogError("heapmem", 58);
      return false;
    }
    data = block;
    size = static_cast<std::uint32_t>(n);
  }
  if (zero) {
    std::memset(data, 0, n);
  } else if (fresh) {
    // A fresh block reads as an empty text of either width until it is filled.
    data[0] = 0;
    if (n > 1) data[1] = 0;
  }
  return true;
}
