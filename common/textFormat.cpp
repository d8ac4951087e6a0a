/*
 * Formats printf-style text into buffers of a given capacity, in narrow and wide form. The narrow
 * functions pass the format to the C library inside a CLocaleScope and differ in how they treat
 * text that does not fit. The wide ones run vwformat, which copies plain units to a WideOut and,
 * at a '%', fills a Directive and writes the converted argument; strings and characters are
 * written directly, while numbers go through snprintf and are widened. The steps share one
 * argument list through a pointer, so width, precision and value must be taken in that order.
 */
#include "common/textFormat.h"

#include "common/cLocale.h"
#include "common/textCopy.h"
#include "common/textUnits.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using textunits::lengthUpTo;
using textunits::signExtend;

// ---- wide formatting -------------------------------------------------------------------------

class WideOut {
 public:
  WideOut(char16_t* buf, std::size_t capacity) : buf_(buf), capacity_(capacity) {}
  void put(char16_t c) {
    // Storing stops one unit early to leave room for the NUL, but the count goes on, so total() is
    // the length of the whole text. With capacity 4, "abcdef" stores "abc" and counts 6.
    if (buf_ != nullptr && total_ + 1 < capacity_) buf_[total_] = c;
    ++total_;
  }
  void pad(char16_t c, long n) {
    // A zero or negative n writes nothing, so callers pass width minus length without a test, even
    // when the width is -1 for none.
    for (; n > 0; --n) put(c);
  }
  void finish() {
    if (buf_ == nullptr || capacity_ == 0) return;
    buf_[total_ < capacity_ ? total_ : capacity_ - 1] = 0;
  }
  std::size_t total() const { return total_; }

 private:
  char16_t* buf_;
  std::size_t capacity_;
  std::size_t total_ = 0;
};

enum class Len { None, hh, h, l, ll, z, j, t, L };

// One conversion as the format writes it: flags, width and precision (-1: none), length modifier and the
// conversion letter (0 when the format ends inside the conversion).
struct Directive {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  long width = -1, precision = -1;
  Len len = Len::None;
  char16_t conv = 0;
};

// The arguments are read through a pointer to the list, so that each step may take its own and the loop
// goes on after it.
using Args = std::va_list*;

const char16_t* readFlags(const char16_t* p, Directive& d) {
  // Flags may come in any order and may repeat. A leading '0' is taken here, so "%08d" sets zero
  // and leaves 8 as the width.
  for (;; ++p) {
    if (*p == u'-') d.left = true;
    else if (*p == u'+') d.plus = true;
    else if (*p == u' ') d.space = true;
    else if (*p == u'0') d.zero = true;
    else if (*p == u'#') d.alt = true;
    else return p;
  }
}

// Width and precision: digits (held at 100000) or '*', which takes an int; a negative width sets '-', a
// negative precision counts as none.
const char16_t* readWidthAndPrecision(const char16_t* p, Directive& d, Args args) {
  if (*p == u'*') {
    int w = va_arg(*args, int);
    if (w < 0) {
      d.left = true;
      w = -w;
    }
    d.width = w;
    ++p;
  } else {
    while (*p >= u'0' && *p <= u'9') {
      d.width = (d.width < 0 ? 0 : d.width) * 10 + (*p - u'0');
      // Holding the value after each digit keeps the next multiplication small, however many
      // digits the format has.
      if (d.width > 100000) d.width = 100000;
      ++p;
    }
  }
  if (*p != u'.') return p;
  ++p;
  // A point without digits means precision 0, not none: "%.s" writes no text.
  d.precision = 0;
  if (*p == u'*') {
    int pr = va_arg(*args, int);
    d.precision = pr < 0 ? -1 : pr;
    return p + 1;
  }
  while (*p >= u'0' && *p <= u'9') {
    d.precision = d.precision * 10 + (*p - u'0');
    if (d.precision > 100000) d.precision = 100000;
    ++p;
  }
  return p;
}

const char16_t* readLength(const char16_t* p, Len& len) {
  switch (*p) {
    // Looking at p[1] stays inside the string, because p[0] is not the NUL and p[1] is the NUL at
    // worst.
    case u'h': len = p[1] == u'h' ? Len::hh : Len::h; return p + (len == Len::hh ? 2 : 1);
    case u'l': len = p[1] == u'l' ? Len::ll : Len::l; return p + (len == Len::ll ? 2 : 1);
    case u'z': len = Len::z; return p + 1;
    case u'j': len = Len::j; return p + 1;
    case u't': len = Len::t; return p + 1;
    case u'L': len = Len::L; return p + 1;
    default: return p;
  }
}

// Reads the conversion that starts after a '%'; returns where its letter stands.
const char16_t* readDirective(const char16_t* p, Directive& d, Args args) {
  p = readFlags(p, d);
  p = readWidthAndPrecision(p, d, args);
  p = readLength(p, d.len);
  // At the end of the format this stores 0 and p stays on the NUL, which vwformat must notice
  // before it steps on.
  d.conv = *p;
  return p;
}

