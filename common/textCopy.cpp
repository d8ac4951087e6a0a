/*
 * Copies, appends and measures NUL-terminated text within a stated capacity, for narrow and UTF-16
 * characters. Three private templates do the writing, and the public functions are thin wrappers
 * that choose the character types and a per-character conversion: identity, sign extension or low
 * byte. Appends first measure the text already in the destination, so it must be initialised
 * before the first one. No state is kept between calls.
 */
#include "common/textCopy.h"

#include "common/textUnits.h"

namespace {

using textunits::lengthUpTo;
using textunits::lowByte;
using textunits::signExtend;

// The bounded copy every copy function shares. A null source empties the destination (false),
// unless `keepOnNullSource`, which leaves it untouched.
template <class D, class S, class Conv>
bool copyImpl(D* dst, std::size_t capacity, const S* src, Conv conv, bool keepOnNullSource = false) {
  if (dst == nullptr || capacity == 0) return false;
  if (src == nullptr) {
    if (!keepOnNullSource) dst[0] = 0;
    return false;
  }
  std::size_t i = 0;
  // Testing i + 1 rather than i keeps one slot free for the NUL, so capacity 1 yields an empty
  // string.
  for (; i + 1 < capacity && src[i] != 0; ++i) dst[i] = conv(src[i]);
  dst[i] = 0;
  // The loop may stop on either condition, so the source decides: with capacity 4, "abc" ends at
  // its NUL and gives true, while "abcd" stores "abc" and gives false.
  return src[i] == 0;
}

template <class D, class S, class Conv>
void appendImpl(D* dst, std::size_t capacity, const S* src, Conv conv) {
  if (dst == nullptr || src == nullptr || capacity == 0) return;
  std::size_t pos = lengthUpTo(dst, capacity);
  if (pos == capacity) {
    dst[capacity - 1] = 0;
    return;
  }
  // With capacity 8, "abcde" plus "xyz" starts at 5, stores x and y, and puts the NUL at 7.
  for (; pos + 1 < capacity && *src != 0; ++src, ++pos) dst[pos] = conv(*src);
  dst[pos] = 0;
}

template <class C>
void appendOne(C* dst, std::size_t capacity, C c) {
  if (dst == nullptr) return;
  std::size_t len = lengthUpTo(dst, capacity);
  // Adding to len avoids the unsigned wrap that capacity - 2 would have for capacities 0 and 1. At
  // capacity 16, length 14 is the last that still accepts a character.
  if (len + 2 <= capacity) {
    dst[len] = c;
    dst[len + 1] = 0;
  }
}

}  // namespace

// ---- bounded copy ------------------------------------------------------------------------------

bool wcopyBounded(char16_t* dst, std::size_t capacity, const char16_t* src) {
  return copyImpl(dst, capacity, src, [](char16_t c) { return c; });
}

bool copyBounded(char* dst, std::size_t capacity, const char* src) {
  return copyImpl(dst, capacity, src, [](char c) { return c; });
}

bool copyNarrowToWideN(char16_t* dst, std::size_t capacity, const char* src) {
  return copyImpl(dst, capacity, src, signExtend, true);
}

bool wideToNarrowN(char* dst, std::size_t capacity, const char16_t* src) {
  return copyImpl(dst, capacity, src, lowByte);
}

bool copyOptionIdPrefix(char* dst) {
  if (dst == nullptr) return false;
  return copyBounded(dst, 256, "<option id=\"");
}

// ---- bounded append ----------------------------------------------------------------------------

void appendWide(char16_t* dst, std::size_t capacity, const char16_t* src) {
  appendImpl(dst, capacity, src, [](char16_t c) { return c; });
}
void appendNarrow(char* dst, std::size_t capacity, const char* src) {
  appendImpl(dst, capacity, src, [](char c) { return c; });
}
void appendNarrowToWide(char16_t* dst, std::size_t capacity, const char* src) {
  appendImpl(dst, capacity, src, signExtend);
}

void makePath260(char16_t* dst, const std::u16string& folder, const char* name) {
  // The copy must come first, as the append looks for its NUL. No separator is inserted, and a
  // folder of 259 or more units leaves no room for the name.
  wcopyBounded(dst, 260, folder.c_str());
  appendNarrowToWide(dst, 260, name);
}

void appendChar(char* dst, std::size_t capacity, char c) { appendOne(dst, capacity, c); }
void wappendChar(char16_t* dst, std::size_t capacity, char16_t c) { appendOne(dst, capacity, c); }
void appendCharToWide(char16_t* dst, std::size_t capacity, char c) { appendOne(dst, capacity, signExtend(c)); }

// ---- bounded length ----------------------------------------------------------------------------

std::uint32_t lenBounded(const char* s, std::size_t bound) {
  return s == nullptr ? 0 : static_cast<std::uint32_t>(lengthUpTo(s, bound));
}
std::uint32_t wlenBounded(const char16_t* s, std::size_t bound) {
  return s == nullptr ? 0 : static_cast<std::uint32_t>(lengthUpTo(s, bound));
}
std::size_t wlen(const char16_t* s) {
  if (s == nullptr) return 0;
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
