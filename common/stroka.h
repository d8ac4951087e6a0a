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

template <class CharT>
class stroka {
  static_assert(std::same_as<CharT, char> || std::same_as<CharT, char16_t>);
  static constexpr bool isWide = std::same_as<CharT, char16_t>;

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
  // Narrow string from wide text (low bytes).
  explicit stroka(const char16_t* s) requires(!isWide);
  // Wide string from narrow text (sign extension).
  explicit stroka(const char* s) requires(isWide);
  explicit stroka(const stroka<char>& narrow) requires(isWide);
  ~stroka();

  static stroka fromWide(const char16_t* s) requires(!isWide) { return stroka(s); }

  stroka& operator=(const CharT* s);
  stroka& operator=(const stroka& other);
  stroka& operator=(stroka&& other) noexcept;
  stroka& operator=(const char* s) requires(isWide);
  void assignWide(const char16_t* s) requires(!isWide);

  // Free the block (unless it is the literal) and become empty. Harmless when already empty.
  void clear();
  // Clears a narrow string made with vxNew and releases the object itself.
  void destroy() requires(!isWide);

  // Set from a buffer of n characters, always on an empty string (a non-empty one is cleared
  // first); n = 0 leaves it empty. False when the allocation failed (reported, string empty).
  bool assign(const CharT* s, std::size_t n);
  bool assignFromWide(const char16_t* s, std::size_t n) requires(!isWide);
  bool assignFromNarrow(const char* s, std::size_t n) requires(isWide);

  // Append n characters; n = 0, empty or null changes nothing. False when the allocation failed
  // (reported, string unchanged).
  bool append(const CharT* s, std::size_t n);
  bool append(const CharT* s);
  bool appendCString(const char* s) requires(!isWide) { return append(s); }
  bool append(const char* s, std::size_t n) requires(isWide);
  bool append(const char* s) requires(isWide);
  bool appendBytes(const unsigned char* s, std::size_t n) requires(isWide);
  bool appendBytesCString(const unsigned char* s) requires(isWide);

  // Equality with a NUL-terminated text: same number of characters, then the same characters.
  // A null text equals only the empty string.
  bool equals(const CharT* s) const;
  bool equalsWide(const char16_t* s) const requires(!isWide);  // byte == low byte of the unit
  bool operator==(const stroka& other) const;
  bool operator==(const CharT* s) const { return equals(s); }

  bool empty() const { return length == 0; }
  const CharT* c_str() const { return text; }

 private:
  bool setFrom(const void* src, std::size_t n, int kind);
  bool appendFrom(const void* src, std::size_t n, int kind);
};

extern template class stroka<char>;
extern template class stroka<char16_t>;
