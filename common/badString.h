// badString: the wide string record handed to version plug-ins (their option validators read it
// field by field), so its byte layout is fixed and checked below.
//
//   offset 0   u32 reserved, always 0
//   offset 4   16 bytes storage: with capacity < 8 the text itself (at most 7 UTF-16 units, a NUL,
//              the units after the NUL zero); otherwise the 8-byte address of a heap block of
//              length + 1 units in bytes 4..11 of the record (unaligned, native order), the other
//              8 storage bytes zero
//   offset 20  u32 length in units, without the NUL, at most 65536
//   offset 24  u32 capacity, always equal to length
//
// 28 bytes, 4-byte aligned, little-endian. A longer text is stored cut after 65536 units.
#pragma once

#include <cstddef>
#include <cstdint>

struct badString {
  std::uint32_t reserved;
  unsigned char storage[16];
  std::uint32_t length;
  std::uint32_t capacity;

  static constexpr std::uint32_t maxLength = 0x10000;
  static constexpr std::uint32_t inlineLimit = 8;  // capacity below this: text is inline

  badString();  // empty
  explicit badString(const char16_t* s);
  ~badString();
  badString(const badString&) = delete;
  badString& operator=(const badString&) = delete;

  // The text (inline or behind the stored address); never null.
  const char16_t* text() const;
  bool isInline() const { return capacity < inlineLimit; }
};

static_assert(sizeof(badString) == 28);
static_assert(alignof(badString) == 4);
static_assert(offsetof(badString, reserved) == 0);
static_assert(offsetof(badString, storage) == 4);
static_assert(offsetof(badString, length) == 20);
static_assert(offsetof(badString, capacity) == 24);
static_assert(sizeof(void*) == 8, "the record holds a 64-bit address");
