#include "common/textFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/cLocale.h"
#include "common/textCopy.h"
#include "common/textUnits.h"

namespace {

using textunits::lengthUpTo;
using textunits::signExtend;

// ---- wide formatting -------------------------------------------------------------------------

class WideOut {
 public:
  WideOut(char16_t* buf, std::size_t capacity) : buf_(buf), capacity_(capacity) {}
  void put(char16_t c) {
    if (buf_ != nullptr && total_ + 1 < capacity_) buf_[total_] = c;
    ++total_;
  }
  void pad(char16_t c, long n) {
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

int vwformat(char16_t* buf, std::size_t capacity, const char16_t* format, std::va_list args) {
  WideOut out(buf, capacity);
  if (format == nullptr) format = u"";
  for (const char16_t* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.put(*p);
      continue;
    }
    const char16_t* start = p;
    ++p;
    bool left = false, plus = false, space = false, zero = false, alt = false;
    for (;; ++p) {
      if (*p == u'-') left = true;
      else if (*p == u'+') plus = true;
      else if (*p == u' ') space = true;
      else if (*p == u'0') zero = true;
      else if (*p == u'#') alt = true;
      else break;
    }
    long width = -1, precision = -1;
    if (*p == u'*') {
      int w = va_arg(args, int);
      if (w < 0) {
        left = true;
        w = -w;
      }
      width = w;
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*p - u'0');
        if (width > 100000) width = 100000;
        ++p;
      }
    }
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        int pr = va_arg(args, int);
        precision = pr < 0 ? -1 : pr;
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          precision = precision * 10 + (*p - u'0');
          if (precision > 100000) precision = 100000;
          ++p;
        }
      }
    }
    Len len = Len::None;
    if (*p == u'h') {
      ++p;
      len = Len::h;
      if (*p == u'h') {
        ++p;
        len = Len::hh;
      }
    } else if (*p == u'l') {
      ++p;
      len = Len::l;
      if (*p == u'l') {
        ++p;
        len = Len::ll;
      }
    } else if (*p == u'z') {
      ++p;
      len = Len::z;
    } else if (*p == u'j') {
      ++p;
      len = Len::j;
    } else if (*p == u't') {
      ++p;
      len = Len::t;
    } else if (*p == u'L') {
      ++p;
      len = Len::L;
    }
    char16_t conv = *p;
    if (conv == 0) {  // a format that ends inside a conversion is written as it stands
      for (const char16_t* q = start; q < p; ++q) out.put(*q);
      break;
    }
    switch (conv) {
      case u'%': out.put(u'%'); break;
      case u's': {
        if (len == Len::h || len == Len::hh) {
          const char* s = va_arg(args, const char*);
          if (s == nullptr) s = "(null)";
          std::size_t n = precision >= 0 ? lengthUpTo(s, static_cast<std::size_t>(precision)) : std::strlen(s);
          if (!left) out.pad(u' ', width - static_cast<long>(n));
          for (std::size_t i = 0; i < n; ++i) out.put(signExtend(s[i]));
          if (left) out.pad(u' ', width - static_cast<long>(n));
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          if (s == nullptr) s = u"(null)";
          std::size_t n = precision >= 0 ? lengthUpTo(s, static_cast<std::size_t>(precision)) : wlen(s);
          if (!left) out.pad(u' ', width - static_cast<long>(n));
          for (std::size_t i = 0; i < n; ++i) out.put(s[i]);
          if (left) out.pad(u' ', width - static_cast<long>(n));
        }
        break;
      }
      case u'c': {
        int c = va_arg(args, int);
        char16_t unit = (len == Len::h || len == Len::hh) ? signExtend(static_cast<char>(c)) : static_cast<char16_t>(c);
        if (!left) out.pad(u' ', width - 1);
        out.put(unit);
        if (left) out.pad(u' ', width - 1);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'p':
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        // Numbers: the C library's conversion of the same directive, in the "C" locale, widened.
        char narrowFormat[32];
        std::size_t k = 0;
        narrowFormat[k++] = '%';
        if (left) narrowFormat[k++] = '-';
        if (plus) narrowFormat[k++] = '+';
        if (space) narrowFormat[k++] = ' ';
        if (zero) narrowFormat[k++] = '0';
        if (alt) narrowFormat[k++] = '#';
        narrowFormat[k++] = '*';
        narrowFormat[k++] = '.';
        narrowFormat[k++] = '*';
        bool isFloat = conv == u'f' || conv == u'F' || conv == u'e' || conv == u'E' || conv == u'g' || conv == u'G' ||
                       conv == u'a' || conv == u'A';
        if (isFloat && len == Len::L) narrowFormat[k++] = 'L';
        else if (!isFloat && conv != u'p') narrowFormat[k++] = 'j';
        narrowFormat[k++] = static_cast<char>(conv);
        narrowFormat[k] = 0;
        int w = width < 0 ? 0 : static_cast<int>(width);
        int pr = static_cast<int>(precision);
        char small[128];
        int n = -1;
        CLocaleScope cloc;
        std::string big;
        auto emit = [&](auto value) {
          n = std::snprintf(small, sizeof small, narrowFormat, w, pr, value);
          if (n >= static_cast<int>(sizeof small)) {
            big.resize(static_cast<std::size_t>(n) + 1);
            std::snprintf(big.data(), big.size(), narrowFormat, w, pr, value);
          }
        };
        bool isSigned = conv == u'd' || conv == u'i';
        if (conv == u'p') {
          emit(va_arg(args, void*));
        } else if (isFloat) {
          if (len == Len::L) emit(va_arg(args, long double));
          else emit(va_arg(args, double));
        } else if (isSigned) {
          std::intmax_t v;
          switch (len) {
            case Len::hh: v = static_cast<signed char>(va_arg(args, int)); break;
            case Len::h: v = static_cast<short>(va_arg(args, int)); break;
            case Len::l: v = va_arg(args, long); break;
            case Len::ll: v = va_arg(args, long long); break;
            case Len::z:
            case Len::t: v = va_arg(args, std::ptrdiff_t); break;
            case Len::j: v = va_arg(args, std::intmax_t); break;
            default: v = va_arg(args, int); break;
          }
          emit(v);
        } else {
          std::uintmax_t v;
          switch (len) {
            case Len::hh: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            case Len::h: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case Len::l: v = va_arg(args, unsigned long); break;
            case Len::ll: v = va_arg(args, unsigned long long); break;
            case Len::z:
            case Len::t: v = va_arg(args, std::size_t); break;
            case Len::j: v = va_arg(args, std::uintmax_t); break;
            default: v = va_arg(args, unsigned); break;
          }
          emit(v);
        }
        if (n > 0) {
          const char* text = big.empty() ? small : big.c_str();
          for (int i = 0; i < n; ++i) out.put(static_cast<unsigned char>(text[i]));
        }
        break;
      }
      default:  // unknown conversion: written as it stands
        for (const char16_t* q = start; q <= p; ++q) out.put(*q);
        break;
    }
  }
  out.finish();
  return static_cast<int>(out.total());
}

}  // namespace

// ---- formatting --------------------------------------------------------------------------------

int formatBounded(char* buf, std::size_t capacity, const char* format, std::va_list args) {
  if (buf == nullptr || capacity == 0 || format == nullptr) return -1;
  CLocaleScope cloc;
  int n = std::vsnprintf(buf, capacity, format, args);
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
  return n > 259 ? -1 : n;
}
