// Bounded text, number, IPv4, hex and UTF-8 conversions.
//
// Narrow text is char, "wide" text is UTF-16 in char16_t. A capacity counts the terminating NUL:
// a buffer of capacity N holds at most N - 1 characters. Every function that writes into a buffer
// of known capacity leaves it NUL-terminated within that capacity; copies return false when they
// cut. Fixed-size forms take the array itself, so a buffer shorter than the form needs does not
// compile. Nothing here reports, throws or depends on the process locale; only the functions that
// return a std::string / std::u16string allocate.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// Bounded copy. Null destination: false. Null source: destination emptied, false (except
// copyNarrowToWideN, which leaves it untouched). Cut: first capacity-1 characters kept, false.

bool wcopyBounded(char16_t* dst, std::size_t capacity, const char16_t* src);   // capacity 0: false
bool copyBounded(char* dst, std::size_t capacity, const char* src);            // capacity >= 1
bool copyNarrowToWideN(char16_t* dst, std::size_t capacity, const char* src);  // sign extension
bool wideToNarrowN(char* dst, std::size_t capacity, const char16_t* src);      // low byte of each unit

template <std::size_t N>
bool wcopyBounded(char16_t (&dst)[N], const char16_t* src) {
  return wcopyBounded(dst, N, src);
}
template <std::size_t N>
bool copyBounded(char (&dst)[N], const char* src) {
  return copyBounded(dst, N, src);
}

template <std::size_t N>
requires(N >= 260) bool copyPath(char16_t (&dst)[N], const char16_t* src) { return wcopyBounded(dst, 260, src); }
template <std::size_t N>
requires(N >= 4096) bool wcopy4096(char16_t (&dst)[N], const char16_t* src) { return wcopyBounded(dst, 4096, src); }
template <std::size_t N>
requires(N >= 64) bool wcopy64(char16_t (&dst)[N], const char16_t* src) { return wcopyBounded(dst, 64, src); }
template <std::size_t N>
requires(N >= 32) bool wcopy32(char16_t (&dst)[N], const char16_t* src) { return wcopyBounded(dst, 32, src); }
template <std::size_t N>
requires(N >= 16) bool wcopy16(char16_t (&dst)[N], const char16_t* src) { return wcopyBounded(dst, 16, src); }
template <std::size_t N>
requires(N >= 8) bool wcopy8(char16_t (&dst)[N], const char16_t* src) { return wcopyBounded(dst, 8, src); }
template <std::size_t N>
requires(N >= 64) bool copyFixedString64(char (&dst)[N], const char* src) { return copyBounded(dst, 64, src); }
template <std::size_t N>
requires(N >= 128) bool copy128(char (&dst)[N], const char* src) { return copyBounded(dst, 128, src); }
template <std::size_t N>
requires(N >= 32) bool copy32(char (&dst)[N], const char* src) { return copyBounded(dst, 32, src); }
template <std::size_t N>
requires(N >= 16) bool copy16(char (&dst)[N], const char* src) { return copyBounded(dst, 16, src); }
template <std::size_t N>
requires(N >= 1024) bool wideToNarrow1024(char (&dst)[N], const char16_t* src) { return wideToNarrowN(dst, 1024, src); }
template <std::size_t N>
requires(N >= 128) bool wideToNarrow128(char (&dst)[N], const char16_t* src) { return wideToNarrowN(dst, 128, src); }

// Writes "<option id=" and a double quote (12 characters); false only for a null destination.
bool copyOptionIdPrefix(char* dst);
template <std::size_t N>
requires(N >= 256) bool copyOptionIdPrefix(char (&dst)[N]) { return copyOptionIdPrefix(&dst[0]); }

// ---------------------------------------------------------------------------------------------
// Bounded append, no result. Null destination or source: nothing. A destination without a NUL
// inside its capacity is shortened to capacity-1 characters. What does not fit is cut silently.

void appendWide(char16_t* dst, std::size_t capacity, const char16_t* src);
void appendNarrow(char* dst, std::size_t capacity, const char* src);
void appendNarrowToWide(char16_t* dst, std::size_t capacity, const char* src);  // sign extension

