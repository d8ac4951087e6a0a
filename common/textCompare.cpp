/*
 * Compares and searches zero-terminated text, narrow and UTF-16, folding case for the letters a to
 * z alone. Templates in the unnamed namespace hold the shared loops for both unit sizes and the
 * public functions wrap them, while the mixed-width, suffix and "[auto]" comparisons run loops of
 * their own. No state is kept between calls, though trimBlanksWide writes into its argument. A
 * null string gives false, or null where a pointer is returned.
 */
#include "common/textCompare.h"

#include "common/textCopy.h"
#include "common/textUnits.h"

namespace {

using textunits::isBlank;
using textunits::signExtend;

template <class C>
inline C foldLatin(C c) {
  return c >= C('a') && c <= C('z') ? C(c - C('a') + C('A')) : c;
}

template <class C>
bool equalNoCaseT(const C* a, const C* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    C x = foldLatin(*a);
    if (x != foldLatin(*b)) return false;
    // The units are equal here, so a zero in one means that both texts end together.
    if (x == 0) return true;
  }
}

template <class C>
bool startsWithNoCaseT(const C* text, const C* prefix) {
  if (text == nullptr || prefix == nullptr) return false;
  // A text shorter than the prefix fails at its own terminator, which cannot equal a non-zero
  // prefix unit, so nothing past it is read.
  for (; *prefix != 0; ++text, ++prefix)
    if (foldLatin(*text) != foldLatin(*prefix)) return false;
  return true;
}

}  // namespace

// ---- case folding ------------------------------------------------------------------------------

char toUpperLatin(char c) { return foldLatin(c); }
char16_t toUpperLatinWide(char16_t c) { return foldLatin(c); }

bool strEqualNoCase(const char* a, const char* b) { return equalNoCaseT(a, b); }
bool wstrEqualNoCase(const char16_t* a, const char16_t* b) { return equalNoCaseT(a, b); }

bool equalsIgnoreCaseWA(const char16_t* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    char16_t x = toUpperLatinWide(*a);
    // Byte 0xE9 becomes 0xFFE9 here and therefore does not match U+00E9.
    char16_t y = signExtend(toUpperLatin(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

bool strStartsWithNoCase(const char* text, const char* prefix) { return startsWithNoCaseT(text, prefix); }
bool wcsStartsWithNoCase(const char16_t* text, const char16_t* prefix) { return startsWithNoCaseT(text, prefix); }

bool wcsEndsWith(const char16_t* text, const char16_t* suffix) {
  if (text == nullptr || suffix == nullptr) return false;
  std::size_t n = wlen(text), m = wlen(suffix);
  if (m > n) return false;
  for (std::size_t i = 1; i <= m; ++i)
    if (toUpperLatinWide(text[n - i]) != toUpperLatinWide(suffix[m - i])) return false;
  return true;
}

bool isAutoValue(const char* text, std::size_t n) {
  if (text == nullptr) return false;
  static const char literal[] = "[auto]";
  // With n = 3 the text "[au" is enough; with a larger n a full match returns at i = 6, on the
  // terminator, before the literal runs out.
  for (std::size_t i = 0; i < n; ++i) {
    if (toUpperLatin(text[i]) != toUpperLatin(literal[i])) return false;
    if (text[i] == 0) return true;
  }
  return true;
}

bool wstrEqual(const char16_t* a, const char16_t* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a == *b; ++a, ++b)
    if (*a == 0) return true;
  return false;
}

// ---- blanks and search -------------------------------------------------------------------------

const char* skipBlanks(const char* s) {
  if (s == nullptr) return nullptr;
  while (isBlank(*s)) ++s;
  return s;
}
char* skipBlanks(char* s) { return const_cast<char*>(skipBlanks(static_cast<const char*>(s))); }

char16_t* trimBlanksWide(char16_t* s) {
  if (s == nullptr || s[0] == 0) return s;
  std::size_t n = wlen(s);
  while (n > 0 && isBlank(s[n - 1])) --n;
  s[n] = 0;
  if (n == 0) return s;
  while (isBlank(*s)) ++s;
  // The result can lie past the start of the buffer, so it does not replace s as the address of
  // the block.
  return s;
}

const char16_t* wcsFindChar(const char16_t* s, const char* c) {
  if (s == nullptr || c == nullptr || c[0] == 0) return nullptr;
  char16_t wanted = signExtend(c[0]);
  for (std::size_t i = 0; i < 4096 && s[i] != 0; ++i)
    if (s[i] == wanted) return s + i;
  return nullptr;
}
