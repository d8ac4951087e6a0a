/*
 * Implements the string for both character types. New content goes through setFrom, which builds a
 * fresh block, or appendFrom, which extends the present one; the moves take over the other
 * string's block instead. Both functions take an untyped source and a kind that tells convertAt
 * how to read it, so the kind must match the source's real type. The address of the empty literal
 * marks a string that owns no block, and clear and appendFrom test for it before they free or
 * reallocate.
 */
#include "common/stroka.h"

#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cerrno>
#include <cstring>

namespace {

// Source kinds, as in the class.
enum Kind { Same = 0, LowByte = 1, SignExtend = 2, ZeroExtend = 3 };

// Reads character i of a source whose type follows from the kind: char16_t for LowByte, bytes for
// the two extending kinds, CharT itself for Same. LowByte turns U+0416 into 0x16; byte 0xE9
// becomes U+FFE9 with SignExtend and U+00E9 with ZeroExtend.
template <class CharT>
CharT convertAt(const void* src, std::size_t i, int kind) {
  switch (kind) {
    case LowByte: return static_cast<CharT>(static_cast<unsigned char>(static_cast<const char16_t*>(src)[i] & 0xFF));
    case SignExtend: return static_cast<CharT>(static_cast<std::int16_t>(static_cast<const signed char*>(src)[i]));
    case ZeroExtend: return static_cast<CharT>(static_cast<const unsigned char*>(src)[i]);
    default: return static_cast<const CharT*>(src)[i];
  }
}

template <class C>
std::size_t measureText(const C* s) {
  if (s == nullptr) return 0;
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Single objects, because ownership is decided by comparing addresses with them. They are
// constant: the const_casts below only fit the member's type, and nothing may be written through
// the text of an empty string.
const char narrowEmpty[1] = {0};
const char16_t wideEmpty[1] = {0};

}  // namespace

template <class CharT>
const CharT* stroka<CharT>::emptyLiteral() {
  if constexpr (isWide) return wideEmpty;
  else return narrowEmpty;
}

template <class CharT>
std::size_t stroka<CharT>::measure(const char* s) {
  return measureText(s);
}

template <class CharT>
std::size_t stroka<CharT>::measure(const char16_t* s) {
  return measureText(s);
}

// The two references bind to this object's own members. The other constructors delegate to this
// one, so a copied or moved string never refers to the members of its source.
template <class CharT>
stroka<CharT>::stroka() : text(const_cast<CharT*>(emptyLiteral())), length(0), textRef(text), lengthRef(length) {}

template <class CharT>
stroka<CharT>::stroka(const CharT* s) : stroka() {
  setFrom(s, measure(s), Same);
}

template <class CharT>
stroka<CharT>::stroka(const stroka& other) : stroka() {
  setFrom(other.text, other.length, Same);
}

template <class CharT>
stroka<CharT>::stroka(stroka&& other) noexcept : stroka() {
  text = other.text;
  length = other.length;
  // The source goes back to the literal, or its destructor would free the block that now belongs
  // to this string.
  other.text = const_cast<CharT*>(emptyLiteral());
  other.length = 0;
}

template <class CharT>
stroka<CharT>::~stroka() {
  clear();
}

template <class CharT>
void stroka<CharT>::clear() {
  if (text != emptyLiteral()) vxFree(text);
  text = const_cast<CharT*>(emptyLiteral());
  length = 0;
}

template <class CharT>
stroka<CharT>& stroka<CharT>::operator=(const CharT* s) {
  setFrom(s, measure(s), Same);
  return *this;
}

template <class CharT>
stroka<CharT>& stroka<CharT>::operator=(const stroka& other) {
  if (this != &other) setFrom(other.text, other.length, Same);
  return *this;
}

template <class CharT>
stroka<CharT>& stroka<CharT>::operator=(stroka&& other) noexcept {
  // Without this test a move to itself would free the block in clear() and lose the text.
  if (this != &other) {
    clear();
    text = other.text;
    length = other.length;
    other.text = const_cast<CharT*>(emptyLiteral());
    other.length = 0;
  }
  return *this;
}

template <class CharT>
bool stroka<CharT>::assign(const CharT* s, std::size_t n) {
  return setFrom(s, n, Same);
}

template <class CharT>
bool stroka<CharT>::append(const CharT* s, std::size_t n) {
  return appendFrom(s, n, Same);
}

template <class CharT>
bool stroka<CharT>::append(const CharT* s) {
  return appendFrom(s, measure(s), Same);
}

template <class CharT>
bool stroka<CharT>::equals(const CharT* s) const {
  if (s == nullptr) return length == 0;
  // measure stops at the first NUL, so a string that was assigned by length and holds a NUL inside
  // never equals such a text: length 3 against a measured 1.
  if (measure(s) != length) return false;
  return std::memcmp(text, s, length * sizeof(CharT)) == 0;
}

template <class CharT>
bool stroka<CharT>::equalsLowBytes(const char16_t* s) const {
  if (s == nullptr) return length == 0;
  if (measure(s) != length) return false;
  // Only low bytes are compared, so the narrow byte 0x16 matches U+0416 as well as U+0016.
  for (std::uint32_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) != (s[i] & 0xFF)) return false;
  return true;
}

