/*
 * Copies, parses, formats and converts zero-terminated text, both narrow and in char16_t units.
 * The shared work sits in templates in the unnamed namespace; the public functions choose the
 * character type, the unit conversion and the limits. Narrow bytes are sign-extended on their way
 * to wide text, so lookups and comparisons across the two widths must widen the same way. Number
 * conversions done by the C library run under one "C" locale object, made on first use. Wide
 * formatting reads its directives itself and hands each number to snprintf, then widens the
 * result.
 */
#include "common/textConv.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- the "C" conventions, whatever locale the process runs in ---------------------------------

locale_t cLocale() {
  // Created once on first call and kept for the life of the process. newlocale returns null on
  // failure, so callers test the result and fall back to the locale in force.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Runs the C library's formatting of this thread in the "C" locale for its lifetime, so that a
// decimal point stays "." whatever locale the program or a library has set.
class CLocaleScope {
 public:
  // uselocale changes the calling thread alone and returns what was in force before. A null
  // previous_ means nothing was switched, and the destructor then restores nothing.
  CLocaleScope() : previous_(cLocale() != static_cast<locale_t>(nullptr) ? uselocale(cLocale()) : nullptr) {}
  ~CLocaleScope() {
    if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
  }
  // A copy would restore the old locale a second time, possibly in the middle of another scope.
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// Widens through signed char, so the result is the same whether plain char is signed or not: 'A'
// gives 0x0041, byte 0xE9 gives 0xFFE9. lowByte gets the original byte back from either.
inline char16_t signExtend(char c) {
  return static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
}
inline char lowByte(char16_t u) { return static_cast<char>(static_cast<unsigned char>(u & 0xFF)); }

template <class C>
inline bool isBlank(C c) {
  return c == C(' ') || c == C('\t');
}

template <class C>
inline int decimalDigit(C c) {
  return (c >= C('0') && c <= C('9')) ? static_cast<int>(c - C('0')) : -1;
}

// Returns 0 to 15, or -1 for anything else, including the terminator; parsing loops rely on that
// to stop at the end of the text.
template <class C>
inline int hexDigit(C c) {
  if (c >= C('0') && c <= C('9')) return static_cast<int>(c - C('0'));
  if (c >= C('a') && c <= C('f')) return static_cast<int>(c - C('a')) + 10;
  if (c >= C('A') && c <= C('F')) return static_cast<int>(c - C('A')) + 10;
  return -1;
}

// The bounded copy every copy function shares. A null source empties the destination (false),
// unless `keepOnNullSource`, which leaves it untouched.
template <class D, class S, class Conv>
bool copyImpl(D* dst, std::size_t capacity, const S* src, Conv conv, bool keepOnNullSource = false) {
  if (dst == nullptr || capacity == 0) return false;
  if (src == nullptr) {
    if (!keepOnNullSource) dst[0] = 0;
    return false;
  }
  std::size_t i = 0;
  // The bound i + 1 < capacity keeps one unit free for the terminator. With capacity 4, "abcdef"
  // is stored as "abc".
  for (; i + 1 < capacity && src[i] != 0; ++i) dst[i] = conv(src[i]);
  dst[i] = 0;
  // True when the source ended where copying stopped, so false means the text was cut. An exact
  // fit, "abc" into 4 units, still counts as whole.
  return src[i] == 0;
}

// A result equal to bound means no terminator was found within it; the append functions use this
// to recognise a destination that is not terminated.
template <class C>
std::size_t lengthUpTo(const C* s, std::size_t bound) {
  std::size_t n = 0;
  while (n < bound && s[n] != 0) ++n;
  return n;
}

template <class D, class S, class Conv>
void appendImpl(D* dst, std::size_t capacity, const S* src, Conv conv) {
  if (dst == nullptr || src == nullptr || capacity == 0) return;
  std::size_t pos = lengthUpTo(dst, capacity);
  // No terminator within the capacity: the last unit is sacrificed to make one, and nothing is
  // appended.
  if (pos == capacity) {
    dst[capacity - 1] = 0;
    return;
  }
  // Text that does not fit is cut without notice. With capacity 6, "abc" plus "defg" becomes
  // "abcde".
  for (; pos + 1 < capacity && *src != 0; ++src, ++pos) dst[pos] = conv(*src);
  dst[pos] = 0;
}

template <class C>
void appendOne(C* dst, std::size_t capacity, C c) {
  if (dst == nullptr) return;
  std::size_t len = lengthUpTo(dst, capacity);
  // Needs room for the character and a new terminator. A full or unterminated destination, and a
  // capacity of 0, fail this test and are left as they were.
  if (len + 2 <= capacity) {
    dst[len] = c;
    dst[len + 1] = 0;
  }
}

// ---- number parsing ----------------------------------------------------------------------------

enum class Digits { Signed32, Unsigned32, Hex32, Hex8 };

// One parser for every number form; see the result protocol in the header.
template <class C>
int parseNumber(const C* s, Digits kind, bool minusAllowed, std::uint32_t* out, const C** end) {
  // Returns 0 for no number, 1 when other text follows the number and 2 when the text ends after
  // it. Both out and end are written on success alone, so callers may pass variables that hold a
  // default.
  if (s == nullptr) return 0;
  const C* p = s;
  while (isBlank(*p)) ++p;
  bool negative = false;
  if (*p == C('+')) {
    ++p;
  } else if (*p == C('-')) {
    // Refused outright rather than read as a wrapped value, for the unsigned and byte forms.
    // Blanks are allowed between sign and digits, so "- 5" reads as -5 where a minus is accepted.
    if (!minusAllowed) return 0;
    negative = true;
    ++p;
  }
  while (isBlank(*p)) ++p;

  std::uint32_t v = 0;
  bool any = false;
  for (;; ++p) {
    if (kind == Digits::Signed32 || kind == Digits::Unsigned32) {
      int d = decimalDigit(*p);
      if (d < 0) break;
      std::uint32_t limit = kind == Digits::Signed32 ? 2147483647u : 4294967295u;
      // Tests before multiplying, so v cannot wrap. For Signed32 with v = 214748364, digit 7
      // passes (2147483640 against 2147483640) and digit 8 fails (2147483640 against 2147483639).
      // The limit applies to the digits before the sign is used, so the lowest signed result is
      // -2147483647.
      if (v > limit / 10 || 10ull * v > static_cast<std::uint64_t>(limit) - static_cast<std::uint32_t>(d)) return 0;
      v = v * 10 + static_cast<std::uint32_t>(d);
    } else {
      // No prefix is understood: in "0x1F" the number is 0 and reading stops at the x.
      int d = hexDigit(*p);
      if (d < 0) break;
      // Hex has no overflow failure. High digits shift out, so the last eight digits count, or the
      // last two for Hex8, where "1FF" gives 0xFF.
      v = v * 16 + static_cast<std::uint32_t>(d);
      if (kind == Digits::Hex8) v &= 0xFFu;
    }
    any = true;
  }
  // A lone sign, blanks or empty text is a failure, not zero.
  if (!any) return 0;
  // Negates modulo 2^32, which is well defined for unsigned values; parseSignedT casts the pattern
  // back, so 5 becomes 0xFFFFFFFB and then -5.
  if (negative) v = 0u - v;
  if (kind == Digits::Hex8) v &= 0xFFu;

  // Remembered before the trailing blanks are skipped: with other text behind it, the caller
  // resumes right after the last digit, while a complete parse reports the terminator.
  const C* numberEnd = p;
  while (isBlank(*p)) ++p;
  if (*p != 0) {
    // A caller that gives no end pointer cannot learn about leftover text, so for it the leftover
    // makes the whole parse fail.
    if (end == nullptr) return 0;
    *out = v;
    *end = numberEnd;
    return 1;
  }
  *out = v;
  if (end != nullptr) *end = p;
  return 2;
}

template <class C>
int parseSignedT(const C* s, std::int32_t* value, const C** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Signed32, true, &v, end);
  if (r != 0 && value != nullptr) *value = static_cast<std::int32_t>(v);
  return r;
}

// Parses four decimal parts and packs the first into the lowest byte. The address is written after
// all four have passed, so a failure leaves the caller's value alone.
template <class C>
bool parseIPv4T(const C* s, std::uint32_t* address, const C** end) {
  if (s == nullptr) return false;
  std::uint32_t bytes[4];
  const C* p = s;
  for (int k = 0; k < 3; ++k) {
    std::int32_t v = 0;
    const C* e = nullptr;
    // Result 1 is required because a dot must still follow; 2 would mean the text ended too early.
    if (parseSignedT(p, &v, &e) != 1) return false;
    // The unsigned cast rejects negative parts in the same test, since -1 becomes 4294967295.
    if (static_cast<std::uint32_t>(v) > 255) return false;
    // The end pointer stands directly behind the digits, so a blank before the dot fails here,
    // while one after the dot is skipped by the next parse.
    if (*e != C('.')) return false;
    bytes[k] = static_cast<std::uint32_t>(v);
    p = e + 1;
  }
  std::int32_t v = 0;
  const C* e = nullptr;
  int r = parseSignedT(p, &v, end != nullptr ? &e : nullptr);
  if (end != nullptr ? (r != 1 && r != 2) : r != 2) return false;
  if (static_cast<std::uint32_t>(v) > 255) return false;
  bytes[3] = static_cast<std::uint32_t>(v);
  if (end != nullptr) *end = e;
  if (address != nullptr) *address = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  return true;
}

// ---- decimal text ----------------------------------------------------------------------------

template <class C>
C* unsignedDigits(C* dst, std::uint64_t v) {
  std::size_t n = 0;
  // The body runs at least once so that 0 gives "0" and n - 1 below cannot wrap.
  do {
    dst[n++] = static_cast<C>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) {
    C t = dst[i];
    dst[i] = dst[j];
    dst[j] = t;
  }
  dst[n] = 0;
  return dst;
}

template <class C>
C* signedDigits(C* dst, std::int32_t v) {
  if (v < 0) {
    dst[0] = C('-');
    // Widened before negating because 2147483648 does not fit in 32 signed bits. The longest
    // result, "-2147483648", takes 12 units with its terminator.
    unsignedDigits(dst + 1, static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)));
    return dst;
  }
  return unsignedDigits(dst, static_cast<std::uint64_t>(v));
}

