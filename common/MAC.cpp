/*
 * Compares, classifies, prints and reads 6-byte Ethernet addresses. The text readers differ in
 * character width and separator rule and share one template, which stores straight into the bytes
 * of the object. The writers fill an array of 18 units supplied by the caller and return it, so a
 * call can stand inside another expression. Nothing is shared between objects.
 */
#include "common/MAC.h"

#include "common/hexText.h"
#include "common/vxcLog.h"

#include <cstring>

namespace {

// Compared and copied as one 32-bit and one 16-bit word, whatever the alignment of the bytes.
inline std::uint32_t word0(const std::uint8_t* b) {
  std::uint32_t w;
  std::memcpy(&w, b, 4);
  return w;
}
inline std::uint16_t word1(const std::uint8_t* b) {
  std::uint16_t w;
  std::memcpy(&w, b + 4, 2);
  return w;
}

bool allBytes(const std::uint8_t* b, std::uint8_t v) {
  for (int i = 0; i < 6; ++i)
    if (b[i] != v) return false;
  return true;
}

// Looks at no more than 18 characters: a result of 18 already means "too long", so the rest of an
// overlong text is never read.
template <class C>
std::size_t lengthUpTo18(const C* s) {
  std::size_t n = 0;
  while (n < 18 && s[n] != 0) ++n;
  return n;
}

// The shared reader: exactly 17 characters; separators checked unless `anySeparator`; pairs read
// in order, a bad one ends the parse with the earlier bytes already stored.
template <class C, class PairReader>
bool parseText(std::uint8_t* bytes, const C* s, C separator, bool anySeparator, PairReader readPair) {
  if (s == nullptr || lengthUpTo18(s) != 17) return false;
  // Places 2, 5, 8, 11 and 14 are checked before a pair is stored; that order is what leaves the
  // bytes unchanged on a wrong separator.
  if (!anySeparator)
    for (int i = 2; i < 17; i += 3)
      if (s[i] != separator) return false;
  // Pair k starts at character 3 * k, so the last one (k = 5) takes characters 15 and 16.
  for (int k = 0; k < 6; ++k) {
    std::uint8_t b = 0;
    if (!readPair(s[3 * k], s[3 * k + 1], &b)) return false;
    bytes[k] = b;
  }
  return true;
}

}  // namespace

MAC::MAC(const MAC* other) : b{} {
  if (other == nullptr) {
    vxcLogError("MAC", 23);
    return;
  }
  std::memcpy(b, other->b, 6);
}

void MAC::clear() { std::memset(b, 0, 6); }

void MAC::assign(const MAC* other) {
  if (other == nullptr) {
    vxcLogError("MAC", 46);
    return;
  }
  // memmove, since the other MAC may be this very object.
  std::memmove(b, other->b, 6);
}

bool MAC::isEqual(const MAC* other) const {
  if (other == nullptr) {
    vxcLogError("MAC", 91);
    return false;
  }
  return *this == *other;
}

bool MAC::operator==(const MAC& other) const { return word0(b) == word0(other.b) && word1(b) == word1(other.b); }

bool MAC::isValid() const { return !(allBytes(b, 0x00) || allBytes(b, 0x44) || allBytes(b, 0xFF)); }

// In the FF group the last byte is free, so FF:FF:FF:FF:FF:07 is special. Six FF bytes pass here
// too, although isValid() refuses them.
bool MAC::isSpecial() const {
  if (allBytes(b, 0xBB) || allBytes(b, 0xCD) || allBytes(b, 0x5D)) return true;
  return b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF && b[4] == 0xFF;
}

void MAC::bytes(std::uint8_t out[6]) const { std::memcpy(out, b, 6); }
void MAC::setBytes(const std::uint8_t in[6]) { std::memmove(b, in, 6); }

// Byte k fills places 3 * k and 3 * k + 1, high half first: 0x0A gives "0A". No separator follows
// the sixth pair, because place 17 belongs to the NUL.
char16_t* MAC::toWideText(char16_t (&dst)[18], char16_t separator, const std::uint8_t bytes[6]) {
  for (int k = 0; k < 6; ++k) {
    dst[3 * k] = static_cast<unsigned char>(hexCharUpper(bytes[k] >> 4));
    dst[3 * k + 1] = static_cast<unsigned char>(hexCharUpper(bytes[k] & 15u));
    if (k < 5) dst[3 * k + 2] = separator;
  }
  dst[17] = 0;
  return dst;
}

char16_t* MAC::toDottedText(char16_t (&dst)[18]) const { return toWideText(dst, u'.', b); }
char16_t* MAC::toColonText(char16_t (&dst)[18]) const { return toWideText(dst, u':', b); }
std::u16string MAC::colonText() const {
  char16_t text[18];
  return toColonText(text);
}

char* MAC::toNarrowText(char (&dst)[18], bool lowerCase, const std::uint8_t bytes[6]) {
  for (int k = 0; k < 6; ++k) {
    dst[3 * k] = lowerCase ? hexCharLower(bytes[k] >> 4) : hexCharUpper(bytes[k] >> 4);
    dst[3 * k + 1] = lowerCase ? hexCharLower(bytes[k] & 15u) : hexCharUpper(bytes[k] & 15u);
    if (k < 5) dst[3 * k + 2] = ':';
  }
  dst[17] = 0;
  return dst;
}

char* MAC::toText(char (&dst)[18], bool lowerCase) const { return toNarrowText(dst, lowerCase, b); }

// A separator of 0 turns the separator check off here; parse2 would look for a real 0 character
// instead and so refuse the text.
bool MAC::parse(const char* s, char separator) {
  return parseText<char>(b, s, separator, separator == 0, hexPairToByte);
}

bool MAC::parse2(const char* s, char separator) { return parseText<char>(b, s, separator, false, hexPairToByte); }

bool MAC::parseWide(const char16_t* s, char16_t separator) {
  return parseText<char16_t>(b, s, separator, false, hexPairToByteWide);
}