template <std::size_t N>
void appendWide(char16_t (&dst)[N], const char16_t* src) {
  appendWide(dst, N, src);
}
template <std::size_t N>
void appendNarrow(char (&dst)[N], const char* src) {
  appendNarrow(dst, N, src);
}
template <std::size_t N>
void appendNarrowToWide(char16_t (&dst)[N], const char* src) {
  appendNarrowToWide(dst, N, src);
}
template <std::size_t N>
requires(N >= 256) void append256(char (&dst)[N], const char* src) { appendNarrow(dst, 256, src); }

// Appends the decimal text of v to a 16-character buffer.
template <std::size_t N>
requires(N >= 16) void appendUint16(char (&dst)[N], std::uint32_t v);
template <std::size_t N>
requires(N >= 16) void wappendUint16(char16_t (&dst)[N], std::uint32_t v);

// Path of 260: copyPath of `folder`, then `name` appended with sign extension.
void makePath260(char16_t* dst, const std::u16string& folder, const char* name);
template <std::size_t N>
requires(N >= 260) void makePath260(char16_t (&dst)[N], const std::u16string& folder, const char* name) {
  makePath260(&dst[0], folder, name);
}

// Append one character when there is room (length + 2 <= capacity), else nothing.
void appendChar(char* dst, std::size_t capacity, char c);
void wappendChar(char16_t* dst, std::size_t capacity, char16_t c);
void appendCharToWide(char16_t* dst, std::size_t capacity, char c);  // sign extension
template <std::size_t N>
void appendChar(char (&dst)[N], char c) {
  appendChar(dst, N, c);
}
template <std::size_t N>
void wappendChar(char16_t (&dst)[N], char16_t c) {
  wappendChar(dst, N, c);
}
template <std::size_t N>
void appendCharToWide(char16_t (&dst)[N], char c) {
  appendCharToWide(dst, N, c);
}
template <std::size_t N>
requires(N >= 256) void appendChar256(char (&dst)[N], char c) { appendChar(dst, 256, c); }
template <std::size_t N>
requires(N >= 16) void appendDot16(char (&dst)[N]) { appendChar(dst, 16, '.'); }
template <std::size_t N>
requires(N >= 16) void wappendDot16(char16_t (&dst)[N]) { wappendChar(dst, 16, u'.'); }
template <std::size_t N>
requires(N >= 260) void wappendBackslash260(char16_t (&dst)[N]) { wappendChar(dst, 260, u'\\'); }
template <std::size_t N>
requires(N >= 256) void appendNewline256(char (&dst)[N]) { appendChar(dst, 256, '\n'); }

// ---------------------------------------------------------------------------------------------
// Bounded length: characters before the NUL, never more than the bound; null gives 0.

std::uint32_t lenBounded(const char* s, std::size_t bound);
std::uint32_t wlenBounded(const char16_t* s, std::size_t bound);
inline std::uint32_t len16(const char* s) { return lenBounded(s, 16); }
inline std::uint32_t wlen16(const char16_t* s) { return wlenBounded(s, 16); }
inline std::uint32_t len64(const char* s) { return lenBounded(s, 64); }
inline std::uint32_t wlen64(const char16_t* s) { return wlenBounded(s, 64); }
inline std::uint32_t len128(const char* s) { return lenBounded(s, 128); }
inline std::uint32_t len256(const char* s) { return lenBounded(s, 256); }
inline std::uint32_t len256b(const char* s) { return lenBounded(s, 256); }
inline std::uint32_t len1024(const char* s) { return lenBounded(s, 1024); }
inline std::uint32_t wlen1024(const char16_t* s) { return wlenBounded(s, 1024); }

// ---------------------------------------------------------------------------------------------
// Number parsers. Result: 0 no number (also out of range, or text after the number when `end` is
// null); 1 a number followed by more text (`*end` = the character after the last digit); 2 the
// whole text, blanks (space, tab) around it allowed (`*end` = the NUL). `*value` is written only
// for results 1 and 2. Blanks may stand before and after the sign.

enum : int { parseNone = 0, parsePrefix = 1, parseWhole = 2 };

