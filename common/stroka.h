// stroka<CharT>: the program's growable heap string over char (narrow) or char16_t (UTF-16).
//
// Layout {text, length, textRef, lengthRef}. Empty, `text` is the shared constant empty literal
// of its type and nothing is allocated; otherwise it owns a heap block of exactly length + 1
// characters (no spare capacity). A failed allocation is reported; an append then leaves the
// string as it was and an assignment leaves it empty. Nothing throws.
//
// Narrow <-> wide without a character set: wide to narrow keeps the low byte of each unit;
// narrow to wide sign-extends each byte (0x80..0xFF become U+FF80..U+FFFF); appendBytes
// zero-extends. A null text pointer counts as an empty text everywhere.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class CharT>
class stroka {
  static_assert(std::same_as<CharT, char> || std::same_as<CharT, char16_t>);
  static constexpr bool isWide = std::same_as<CharT, char16_t>;
  // The other instantiation's character type: char16_t for narrow strings, char for wide ones.
  using OtherChar = std::conditional_t<isWide, char, char16_t>;
  // How each source character becomes a CharT.
  enum Kind { Same = 0, LowByte = 1, SignExtend = 2, ZeroExtend = 3 };
  static constexpr int fromOther = isWide ? SignExtend : LowByte;

 public:
  CharT* text;
  std::uint32_t length;
  const CharT* const& textRef;
  const std::uint32_t& lengthRef;

  // The shared empty literal of this character type.
  static const CharT* emptyLiteral();

  stroka();
  stroka(const CharT* s);
  stroka(const stroka& other);
  stroka(stroka&& other) noexcept;
  // From the other character type: a narrow string takes the low byte of each wide unit, a wide
  // string sign-extends each narrow byte.
  explicit stroka(const OtherChar* s) : stroka() { setFrom(s, measure(s), fromOther); }
  explicit stroka(const stroka<OtherChar>& other) : stroka() { setFrom(other.text, other.length, fromOther); }
  ~stroka();

  static stroka fromWide(const char16_t* s) requires(!isWide) { return stroka(s); }

  stroka& operator=(const CharT* s);
  stroka& operator=(const stroka& other);
  stroka& operator=(stroka&& other) noexcept;
  stroka& operator=(const OtherChar* s) {
    setFrom(s, measure(s), fromOther);
    return *this;
  }
  void assignWide(const char16_t* s) requires(!isWide) { setFrom(s, measure(s), LowByte); }
  // Wide from narrow, byte by byte with sign extension, whatever the wide string held before.
  stroka& operator=(const stroka<OtherChar>& other) requires(isWide) {
    clear();
    setFrom(other.text, other.length, SignExtend);
    return *this;
  }

  // Free the block (unless it is the literal) and become empty. Harmless when already empty.
  void clear();
  // Clears a narrow string made with vxNew and releases the object itself.
  void destroy() requires(!isWide) { delete this; }

  // Set from a buffer of n characters, always on an empty string (a non-empty one is cleared
  // first); n = 0 leaves it empty. False when the allocation failed (reported, string empty).
  bool assign(const CharT* s, std::size_t n);
  bool assignFromWide(const char16_t* s, std::size_t n) requires(!isWide) { return setFrom(s, n, LowByte); }
  bool assignFromNarrow(const char* s, std::size_t n) requires(isWide) { return setFrom(s, n, SignExtend); }

  // Append n characters; n = 0, empty or null changes nothing. False when the allocation failed
  // (reported, string unchanged).
  bool append(const CharT* s, std::size_t n);
  bool append(const CharT* s);
  bool appendCString(const char* s) requires(!isWide) { return append(s); }
  bool append(const OtherChar* s, std::size_t n) { return appendFrom(s, n, fromOther); }
  bool append(const OtherChar* s) { return appendFrom(s, measure(s), fromOther); }
  bool appendBytes(const unsigned char* s, std::size_t n) requires(isWide) { return appendFrom(s, n, ZeroExtend); }
  bool appendBytesCString(const unsigned char* s) requires(isWide) {
    return appendFrom(s, measure(reinterpret_cast<const char*>(s)), ZeroExtend);
  }

  // Equality with a NUL-terminated text: same number of characters, then the same characters.
  // A null text equals only the empty string.
  bool equals(const CharT* s) const;
  bool equalsWide(const char16_t* s) const requires(!isWide) {
    return equalsLowBytes(s);
  }  // byte == low byte of the unit
  bool operator==(const stroka& other) const;
  bool operator==(const CharT* s) const { return equals(s); }

  bool empty() const { return length == 0; }
  const CharT* c_str() const { return text; }

 private:
  static std::size_t measure(const char* s);
  static std::size_t measure(const char16_t* s);
  bool setFrom(const void* src, std::size_t n, int kind);
  bool appendFrom(const void* src, std::size_t n, int kind);
  bool equalsLowBytes(const char16_t* s) const;
};

extern template class stroka<char>;
extern template class stroka<char16_t>;