// ---- wide formatting -------------------------------------------------------------------------

class WideOut {
 public:
  WideOut(char16_t* buf, std::size_t capacity) : buf_(buf), capacity_(capacity) {}
  void put(char16_t c) {
    if (buf_ != nullptr && total_ + 1 < capacity_) buf_[total_] = c;
    ++total_;
  }
  // A zero or negative count writes nothing, so callers pass width minus length without checking
  // which is larger.
  void pad(char16_t c, long n) {
    for (; n > 0; --n) put(c);
  }
  // Must be called once output is complete, since put does not terminate the text.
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

// Expands a printf-style format into char16_t units and returns the full length, even if the
// buffer took less. Arguments are read from the list strictly in directive order: starred width,
// starred precision, then the value.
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
    // -1 stands for "not given". It differs from a precision of 0, which a bare dot sets.
    long width = -1, precision = -1;
    if (*p == u'*') {
      int w = va_arg(args, int);
      if (w < 0) {
        // A negative starred width means left alignment with the positive width, as in printf.
        left = true;
        w = -w;
      }
      width = w;
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*p - u'0');
        // Capped at each digit, so a long run of digits cannot overflow the counter.
        if (width > 100000) width = 100000;
        ++p;
      }
    }
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        int pr = va_arg(args, int);
        // A negative starred precision counts as none given.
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
        // The h forms take narrow text; with every other length, l included, the argument is
        // char16_t text.
        if (len == Len::h || len == Len::hh) {
          const char* s = va_arg(args, const char*);
          if (s == nullptr) s = "(null)";
          // With a precision the scan stops at that many units, so the argument need not be
          // terminated within them.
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
        // Rebuilds the directive with width and precision passed as arguments and integers widened
        // to the j length: "%-5hu" becomes "%-*.*ju". At most 12 characters are used, counting
        // five flags and the terminator.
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
        // Neutral values for what was not given: width 0 pads nothing, and snprintf treats a
        // negative precision as absent.
        int w = width < 0 ? 0 : static_cast<int>(width);
        int pr = static_cast<int>(precision);
        char small[128];
        int n = -1;
        CLocaleScope cloc;
        std::string big;
        // Generic because the type passed on must match the directive exactly. snprintf reports
        // the length it needed, so a result of 128 characters or more is formatted again into a
        // string of the right size.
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
            // Short types arrive promoted to int and are cut back here before widening, so "%hhd"
            // with 300 prints 44.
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
        // n is 0 for a value that prints nothing, such as 0 with "%.0d", and negative when
        // snprintf failed; in both cases no output is added.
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

// The position in this list is the index handed out by countryCodeIndex, so inserting or
// reordering entries changes the meaning of stored indexes. The entries must number exactly
// countryCodeCount, since missing ones would be null pointers that the search reads.
const char* const countryCodes[countryCodeCount] = {
    "AE", "AF", "AI", "AL", "AM", "AN", "AR", "AS", "AT", "AU", "AW", "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH",
    "BL", "BM", "BN", "BO", "BR", "BS", "BT", "BY", "BZ", "CA", "CF", "CH", "CI", "CL", "CN", "CO", "CR", "CU", "CX",
    "CY", "CZ", "DE", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "ES", "ET", "FI", "FM", "FR", "GB", "GD", "GE", "GF",
    "GH", "GL", "GP", "GR", "GT", "GU", "HK", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IR", "IS", "IT", "JM", "JO",
    "JP", "KE", "KH", "KN", "KP", "KR", "KW", "KY", "KZ", "LB", "LC", "LI", "LK", "LS", "LT", "LU", "LV", "MA", "MC",
    "MD", "ME", "MF", "MH", "MK", "MN", "MO", "MP", "MQ", "MR", "MT", "MU", "MV", "MW", "MX", "MY", "NG", "NI", "NL",
    "NO", "NP", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM", "PR", "PT", "PW", "PY", "QA", "RE", "RO",
    "RS", "RU", "RW", "SA", "SE", "SG", "SI", "SK", "SN", "SR", "SV", "TC", "TD", "TG", "TH", "TN", "TR", "TT", "TW",
    "UA", "UG", "US", "UY", "UZ", "VC", "VE", "VI", "VN", "VU", "WF", "WS", "YT", "ZA"};

// Compares the first two characters, with case, and ignores what follows: "USA" finds the entry
// for "US", "us" gives -1.
template <class C>
std::int32_t countryIndexT(const C* text) {
  if (text == nullptr || text[0] == 0 || text[1] == 0) return -1;
  for (int i = 0; i < countryCodeCount; ++i)
    if (text[0] == C(countryCodes[i][0]) && text[1] == C(countryCodes[i][1])) return i;
  return -1;
}

// Folds a to z alone and asks no locale, so accented letters compare by exact value.
template <class C>
inline C foldLatin(C c) {
  return c >= C('a') && c <= C('z') ? C(c - C('a') + C('A')) : c;
}

template <class C>
bool equalNoCaseT(const C* a, const C* b) {
  if (a == nullptr || b == nullptr) return false;
  // If one text ends first, its terminator differs from the other's character, so neither is read
  // past its end.
  for (;; ++a, ++b) {
    C x = foldLatin(*a);
    if (x != foldLatin(*b)) return false;
    if (x == 0) return true;
  }
}

template <class C>
bool startsWithNoCaseT(const C* text, const C* prefix) {
  if (text == nullptr || prefix == nullptr) return false;
  // A text shorter than the prefix fails at its own terminator; an empty prefix matches any text
  // that is not null.
  for (; *prefix != 0; ++text, ++prefix)
    if (foldLatin(*text) != foldLatin(*prefix)) return false;
  return true;
}

}  // namespace