bool narrowArgument(Len len) { return len == Len::h || len == Len::hh; }

std::size_t textLength(const char* s) { return std::strlen(s); }
std::size_t textLength(const char16_t* s) { return wlen(s); }
char16_t widened(char c) { return signExtend(c); }
char16_t widened(char16_t c) { return c; }

template <class C>
void putPadded(WideOut& out, const Directive& d, const C* s) {
  // The precision limits the text before the padding is worked out: "%5.2s" with "abc" gives three
  // blanks and "ab".
  std::size_t n = d.precision >= 0 ? lengthUpTo(s, static_cast<std::size_t>(d.precision)) : textLength(s);
  if (!d.left) out.pad(u' ', d.width - static_cast<long>(n));
  for (std::size_t i = 0; i < n; ++i) out.put(widened(s[i]));
  if (d.left) out.pad(u' ', d.width - static_cast<long>(n));
}

void putString(WideOut& out, const Directive& d, Args args) {
  if (narrowArgument(d.len)) {
    const char* s = va_arg(*args, const char*);
    // The substitute text obeys width and precision like any other, so "%.3s" with a null pointer
    // gives "(nu".
    putPadded(out, d, s != nullptr ? s : "(null)");
  } else {
    const char16_t* s = va_arg(*args, const char16_t*);
    putPadded(out, d, s != nullptr ? s : u"(null)");
  }
}

void putChar(WideOut& out, const Directive& d, Args args) {
  // Characters are promoted to int when passed through "...", so int is the type to read here.
  int c = va_arg(*args, int);
  char16_t unit = narrowArgument(d.len) ? signExtend(static_cast<char>(c)) : static_cast<char16_t>(c);
  if (!d.left) out.pad(u' ', d.width - 1);
  out.put(unit);
  if (d.left) out.pad(u' ', d.width - 1);
}

bool isFloatConversion(char16_t conv) {
  return conv == u'f' || conv == u'F' || conv == u'e' || conv == u'E' || conv == u'g' || conv == u'G' || conv == u'a' ||
         conv == u'A';
}

bool isNumberConversion(char16_t conv) {
  return conv == u'd' || conv == u'i' || conv == u'u' || conv == u'x' || conv == u'X' || conv == u'o' || conv == u'p' ||
         isFloatConversion(conv);
}

// The C library's directive for a number: the same flags, width and precision as arguments ("*.*"), and the
// widest argument of its kind (intmax_t, uintmax_t, double or long double, void*).
void narrowDirective(const Directive& d, char (&f)[32]) {
  // At most 12 bytes are used: '%', five flags, "*.*", a length letter, the conversion letter and
  // the NUL.
  std::size_t k = 0;
  f[k++] = '%';
  if (d.left) f[k++] = '-';
  if (d.plus) f[k++] = '+';
  if (d.space) f[k++] = ' ';
  if (d.zero) f[k++] = '0';
  if (d.alt) f[k++] = '#';
  f[k++] = '*';
  f[k++] = '.';
  f[k++] = '*';
  bool isFloat = isFloatConversion(d.conv);
  if (isFloat && d.len == Len::L) f[k++] = 'L';
  else if (!isFloat && d.conv != u'p') f[k++] = 'j';
  f[k++] = static_cast<char>(d.conv);
  f[k] = 0;
}

std::intmax_t signedArgument(Len len, Args args) {
  switch (len) {
    // Arguments shorter than int arrive promoted, and the cast cuts them back: "%hhd" with 300
    // prints 44.
    case Len::hh: return static_cast<signed char>(va_arg(*args, int));
    case Len::h: return static_cast<short>(va_arg(*args, int));
    case Len::l: return va_arg(*args, long);
    case Len::ll: return va_arg(*args, long long);
    case Len::z:
    case Len::t: return va_arg(*args, std::ptrdiff_t);
    case Len::j: return va_arg(*args, std::intmax_t);
    default: return va_arg(*args, int);
  }
}

std::uintmax_t unsignedArgument(Len len, Args args) {
  switch (len) {
    case Len::hh: return static_cast<unsigned char>(va_arg(*args, unsigned));
    case Len::h: return static_cast<unsigned short>(va_arg(*args, unsigned));
    case Len::l: return va_arg(*args, unsigned long);
    case Len::ll: return va_arg(*args, unsigned long long);
    case Len::z:
    case Len::t: return va_arg(*args, std::size_t);
    case Len::j: return va_arg(*args, std::uintmax_t);
    default: return va_arg(*args, unsigned);
  }
}