template <class CharT>
bool stroka<CharT>::operator==(const stroka& other) const {
  return length == other.length && std::memcmp(text, other.text, length * sizeof(CharT)) == 0;
}

// Replaces the text with n characters from `src`. The new block is filled before the old one is
// freed, so a source inside this string's own text (an assignment to itself or to a part of
// itself) is never read after it was freed.
template <class CharT>
bool stroka<CharT>::setFrom(const void* src, std::size_t n, int kind) {
  if (src == nullptr || n == 0) {
    clear();
    return true;
  }
  // A longer source is cut to this length; one more character is kept for the terminator.
  if (n > UINT32_MAX - 1) n = UINT32_MAX - 1;  // the length is a u32
  auto* block = static_cast<CharT*>(vxMalloc((n + 1) * sizeof(CharT)));
  if (block == nullptr) {
    // A failed assignment drops the old text as well.
    clear();
    vxcLogError("stroka", 19);
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) block[i] = convertAt<CharT>(src, i, kind);
  block[n] = 0;
  clear();
  text = block;
  length = static_cast<std::uint32_t>(n);
  return true;
}

template <class CharT>
bool stroka<CharT>::appendFrom(const void* src, std::size_t n, int kind) {
  if (src == nullptr || n == 0) return true;
  // Written as a subtraction so that the test itself cannot overflow; with length 10 at most
  // UINT32_MAX - 11 more characters fit.
  if (n > UINT32_MAX - 1 - length) {
    errno = EOVERFLOW;
    vxcLogError("stroka", 55);
    return false;
  }
  std::size_t total = length + n;
  // Appending a part of this very string: the source moves when the block does, so copy from a
  // fresh block and free the old one afterwards.
  const bool own = text != emptyLiteral() && kind == Same && static_cast<const CharT*>(src) >= text &&
                   static_cast<const CharT*>(src) <= text + length;
  CharT* block;
  // The literal is no heap block and must not reach vxRealloc, so an empty string also starts with
  // a fresh one.
  if (text == emptyLiteral() || own) {
    block = static_cast<CharT*>(vxMalloc((total + 1) * sizeof(CharT)));
    if (block != nullptr && length > 0) std::memcpy(block, text, length * sizeof(CharT));
  } else {
    block = static_cast<CharT*>(vxRealloc(text, (total + 1) * sizeof(CharT)));
  }
  // text and length are not yet changed here, and a failed realloc keeps the old block, so the
  // string stays as it was.
  if (block == nullptr) {
    vxcLogError("stroka", 55);
    return false;
  }
  // For an own source, src still points into the old block, which is why that block is freed only
  // after this loop.
  for (std::size_t i = 0; i < n; ++i) block[length + i] = convertAt<CharT>(src, i, kind);
  block[total] = 0;
  if (own) vxFree(text);
  text = block;
  length = static_cast<std::uint32_t>(total);
  return true;
}

// The header declares both instantiations extern, so the member definitions above are compiled
// here for the rest of the program.
template class stroka<char>;
template class stroka<char16_t>;