// ---- bounded copy ------------------------------------------------------------------------------

bool wcopyBounded(char16_t* dst, std::size_t capacity, const char16_t* src) {
  return copyImpl(dst, capacity, src, [](char16_t c) { return c; });
}

bool copyBounded(char* dst, std::size_t capacity, const char* src) {
  return copyImpl(dst, capacity, src, [](char c) { return c; });
}

bool copyNarrowToWideN(char16_t* dst, std::size_t capacity, const char* src) {
  // A null source leaves the destination as it was, unlike in the other copies, which empty it.
  return copyImpl(dst, capacity, src, signExtend, true);
}

bool wideToNarrowN(char* dst, std::size_t capacity, const char16_t* src) {
  // Keeps the low byte of each unit, so 0x0141 becomes 'A'; no substitute character is used.
  return copyImpl(dst, capacity, src, lowByte);
}

bool copyOptionIdPrefix(char* dst) {
  if (dst == nullptr) return false;
  // dst must have room for 256 characters, although the text itself is short.
  return copyBounded(dst, 256, "<option id=\"");
}

// ---- bounded append ----------------------------------------------------------------------------

void appendWide(char16_t* dst, std::size_t capacity, const char16_t* src) {
  appendImpl(dst, capacity, src, [](char16_t c) { return c; });
}
void appendNarrow(char* dst, std::size_t capacity, const char* src) {
  appendImpl(dst, capacity, src, [](char c) { return c; });
}
void appendNarrowToWide(char16_t* dst, std::size_t capacity, const char* src) {
  appendImpl(dst, capacity, src, signExtend);
}

