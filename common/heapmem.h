// heapmem: an owned byte buffer on the heap that only grows; resizing to 0 frees it.
//
// Layout {data, size, dataRef, sizeRef}; `data` is null exactly when `size` is 0. Failures are
// reported through vxcLogAt and leave the buffer usable. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

class heapmem {
 public:
  std::uint8_t* data;
  std::uint32_t size;
  std::uint8_t* const& dataRef;
  const std::uint32_t& sizeRef;

  static constexpr std::uint32_t maxSize = 4294967264u;  // 2^32 - 32

  heapmem();
  // resize(n, zero); a failure is reported once more and the buffer stays empty.
  explicit heapmem(std::uint32_t n, bool zero = false);
  heapmem(const heapmem&) = delete;
  heapmem& operator=(const heapmem&) = delete;
  ~heapmem();

  // Makes the block hold at least n bytes. n = 0 frees it. A held block of at least n bytes is
  // kept as it is (the buffer never shrinks). `zero` clears the first n bytes; without it only a
  // fresh block gets its first two bytes (one when n = 1) set to 0. False on failure (reported):
  // n above maxSize or a failed reallocation leave the buffer as it was; a failed first
  // allocation leaves it empty.
  bool resize(std::size_t n, bool zero = false);
  void release();
  bool hasData() const { return data != nullptr; }
};