int parseDecimal(const char* s, std::int32_t* value, const char** end);  // |v| <= 2147483647
inline int parseInteger(const char* s, std::int32_t* value, const char** end) { return parseDecimal(s, value, end); }
inline int parseIntegerWhole(const char* s, std::int32_t* value) { return parseDecimal(s, value, nullptr); }
inline int parseIntegerWhole2(const char* s, std::int32_t* value) { return parseDecimal(s, value, nullptr); }
int parseIntWide(const char16_t* s, std::int32_t* value, const char16_t** end);
int parseUintWide(const char16_t* s, std::uint32_t* value, const char16_t** end);  // "-" gives 0
int parseByteWide(const char16_t* s, std::uint8_t* value, const char16_t** end);   // hex, low 8 bits
int parseHexWide(const char16_t* s, std::uint32_t* value, const char16_t** end);   // hex, wraps mod 2^32
int parseHexNarrow(const char* s, std::uint32_t* value);                           // whole text only

// ---------------------------------------------------------------------------------------------
// IPv4. An address is a u32 whose lowest-addressed byte is the first number (network order in
// memory). On failure the address out is left as it was.

bool parseIPv4(const char* s, std::uint32_t* address, const char** end);
bool parseIPv4Wide(const char16_t* s, std::uint32_t* address, const char16_t** end);
bool parseIPv4b(const char* s, std::uint32_t* address);  // the whole text only
// "a.b.c.d" of the four bytes of `address` as they lie in memory.
template <std::size_t N>
requires(N >= 16) char* ipToText(char (&dst)[N], std::uint32_t address);
std::uint32_t swapBytes32(std::uint32_t v);

// ---------------------------------------------------------------------------------------------
// Numbers to text. Each takes the destination array, which must be at least as long as the
// longest result, and returns it.

// The unsized bodies live in vxdetail; callers use the sized forms below.
namespace vxdetail {
char* uintToTextN(char* dst, std::uint32_t v);              // needs 11
char16_t* uintToWideTextN(char16_t* dst, std::uint32_t v);  // needs 11
char16_t* intToWideTextN(char16_t* dst, std::int32_t v);    // needs 12
char* intToTextN(char* dst, std::int32_t v);                // needs 12
char* intToText10N(char* dst, std::int32_t v);              // 10 bytes
char* ipToTextN(char* dst, std::uint32_t address);          // needs 16
char* wideToUtf8TextN(char* dst, const char16_t* s);        // needs 1024
}  // namespace vxdetail

template <std::size_t N>
requires(N >= 12) char* intToText(char (&dst)[N], std::int32_t v) { return vxdetail::intToTextN(dst, v); }
template <std::size_t N>
requires(N >= 11) char* uintToText(char (&dst)[N], std::uint32_t v) { return vxdetail::uintToTextN(dst, v); }
template <std::size_t N>
requires(N >= 6) char* ushortToText(char (&dst)[N], std::uint16_t v) { return vxdetail::uintToTextN(dst, v); }
template <std::size_t N>
requires(N >= 4) char* byteToText(char (&dst)[N], std::uint8_t v) { return vxdetail::uintToTextN(dst, v); }
template <std::size_t N>
requires(N >= 11) char16_t* uintToWideText(char16_t (&dst)[N], std::uint32_t v) {
  return vxdetail::uintToWideTextN(dst, v);
}
template <std::size_t N>
requires(N >= 11) char16_t* uintToWideText2(char16_t (&dst)[N], std::uint32_t v) {
  return vxdetail::uintToWideTextN(dst, v);
}
template <std::size_t N>
requires(N >= 4) char16_t* byteToDecimalText(char16_t (&dst)[N], std::uint8_t v) {
  return vxdetail::uintToWideTextN(dst, v);
}
template <std::size_t N>
requires(N >= 12) char16_t* intToWideText(char16_t (&dst)[N], std::int32_t v) {
  return vxdetail::intToWideTextN(dst, v);
}
// Ten bytes: values whose text has at most 9 characters; a longer one leaves the buffer empty.
template <std::size_t N>
requires(N >= 10) char* intToText10(char (&dst)[N], std::int32_t v) { return vxdetail::intToText10N(dst, v); }

std::u16string intToWstring(std::int32_t v);
std::string intToString(std::int32_t v);
std::u16string doubleToWstring(double v);  // fixed, six digits after the point, always "."

// ---------------------------------------------------------------------------------------------
// Hex digits. A digit value above 15 gives "?". Pairs are high half first.