// Joins the two parts as they are: no separator is added, so folder must already end with one if
// it is needed. dst must hold 260 units, and a longer path is cut.
void makePath260(char16_t* dst, const std::u16string& folder, const char* name) {
  wcopyBounded(dst, 260, folder.c_str());
  appendNarrowToWide(dst, 260, name);
}

void appendChar(char* dst, std::size_t capacity, char c) { appendOne(dst, capacity, c); }
void wappendChar(char16_t* dst, std::size_t capacity, char16_t c) { appendOne(dst, capacity, c); }
void appendCharToWide(char16_t* dst, std::size_t capacity, char c) { appendOne(dst, capacity, signExtend(c)); }

// ---- bounded length ----------------------------------------------------------------------------

std::uint32_t lenBounded(const char* s, std::size_t bound) {
  return s == nullptr ? 0 : static_cast<std::uint32_t>(lengthUpTo(s, bound));
}
std::uint32_t wlenBounded(const char16_t* s, std::size_t bound) {
  return s == nullptr ? 0 : static_cast<std::uint32_t>(lengthUpTo(s, bound));
}
std::size_t wlen(const char16_t* s) {
  if (s == nullptr) return 0;
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// ---- number parsers ----------------------------------------------------------------------------

int parseDecimal(const char* s, std::int32_t* value, const char** end) { return parseSignedT(s, value, end); }
int parseIntWide(const char16_t* s, std::int32_t* value, const char16_t** end) { return parseSignedT(s, value, end); }

int parseUintWide(const char16_t* s, std::uint32_t* value, const char16_t** end) {
  std::uint32_t v = 0;
  // A minus sign is refused, and digits are accepted up to 4294967295.
  int r = parseNumber(s, Digits::Unsigned32, false, &v, end);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}
int parseByteWide(const char16_t* s, std::uint8_t* value, const char16_t** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Hex8, false, &v, end);
  if (r != 0 && value != nullptr) *value = static_cast<std::uint8_t>(v);
  return r;
}
int parseHexWide(const char16_t* s, std::uint32_t* value, const char16_t** end) {
  std::uint32_t v = 0;
  // A minus sign is accepted and wraps, so "-1" gives 0xFFFFFFFF.
  int r = parseNumber(s, Digits::Hex32, true, &v, end);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}
