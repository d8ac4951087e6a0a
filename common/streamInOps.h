// streamIn: a reader over a received byte buffer that never reads past its end.
//
// Datagrams and pipe messages come from peers we do not control, so every read checks what is left
// first; a short read leaves the position where it was (readString excepted: it has taken its
// 4-byte length by then) and reports once through vxcLogAt.
#pragma once

#include <cstdint>

class streamIn {
 public:
  streamIn() = default;
  streamIn(const void* buffer, std::uint32_t length) { set(buffer, length); }

  // The next byte; with none left a report naming the caller, and 0.
  std::uint8_t readU8(const char* callerSource, int callerLine);
  // Four bytes in stored (little-endian) order; with fewer left a report naming the caller, and 0.
  std::uint32_t readU32(const char* callerSource, int callerLine);
  bool readBytes(void* destination, std::uint32_t n);
  bool readMAC(std::uint8_t (&destination)[6]) { return readBytes(destination, 6); }
  bool read64(std::uint8_t (&destination)[64]) { return readBytes(destination, 64); }
  // A u32 length n, then n bytes whose last one is NUL; n = 0 gives "". Quiet on failure.
  bool readString(char (&destination)[32]);
  // The next n bytes, passed over; null (reported) when fewer are left.
  const std::uint8_t* take(std::uint32_t n);
  bool skip(std::uint32_t n);

  std::uint32_t remaining() const { return remaining_; }
  const std::uint8_t* position() const { return cursor_; }
  void reset() {
    cursor_ = nullptr;
    remaining_ = 0;
  }
  std::uint32_t set(const void* buffer, std::uint32_t length) {
    cursor_ = static_cast<const std::uint8_t*>(buffer);
    remaining_ = buffer ? length : 0;
    return remaining_;
  }
  // No bound test: the caller has checked remaining().
  void advance(std::uint32_t n) {
    cursor_ += n;
    remaining_ -= n;
  }

 private:
  const std::uint8_t* cursor_ = nullptr;
  std::uint32_t remaining_ = 0;
};