template <std::size_t N>
requires(N >= 2) char* hexDigitLower(char (&dst)[N], unsigned v);
template <std::size_t N>
requires(N >= 2) char* hexDigitUpper(char (&dst)[N], unsigned v);
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitLower(char16_t (&dst)[N], unsigned v);
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitUpper(char16_t (&dst)[N], unsigned v);
template <std::size_t N>
requires(N >= 3) char* hexPairLower(char (&dst)[N], std::uint8_t b);
template <std::size_t N>
requires(N >= 3) char* hexPairUpper(char (&dst)[N], std::uint8_t b);
template <std::size_t N>
requires(N >= 3) char16_t* whexPairLower(char16_t (&dst)[N], std::uint8_t b);
template <std::size_t N>
requires(N >= 3) char16_t* whexPairUpper(char16_t (&dst)[N], std::uint8_t b);
char hexCharLower(unsigned v);  // one digit character, '?' above 15
char hexCharUpper(unsigned v);

// Hex text to values, either case. False leaves the out value unwritten.
bool hexDigitValue(char c, std::uint8_t* value);
bool hexDigitValueWide(char16_t c, std::uint8_t* value);
bool hexPairToByte(char high, char low, std::uint8_t* value);
bool hexPairToByteWide(char16_t high, char16_t low, std::uint8_t* value);