int parseHexNarrow(const char* s, std::uint32_t* value) {
  std::uint32_t v = 0;
  // The character type is spelled out because it cannot be deduced from a bare nullptr. With no
  // end pointer, any text after the number other than blanks makes the result 0.
  int r = parseNumber<char>(s, Digits::Hex32, true, &v, nullptr);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}

// ---- IPv4 --------------------------------------------------------------------------------------

bool parseIPv4(const char* s, std::uint32_t* address, const char** end) { return parseIPv4T(s, address, end); }
bool parseIPv4Wide(const char16_t* s, std::uint32_t* address, const char16_t** end) {
  return parseIPv4T(s, address, end);
}
bool parseIPv4b(const char* s, std::uint32_t* address) { return parseIPv4T<char>(s, address, nullptr); }

// Turns the parsed address order around: 0x0100A8C0 becomes 0xC0A80001.
std::uint32_t swapBytes32(std::uint32_t v) { return __builtin_bswap32(v); }

// ---- numbers to text ---------------------------------------------------------------------------

namespace vxdetail {
char* uintToTextN(char* dst, std::uint32_t v) { return unsignedDigits(dst, v); }
char16_t* uintToWideTextN(char16_t* dst, std::uint32_t v) { return unsignedDigits(dst, v); }
char16_t* intToWideTextN(char16_t* dst, std::int32_t v) { return signedDigits(dst, v); }
char* intToTextN(char* dst, std::int32_t v) { return signedDigits(dst, v); }
// Writes into a buffer of 10, so at most nine characters fit: -99999999 to 999999999. Anything
// longer gives an empty text rather than a cut, wrong number.
char* intToText10N(char* dst, std::int32_t v) {
  char t[12];
  signedDigits(t, v);
  if (!copyBounded(dst, 10, t)) dst[0] = 0;
  return dst;
}
char* ipToTextN(char* dst, std::uint32_t address) {
  char t[4];
  dst[0] = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) appendChar(dst, 16, '.');
    appendNarrow(dst, 16, unsignedDigits(t, (address >> (8 * i)) & 0xFFu));
  }
  return dst;
}
char* wideToUtf8TextN(char* dst, const char16_t* s) {
  dst[0] = 0;
  if (s == nullptr) return dst;
  std::size_t pos = 0;
  for (; *s != 0; ++s) {
    pos += static_cast<std::size_t>(utf8EncodeUnit(dst + pos, *s));
    // Checked after each unit. A unit adds up to three bytes, so pos is at most 1017 here and the
    // dots with their terminator end within 1021 bytes. Text that encodes to more than 1014 bytes
    // gets the dots even if this was its last unit.
    if (pos > 1014) {
      std::memcpy(dst + pos, "...", 4);
      return dst;
    }
  }
  dst[pos] = 0;
  return dst;
}
}  // namespace vxdetail