// Writes one value through the C library's conversion in the "C" locale, widened.
template <class T>
void putConverted(WideOut& out, const Directive& d, T value) {
  char narrowFormat[32];
  narrowDirective(d, narrowFormat);
  // A missing width becomes 0, because C reads a negative '*' width as a request for left
  // alignment. A missing precision may stay -1, since C takes a negative one as not given.
  int w = d.width < 0 ? 0 : static_cast<int>(d.width);
  int pr = static_cast<int>(d.precision);
  // The scope covers both snprintf calls, so the length measured first also holds for the second
  // run.
  CLocaleScope cloc;
  char small[128];
  std::string big;
  int n = std::snprintf(small, sizeof small, narrowFormat, w, pr, value);
  // snprintf returns the length without the NUL, so a result of 128 is already too long for small.
  // "%f" with 1e300 needs 308 characters and takes this path.
  if (n >= static_cast<int>(sizeof small)) {
    big.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), narrowFormat, w, pr, value);
  }
  const char* text = big.empty() ? small : big.c_str();
  // On an error n is negative and nothing is written.
  for (int i = 0; i < n; ++i) out.put(static_cast<unsigned char>(text[i]));
}

void putNumber(WideOut& out, const Directive& d, Args args) {
  if (d.conv == u'p') putConverted(out, d, va_arg(*args, void*));
  else if (isFloatConversion(d.conv) && d.len == Len::L) putConverted(out, d, va_arg(*args, long double));
  else if (isFloatConversion(d.conv)) putConverted(out, d, va_arg(*args, double));
  else if (d.conv == u'd' || d.conv == u'i') putConverted(out, d, signedArgument(d.len, args));
  else putConverted(out, d, unsignedArgument(d.len, args));
}

// Writes one conversion; false for a letter this formatter does not know.
bool putConversion(WideOut& out, const Directive& d, Args args) {
  if (d.conv == u'%') out.put(u'%');
  else if (d.conv == u's') putString(out, d, args);
  else if (d.conv == u'c') putChar(out, d, args);
  else if (isNumberConversion(d.conv)) putNumber(out, d, args);
  else return false;
  return true;
}

int vwformat(char16_t* buf, std::size_t capacity, const char16_t* format, std::va_list args) {
  WideOut out(buf, capacity);
  if (format == nullptr) format = u"";
  std::va_list ap;
  // The copy is needed for its address: where va_list is an array type, the parameter has decayed
  // to a pointer and &args would have the wrong type.
  va_copy(ap, args);
  for (const char16_t* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.put(*p);
      continue;
    }
    const char16_t* start = p;
    Directive d;
    p = readDirective(p + 1, d, &ap);
    // The break matters as much as the copying: p stands on the NUL, and the loop's ++p would step
    // past it.
    if (d.conv == 0) {  // a format that ends inside a conversion is written as it stands
      for (const char16_t* q = start; q < p; ++q) out.put(*q);
      break;
    }
    // An unknown letter takes no value, but a '*' before it has already taken its int.
    if (!putConversion(out, d, &ap))  // unknown conversion: written as it stands
      for (const char16_t* q = start; q <= p; ++q) out.put(*q);
  }
  va_end(ap);
  out.finish();
  return static_cast<int>(out.total());
}

}  // namespace

// ---- formatting --------------------------------------------------------------------------------

int formatBounded(char* buf, std::size_t capacity, const char* format, std::va_list args) {
  if (buf == nullptr || capacity == 0 || format == nullptr) return -1;
  CLocaleScope cloc;
  int n = std::vsnprintf(buf, capacity, format, args);
  // The length excludes the NUL, so n equal to capacity is a failure too: 10 bytes hold nine
  // characters. Clearing the buffer keeps a cut text from being used.
  if (n < 0 || static_cast<std::size_t>(n) >= capacity) {
    buf[0] = 0;
    return -1;
  }
  return n;
}

int formatBoundedf(char* buf, std::size_t capacity, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = formatBounded(buf, capacity, format, ap);
  va_end(ap);
  return r;
}

int vformatBounded(char* buf, std::size_t capacity, const char* format, std::va_list args) {
  if (format == nullptr) {
    if (buf != nullptr && capacity > 0) buf[0] = 0;
    return -1;
  }
  CLocaleScope cloc;
  // A null buffer or a capacity of 0 turns the call into a pure measurement; C accepts a null
  // buffer only together with size 0, hence the paired tests.
  return std::vsnprintf(capacity == 0 ? nullptr : buf, buf == nullptr ? 0 : capacity, format, args);
}

int formatTruncf(char* buf, std::size_t capacity, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = vformatBounded(buf, capacity, format, ap);
  va_end(ap);
  return r;
}

int wformatBounded(char16_t* buf, std::size_t capacity, const char16_t* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = vwformat(buf, capacity, format, ap);
  va_end(ap);
  return r;
}

int vwformatPath260(char16_t* buf, const char16_t* format, std::va_list args) {
  int n = vwformat(buf, 260, format, args);
  // 260 units hold 259 and the NUL. The cut text stays in the buffer even when -1 is returned.
  return n > 259 ? -1 : n;
}
