// Bounded copies, appends and lengths of narrow (char) and wide (UTF-16, char16_t) text.
//
// A capacity counts the terminating NUL: a buffer of capacity N holds at most N - 1 characters.
// Every function that writes into a buffer of known capacity leaves it NUL-terminated within that
// capacity; copies return false when they cut. Fixed-size forms take the array itself, so a buffer
// shorter than the form needs does not compile. Nothing here reports, throws or allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Length of a NUL-terminated wide text (unbounded; null gives 0).
std::size_t wlen(const char16_t* s);