std::u16string intToWstring(std::int32_t v) {
  char16_t t[12];
  return signedDigits(t, v);
}
std::string intToString(std::int32_t v) {
  char t[12];
  return signedDigits(t, v);
}
// Six decimals, as in 1.5 to "1.500000". to_chars ignores the locale, and 400 characters cover the
// largest double, with its 309 digits before the point.
std::u16string doubleToWstring(double v) {
  char t[400];
  auto r = std::to_chars(t, t + sizeof t, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return std::u16string();
  return std::u16string(t, r.ptr);  // ASCII only: each byte is its own unit
}

// ---- hex ---------------------------------------------------------------------------------------

char hexCharLower(unsigned v) { return v > 15 ? '?' : "0123456789abcdef"[v]; }
char hexCharUpper(unsigned v) { return v > 15 ? '?' : "0123456789ABCDEF"[v]; }

namespace {
// Reports failure through the return value and then leaves value untouched; a null value turns the
// call into a plain check.
template <class C>
bool hexValueT(C c, std::uint8_t* value) {
  int d = hexDigit(c);
  if (d < 0) return false;
  if (value != nullptr) *value = static_cast<std::uint8_t>(d);
  return true;
}
template <class C>
bool hexPairT(C high, C low, std::uint8_t* value) {
  int h = hexDigit(high), l = hexDigit(low);
  if (h < 0 || l < 0) return false;
  // The first character supplies the upper four bits: '4' and 'F' give 0x4F.
  if (value != nullptr) *value = static_cast<std::uint8_t>(h << 4 | l);
  return true;
}
}  // namespace

bool hexDigitValue(char c, std::uint8_t* value) { return hexValueT(c, value); }
bool hexDigitValueWide(char16_t c, std::uint8_t* value) { return hexValueT(c, value); }
bool hexPairToByte(char high, char low, std::uint8_t* value) { return hexPairT(high, low, value); }
bool hexPairToByteWide(char16_t high, char16_t low, std::uint8_t* value) { return hexPairT(high, low, value); }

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
  // If either the buffer or the capacity is missing, vsnprintf is given a null buffer or size 0,
  // so it writes nothing and just measures.
  return std::vsnprintf(capacity == 0 ? nullptr : buf, buf == nullptr ? 0 : capacity, format, args);
}

int formatTruncf(char* buf, std::size_t capacity, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int r = vformatBounded(buf, capacity, format, ap);
  va_end(ap);
  return r;
}

int vwformatBounded(char16_t* buf, std::size_t capacity, const char16_t* format, std::va_list args) {
  return vwformat(buf, capacity, format, args);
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
  // 259 units and the terminator fill the buffer. A longer result returns -1, but the cut text
  // stays in buf.
  return n > 259 ? -1 : n;
}

// ---- case folding ------------------------------------------------------------------------------

char toUpperLatin(char c) { return foldLatin(c); }
char16_t toUpperLatinWide(char16_t c) { return foldLatin(c); }

