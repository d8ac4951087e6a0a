/*
 * Builds, reads and releases a fixed-layout string record. The capacity alone decides whether the
 * storage holds text or a heap address, so constructor, destructor and text() must apply the same
 * limit: 7 units stay inline, 8 go to the heap.
 */
#include "common/badString.h"

#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cstring>

badString::badString() : reserved(0), storage{}, length(0), capacity(0) {}

badString::badString(const char16_t* s) : reserved(0), storage{}, length(0), capacity(0) {
  std::uint32_t n = 0;
  if (s != nullptr)
    while (n < maxLength && s[n] != 0) ++n;
  if (n < inlineLimit) {
    // At most 7 units and the NUL; the rest of the storage stays zero.
    if (n > 0) std::memcpy(storage, s, n * sizeof(char16_t));
    length = n;
    capacity = n;
    return;
  }
  auto* block = static_cast<char16_t*>(vxMalloc((n + 1) * sizeof(char16_t)));
  if (block == nullptr) {
    // Length and capacity are still 0 here, so a failed allocation leaves a valid empty string.
    vxcLogError("badString", 48);
    return;
  }
  std::memcpy(block, s, n * sizeof(char16_t));
  block[n] = 0;
  // The address is copied bytewise because the storage, at offset 4, isn't aligned for a pointer.
  std::memcpy(storage, &block, sizeof block);
  length = n;
  capacity = n;
}

badString::~badString() {
  if (capacity >= inlineLimit) {
    char16_t* block = nullptr;
    std::memcpy(&block, storage, sizeof block);
    vxFree(block);
    std::memset(storage, 0, sizeof block);
  }
  length = 0;
  capacity = 0;
}

const char16_t* badString::text() const {
  if (capacity >= inlineLimit) {
    const char16_t* block = nullptr;
    std::memcpy(&block, storage, sizeof block);
    return block;
  }
  return reinterpret_cast<const char16_t*>(storage);
}
