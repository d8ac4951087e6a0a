/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. toUtf8 and fromUtf8 loop over
 * the input: a nextFrom function decodes at i and moves i forward, and an append function encodes
 * the result. Nothing is shared between calls. The decoders read s[i] unchecked, so i must be
 * below s.size() on entry.
 */
#include "platform/win/utf.h"

namespace vxutf {

namespace {

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isScalar(char32_t c) { return c <= 0x10FFFF && !isSurrogate(c); }

}  // namespace

char32_t nextFromUtf16(std::u16string_view s, std::size_t& i) {
  char32_t c = s[i++];
  // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the
  // end, or before anything but a low one, consumes only itself, so the next unit is still
  // decoded.
  if (isHighSurrogate(c) && i < s.size() && isLowSurrogate(s[i]))
    return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  return isSurrogate(c) ? replacement : c;
}

char32_t nextFromUtf8(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // 0xC0/0xC1 could only start overlong forms and 0xF5.. only values past U+10FFFF.
  const std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return replacement;
  }
  // The mask strips the length bits of the lead byte. E2 82 AC starts as 0x02, grows to 0x82 and
  // ends as 0x20AC.
  char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return replacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by length, shortest refuses overlong forms: E0 80 AF decodes to 0x2F, below 0x800. As
  // i moves by one byte, the two continuation bytes left each yield their own replacement.
  if (cp < shortest[len] || !isScalar(cp)) {
    ++i;
    return replacement;
  }
  i += len;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (!isScalar(cp)) cp = replacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (!isScalar(cp)) cp = replacement;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) appendUtf8(out, nextFromUtf16(s, i));
  return out;
}

std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) appendUtf16(out, nextFromUtf8(s, i));
  return out;
}

}  // namespace vxutf