bool strEqualNoCase(const char* a, const char* b) { return equalNoCaseT(a, b); }
bool wstrEqualNoCase(const char16_t* a, const char16_t* b) { return equalNoCaseT(a, b); }

bool equalsIgnoreCaseWA(const char16_t* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    char16_t x = toUpperLatinWide(*a);
    // The byte is folded first and then widened like the conversions here, so 0xE9 equals the unit
    // 0xFFE9 and not 0x00E9.
    char16_t y = signExtend(toUpperLatin(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

bool strStartsWithNoCase(const char* text, const char* prefix) { return startsWithNoCaseT(text, prefix); }
bool wcsStartsWithNoCase(const char16_t* text, const char16_t* prefix) { return startsWithNoCaseT(text, prefix); }

// Compares backwards from both ends and ignores the case of a to z. An empty suffix matches.
bool wcsEndsWith(const char16_t* text, const char16_t* suffix) {
  if (text == nullptr || suffix == nullptr) return false;
  std::size_t n = wlen(text), m = wlen(suffix);
  if (m > n) return false;
  for (std::size_t i = 1; i <= m; ++i)
    if (toUpperLatinWide(text[n - i]) != toUpperLatinWide(suffix[m - i])) return false;
  return true;
}

// Compares up to n characters with the literal: n = 3 accepts "[au", and n = 0 accepts anything
// that is not null. With a larger n the terminator is compared too, so "[auto]x" fails at n = 7.
bool isAutoValue(const char* text, std::size_t n) {
  if (text == nullptr) return false;
  static const char literal[] = "[auto]";
  for (std::size_t i = 0; i < n; ++i) {
    if (toUpperLatin(text[i]) != toUpperLatin(literal[i])) return false;
    // Reached with a zero just at the literal's own terminator, which also keeps the loop from
    // running past the end of the literal.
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
// The cast to const picks the other overload; without it this function would call itself forever.
char* skipBlanks(char* s) { return const_cast<char*>(skipBlanks(static_cast<const char*>(s))); }

// Cuts trailing blanks in place and returns a pointer to the first character that is not blank.
// That may lie inside the buffer, so the caller must keep the original pointer if it has to
// release the memory.
char16_t* trimBlanksWide(char16_t* s) {
  if (s == nullptr || s[0] == 0) return s;
  std::size_t n = wlen(s);
  while (n > 0 && isBlank(s[n - 1])) --n;
  s[n] = 0;
  // All blanks: the text is now empty. Past this point a non-blank character exists, and the loop
  // below stops on it.
  if (n == 0) return s;
  while (isBlank(*s)) ++s;
  return s;
}

// Looks for the first character of c alone, and within the first 4096 units of s. A byte above 127
// is matched in its sign-extended form.
const char16_t* wcsFindChar(const char16_t* s, const char* c) {
  if (s == nullptr || c == nullptr || c[0] == 0) return nullptr;
  char16_t wanted = signExtend(c[0]);
  for (std::size_t i = 0; i < 4096 && s[i] != 0; ++i)
    if (s[i] == wanted) return s + i;
  return nullptr;
}

// ---- UTF-8, UTF-16 and plain conversions ---------------------------------------------------------

int utf8EncodeUnit(char* dst, char16_t u) {
  if (u < 0x80) {
    dst[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (u >> 6));
    dst[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  dst[0] = static_cast<char>(0xE0 | (u >> 12));
  dst[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  dst[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

// Moves the cursor past the bytes written, so calls can be chained; the caller adds the
// terminator.
void utf8PutUnit(char16_t unit, char*& cursor) { cursor += utf8EncodeUnit(cursor, unit); }

std::string wideToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  char t[3];
  for (char16_t u : s) {
    // Embedded zeros are dropped and the text after them is kept, whereas the pointer overload
    // ends at the first zero.
    if (u == 0) continue;
    out.append(t, static_cast<std::size_t>(utf8EncodeUnit(t, u)));
  }
  return out;
}

std::string wideToUtf8(const char16_t* s) {
  if (s == nullptr) return std::string();
  std::string out;
  char t[3];
  for (; *s != 0; ++s) out.append(t, static_cast<std::size_t>(utf8EncodeUnit(t, *s)));
  return out;
}

void utf16UnitToBE(std::uint8_t* cursor, char16_t unit) {
  cursor[0] = static_cast<std::uint8_t>(unit >> 8);
  cursor[1] = static_cast<std::uint8_t>(unit & 0xFF);
}

// Writes the high byte first ('A' gives 00 41) and ends with two zero bytes, so dst needs two
// bytes per unit plus two. A null source gives just the terminator.
void wideToUtf16BE(std::uint8_t* dst, const char16_t* s) {
  if (s != nullptr)
    for (; *s != 0; ++s, dst += 2) utf16UnitToBE(dst, *s);
  dst[0] = 0;
  dst[1] = 0;
}

// Returns false if at least one unit of 127 or more was replaced by '?'. dst needs one character
// per unit plus the terminator.
bool wideToAscii(const char16_t* s, char* dst) {
  bool clean = true;
  if (s != nullptr) {
    for (; *s != 0; ++s) {
      if (*s < 127) {
        *dst++ = static_cast<char>(*s);
      } else {
        *dst++ = '?';
        clean = false;
      }
    }
  }
  *dst = 0;
  return clean;
}

void narrowToWide(const char* s, char16_t* dst) {
  if (s != nullptr)
    for (; *s != 0; ++s) *dst++ = signExtend(*s);
  *dst = 0;
}

std::u16string charsToWstring(const char* s) {
  std::u16string out;
  if (s == nullptr) return out;
  for (; *s != 0; ++s) out.push_back(signExtend(*s));
  return out;
}

// Goes by the string's size, so embedded zeros survive; charsToWstring stops at the first one.
std::u16string stringToWstring(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(signExtend(c));
  return out;
}

std::string wstringToString(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t u : s) out.push_back(u < 127 ? static_cast<char>(u) : '?');
  return out;
}

namespace {
// The first 63 characters, narrowed to ASCII ('?' for the rest), NUL-terminated.
void asciiPrefix(const char16_t* s, char (&dst)[64]) {
  std::size_t i = 0;
  if (s != nullptr)
    for (; i < 63 && s[i] != 0; ++i) dst[i] = s[i] < 127 ? static_cast<char>(s[i]) : '?';
  dst[i] = 0;
}
}  // namespace

// Lenient counterpart of parseIntWide: "12abc" gives 12 and text without a number gives 0, with no
// sign of failure. Only the first 63 characters are looked at.
std::int32_t wideToInt(const char16_t* s) {
  char t[64];
  asciiPrefix(s, t);
  long v = cLocale() != static_cast<locale_t>(nullptr) ? strtol_l(t, nullptr, 10, cLocale())
                                                       : std::strtol(t, nullptr, 10);
  // Matters where long is wider than 32 bits: "3000000000" gives 2147483647 instead of a wrapped
  // value.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Uses the "C" locale object directly, so "1.5" keeps its meaning where the program's locale
// writes a comma. As in wideToInt, text that is no number gives 0.
double wideToDouble(const char16_t* s) {
  char t[64];
  asciiPrefix(s, t);
  return cLocale() != static_cast<locale_t>(nullptr) ? strtod_l(t, nullptr, cLocale()) : std::strtod(t, nullptr);
}

// ---- other small helpers -----------------------------------------------------------------------

bool isValidHandle(std::intptr_t handle) { return handle != 0 && handle != -1; }
bool isValidHandle(const void* handle) { return isValidHandle(reinterpret_cast<std::intptr_t>(handle)); }

void stripConfigExtension(char16_t* dst64, const std::u16string& name) {
  if (dst64 == nullptr) return;
  dst64[0] = 0;
  // A name that cannot fit in 64 units with its terminator gives an empty result, not a cut name.
  if (name.size() > 63) return;
  if (!wcopyBounded(dst64, 64, name.c_str())) {
    dst64[0] = 0;
    return;
  }
  std::size_t n = wlen(dst64);
  // The match ignores case, so "Main.VXC" of length 8 is ended at index 4 and leaves "Main". Names
  // with another ending are kept whole.
  if (wcsEndsWith(dst64, u".vxc")) dst64[n - 4] = 0;
}

std::int32_t countryCodeIndex(const char16_t* text) { return countryIndexT(text); }
std::int32_t countryCodeIndex(const char* text) { return countryIndexT(text); }
// Inverse of countryCodeIndex; its -1 for "not found" gives null here, as does any index past the
// end.
const char* countryCodeAt(int index) { return index >= 0 && index < countryCodeCount ? countryCodes[index] : nullptr; }