// ---------------------------------------------------------------------------------------------
// printf-style formatting (narrow formats are the C library's, run in the "C" conventions).
//
// Strict: when the text and its NUL fit, writes it and returns its length; otherwise leaves the
// buffer empty and returns -1.
int formatBounded(char* buf, std::size_t capacity, const char* format, std::va_list args);
int formatBoundedf(char* buf, std::size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
template <std::size_t N>
requires(N >= 1024) int format1024(char (&buf)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <std::size_t N>
requires(N >= 64) int format64(char (&buf)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <std::size_t N>
requires(N >= 10) int format10(char (&buf)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
// Truncating: at most capacity-1 characters and a NUL; returns the length the whole text has,
// -1 on an encoding error.
int vformatBounded(char* buf, std::size_t capacity, const char* format, std::va_list args);
int formatTruncf(char* buf, std::size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Wide formatting, our own. Conversions: %d %i %u %x %X %o %c %s %p %% with flags "-+ 0#", width,
// precision, "*", and length modifiers hh h l ll z j t. In a wide format %s and %ls take a
// const char16_t* and %hs takes a narrow const char* (each byte widened by sign extension);
// %c takes a char16_t (as int), %hc a narrow char. A null string prints "(null)".
// Truncating: at most capacity-1 units and a NUL; returns the length the whole text has.
int vwformatBounded(char16_t* buf, std::size_t capacity, const char16_t* format, std::va_list args);
int wformatBounded(char16_t* buf, std::size_t capacity, const char16_t* format, ...);
// Into 260 units: -1 when the text was cut, else its number of units.
int vwformatPath260(char16_t* buf, const char16_t* format, std::va_list args);
template <std::size_t N>
requires(N >= 260) int wformatPath260(char16_t (&buf)[N], const char16_t* format, ...);

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// UTF-8, UTF-16 and plain conversions. UTF-8 is made unit by unit (1 to 3 bytes each); surrogate
// units are encoded on their own, never paired.

std::string wideToUtf8(const std::u16string& s);  // a unit 0 adds nothing
std::string wideToUtf8(const char16_t* s);        // null gives ""
// 1024 bytes: cut with "..." once more than 1014 bytes stand; null or empty gives "".
template <std::size_t N>
requires(N >= 1024) char* wideToUtf8Text(char (&dst)[N], const char16_t* s) {
  return vxdetail::wideToUtf8TextN(dst, s);
}
void utf8PutUnit(char16_t unit, char*& cursor);  // writes 1-3 bytes and advances
int utf8EncodeUnit(char* dst, char16_t unit);    // writes 1-3 bytes, returns their number
// Units big-endian then two zero bytes; dst must hold 2 * (length + 1) bytes.
void wideToUtf16BE(std::uint8_t* dst, const char16_t* s);
void utf16UnitToBE(std::uint8_t* cursor, char16_t unit);  // the cursor is not advanced
// Units below 127 become their byte, others '?'; dst holds length + 1. True when none was replaced.
bool wideToAscii(const char16_t* s, char* dst);
void narrowToWide(const char* s, char16_t* dst);  // sign extension; dst holds length + 1
std::u16string charsToWstring(const char* s);     // sign extension; null gives ""
std::u16string stringToWstring(const std::string& s);
std::string wstringToString(const std::u16string& s);  // units below 127, others '?'
// The first 63 characters narrowed to ASCII, then a decimal conversion in the "C" conventions:
// leading white space, optional sign, digits up to the first other character; none gives 0;
// an integer beyond i32 gives the nearest limit.
std::int32_t wideToInt(const char16_t* s);
double wideToDouble(const char16_t* s);

// Length of a NUL-terminated wide text (unbounded; null gives 0).
std::size_t wlen(const char16_t* s);

// ---------------------------------------------------------------------------------------------
// Other small helpers.

// Opaque handles of our layers are never 0 and never all-ones.
bool isValidHandle(std::intptr_t handle);
bool isValidHandle(const void* handle);
// Copies a name of at most 63 units and drops a final ".vxc" (Latin case ignored); a longer name
// leaves the destination empty.
void stripConfigExtension(char16_t* dst64, const std::u16string& name);
template <std::size_t N>
requires(N >= 64) void stripConfigExtension(char16_t (&dst)[N], const std::u16string& name) {
  stripConfigExtension(&dst[0], name);
}

// Position 0..165 of the two-letter country code that starts the text in the boot-media list,
// -1 when empty or unknown. Exact match on the two characters.
std::int32_t countryCodeIndex(const char16_t* text);
std::int32_t countryCodeIndex(const char* text);
inline constexpr int countryCodeCount = 166;
const char* countryCodeAt(int index);  // null outside 0..165

// ---------------------------------------------------------------------------------------------
// Template bodies.

template <std::size_t N>
requires(N >= 16) void appendUint16(char (&dst)[N], std::uint32_t v) {
  char t[11];
  appendNarrow(&dst[0], 16, vxdetail::uintToTextN(t, v));
}
template <std::size_t N>
requires(N >= 16) void wappendUint16(char16_t (&dst)[N], std::uint32_t v) {
  char16_t t[11];
  appendWide(&dst[0], 16, vxdetail::uintToWideTextN(t, v));
}
template <std::size_t N>
requires(N >= 16) char* ipToText(char (&dst)[N], std::uint32_t address) { return vxdetail::ipToTextN(dst, address); }

template <std::size_t N>
requires(N >= 2) char* hexDigitLower(char (&dst)[N], unsigned v) {
  dst[0] = hexCharLower(v);
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 2) char* hexDigitUpper(char (&dst)[N], unsigned v) {
  dst[0] = hexCharUpper(v);
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitLower(char16_t (&dst)[N], unsigned v) {
  dst[0] = static_cast<unsigned char>(hexCharLower(v));
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitUpper(char16_t (&dst)[N], unsigned v) {
  dst[0] = static_cast<unsigned char>(hexCharUpper(v));
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char* hexPairLower(char (&dst)[N], std::uint8_t b) {
  dst[0] = hexCharLower(b >> 4);
  dst[1] = hexCharLower(b & 15u);
  dst[2] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char* hexPairUpper(char (&dst)[N], std::uint8_t b) {
  dst[0] = hexCharUpper(b >> 4);
  dst[1] = hexCharUpper(b & 15u);
  dst[2] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char16_t* whexPairLower(char16_t (&dst)[N], std::uint8_t b) {
  dst[0] = static_cast<unsigned char>(hexCharLower(b >> 4));
  dst[1] = static_cast<unsigned char>(hexCharLower(b & 15u));
  dst[2] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char16_t* whexPairUpper(char16_t (&dst)[N], std::uint8_t b) {
  dst[0] = static_cast<unsigned char>(hexCharUpper(b >> 4));
  dst[1] = static_cast<unsigned char>(hexCharUpper(b & 15u));
  dst[2] = 0;
  return dst;
}

template <std::size_t N>
requires(N >= 1024) int format1024(char (&buf)[N], const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = formatBounded(buf, 1024, format, ap);
  va_end(ap);
  return r;
}
template <std::size_t N>
requires(N >= 64) int format64(char (&buf)[N], const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = formatBounded(buf, 64, format, ap);
  va_end(ap);
  return r;
}
template <std::size_t N>
requires(N >= 10) int format10(char (&buf)[N], const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = formatBounded(buf, 10, format, ap);
  va_end(ap);
  return r;
}
template <std::size_t N>
requires(N >= 260) int wformatPath260(char16_t (&buf)[N], const char16_t* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = vwformatPath260(buf, format, ap);
  va_end(ap);
  return r;
}
