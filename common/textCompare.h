// Latin-only case folding, comparisons built on it, blanks and search.
#pragma once

#include <cstddef>

// Latin-only case folding (a-z to A-Z; nothing else changes) and comparisons built on it.

char toUpperLatin(char c);
char16_t toUpperLatinWide(char16_t c);
bool strEqualNoCase(const char* a, const char* b);  // false when either is null
inline bool strEqualNoCase2(const char* a, const char* b) { return strEqualNoCase(a, b); }
bool wstrEqualNoCase(const char16_t* a, const char16_t* b);
bool equalsIgnoreCaseWA(const char16_t* a, const char* b);  // narrow byte folded, then sign-extended
bool strStartsWithNoCase(const char* text, const char* prefix);
bool wcsStartsWithNoCase(const char16_t* text, const char16_t* prefix);
bool wcsEndsWith(const char16_t* text, const char16_t* suffix);  // folded; empty suffix: true
bool isAutoValue(const char* text, std::size_t n);               // "[auto]", folded
bool wstrEqual(const char16_t* a, const char16_t* b);            // exact; false when either is null

// ---------------------------------------------------------------------------------------------
// Blanks and search.

const char* skipBlanks(const char* s);
char* skipBlanks(char* s);
char16_t* trimBlanksWide(char16_t* s);                          // cuts trailing blanks in place
const char16_t* wcsFindChar(const char16_t* s, const char* c);  // first unit == c[0] sign-extended, <= 4096 units
