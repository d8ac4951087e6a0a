// printf-style formatting into bounded buffers, narrow and wide, in the "C" conventions.
#pragma once

#include <cstdarg>
#include <cstddef>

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
int wformatBounded(char16_t* buf, std::size_t capacity, const char16_t* format, ...);
// Into 260 units: -1 when the text was cut, else its number of units.
int vwformatPath260(char16_t* buf, const char16_t* format, std::va_list args);
template <std::size_t N>
requires(N >= 260) int wformatPath260(char16_t (&buf)[N], const char16_t* format, ...);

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
