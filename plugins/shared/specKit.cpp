/*
 * Judges option values, draws their HTML editors and the video pane into buffers of the console,
 * and copies update images. Page elements are reached through the host table that setHost copies,
 * so setHost must come first; without it these functions leave the page alone. accepts is the one
 * judge of values, both for the editors and for the modes a terminal reports. The video pane keeps
 * its state in hidden result elements: videoShow writes them, videoEvent updates them and
 * videoSave reads them back. The update-image code at the end uses no host.
 */
#include "specKit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace speckit {
namespace {

// ---- UTF-16 helpers ----

std::size_t ulen(const char16_t* s) {
  // Null counts as length 0, so equalNoCase can take a null word and treats it as an empty one.
  std::size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// Only A to Z are folded; other letters, Cyrillic ones included, must match exactly.
char16_t lowerLatin(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool equalNoCase(const char16_t* a, std::size_t an, const char16_t* b) {
  std::size_t bn = ulen(b);
  if (an != bn) return false;
  for (std::size_t i = 0; i < an; ++i)
    if (lowerLatin(a[i]) != lowerLatin(b[i])) return false;
  return true;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(char16_t c) { return isAlpha(c) || isDigit(c) || c == u'_' || c == u'-' || c == u'.'; }
bool isPrintable(char16_t c) { return c >= 0x20 && c != 0x7F; }

// A view on part of a value.
struct span {
  // Borrowed from the value and usually not terminated at n, so readers must stop at n and the
  // value must outlive the span.
  const char16_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  bool is(const char16_t* word) const { return equalNoCase(p, n, word); }
};

// Decimal number of the whole span; false for anything else (no sign, no blanks, at most 9 digits).
bool parseUnsigned(span s, std::int64_t& out) {
  // Nine digits cannot overflow the sum. Leading zeros are accepted but count towards the limit:
  // "007" gives 7, while ten digits are refused even if they are mostly zeros. out is untouched on
  // failure.
  if (s.n == 0 || s.n > 9) return false;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < s.n; ++i) {
    if (!isDigit(s.p[i])) return false;
    v = v * 10 + (s.p[i] - u'0');
  }
  out = v;
  return true;
}

bool inRange(span s, std::int64_t low, std::int64_t high) {
  std::int64_t v;
  return parseUnsigned(s, v) && v >= low && v <= high;
}

bool isIPv4(span s) {
  int parts = 0;
  std::size_t i = 0;
  while (i <= s.n) {
    std::size_t j = i;
    while (j < s.n && s.p[j] != u'.') ++j;
    span part{s.p + i, j - i};
    if (part.n == 0 || part.n > 3 || !inRange(part, 0, 255)) return false;
    if (part.n > 1 && part.p[0] == u'0') return false;  // "010" reads as octal on some terminals
    ++parts;
    if (j == s.n) break;
    i = j + 1;
    if (i == s.n) return false;  // trailing dot
  }
  return parts == 4;
}

bool isHostName(span s) {
  if (s.n == 0 || s.n > 253) return false;
  bool allNumeric = true;
  std::size_t i = 0;
  while (true) {
    std::size_t j = i;
    while (j < s.n && s.p[j] != u'.') ++j;
    std::size_t len = j - i;
    if (len == 0 || len > 63) return false;
    if (s.p[i] == u'-' || s.p[j - 1] == u'-') return false;
    for (std::size_t k = i; k < j; ++k) {
      char16_t c = s.p[k];
      if (!(isAlpha(c) || isDigit(c) || c == u'-')) return false;
      if (!isDigit(c)) allNumeric = false;
    }
    if (j == s.n) break;
    i = j + 1;
  }
  return !allNumeric;  // digits and dots only must be a valid IPv4 address
}

bool isHost(span s) { return isIPv4(s) || isHostName(s); }

bool isResolution(span s) {
  std::size_t x = 0;
  while (x < s.n && s.p[x] != u'x' && s.p[x] != u'X') ++x;
  if (x == s.n) return false;
  // The split is at the first x and both halves must be plain numbers, so "1920x1080x2" fails on
  // its second half. Width runs from 320 to 7680 and height from 200 to 4320.
  return inRange({s.p, x}, 320, 7680) && inRange({s.p + x + 1, s.n - x - 1}, 200, 4320);
}

bool isRefresh(span s) { return s.is(u"auto") || inRange(s, 24, 240); }

bool isModeline(span s) {
  if (s.n == 0 || s.n > 200) return false;
  // A quote is refused because isVideoMode uses quotes to mark where a modeline starts and ends.
  for (std::size_t i = 0; i < s.n; ++i)
    if (!isPrintable(s.p[i]) || s.p[i] == u'"') return false;
  return true;
}

bool isConnector(span s) {
  if (s.n == 0 || s.n > 16) return false;
  for (std::size_t i = 0; i < s.n; ++i)
    if (!(isAlpha(s.p[i]) || isDigit(s.p[i]) || s.p[i] == u'-' || s.p[i] == u'_')) return false;
  // The leading letter keeps connectors apart from refresh rates: "300" is out of range as a rate
  // and must not pass as a connector instead.
  return isAlpha(s.p[0]);
}

// "auto" | "\"modeline\"" | (WxH|auto)[,refresh[ Hz]][,noddc][,connector]
bool isVideoMode(span s) {
  if (s.is(u"auto")) return true;
  // The length test keeps a single quote from serving as both the opening and the closing one.
  if (s.n >= 2 && s.p[0] == u'"') return s.p[s.n - 1] == u'"' && isModeline({s.p + 1, s.n - 2});
  bool first = true, haveRefresh = false, haveNoddc = false, haveConnector = false;
  std::size_t i = 0;
  while (true) {
    std::size_t j = i;
    while (j < s.n && s.p[j] != u',') ++j;
    span part{s.p + i, j - i};
    if (first) {
      // The editor composes "auto" with a refresh or a connector as well as a resolution.
      if (!isResolution(part) && !part.is(u"auto")) return false;
      first = false;
    } else if (part.is(u"noddc")) {
      if (haveNoddc) return false;
      haveNoddc = true;
    } else if (part.n > 3 && span{part.p + part.n - 3, 3}.is(u" Hz")) {
      if (haveRefresh || !inRange({part.p, part.n - 3}, 24, 240)) return false;
      haveRefresh = true;
    } else if (part.is(u"auto") || inRange(part, 24, 240)) {
      if (haveRefresh) return false;
      haveRefresh = true;
    } else if (isConnector(part)) {
      if (haveConnector) return false;
      haveConnector = true;
    } else {
      return false;
    }
    if (j == s.n) return true;
    i = j + 1;
  }
}

bool isUrl(span s) {
  std::size_t skip;
  if (s.n > 7 && span{s.p, 7}.is(u"http://")) skip = 7;
  else if (s.n > 8 && span{s.p, 8}.is(u"https://")) skip = 8;
  else return false;
  std::size_t end = skip;
  while (end < s.n && s.p[end] != u'/' && s.p[end] != u':') ++end;
  if (!isHost({s.p + skip, end - skip})) return false;
  std::size_t rest = end;
  if (rest < s.n && s.p[rest] == u':') {
    std::size_t k = rest + 1;
    while (k < s.n && s.p[k] != u'/') ++k;
    if (!inRange({s.p + rest + 1, k - rest - 1}, 1, 65535)) return false;
    rest = k;
  }
  for (std::size_t k = rest; k < s.n; ++k) {
    char16_t c = s.p[k];
    if (!isPrintable(c) || c == u' ' || c == u'"' || c == u'<' || c == u'>' || c == u'\'' || c > 0x7E) return false;
  }
  return s.n <= 1024;
}

}  // namespace

// Works in two stages: characters that no kind may contain, then the rule that p.what selects. For
// text, name, host, ipv4 and url, low == 0 means that an empty value is allowed; for text and
// name, high is the longest length; for number, both are the range. A null value is judged as an
// empty one.
bool accepts(const processor& p, const char16_t* value) {
  span s{value ? value : u"", ulen(value)};
  // The configuration files have no escapes: a line break or "#" would cut the value and a final "\"
  // would join it with the next line, on the console and on the terminal alike.
  for (std::size_t i = 0; i < s.n; ++i)
    if (s.p[i] == u'\r' || s.p[i] == u'\n' || s.p[i] == u'#') return false;
  if (s.n && s.p[s.n - 1] == u'\\') return false;
  switch (p.what) {
    case kind::choice:
      for (const char16_t* const* v = p.values; v && *v; ++v)
        if (s.is(*v)) return true;
      return false;
    case kind::number: return inRange(s, p.low, p.high);
    case kind::text:
      if (s.empty()) return p.low == 0;
      if (s.n > std::size_t(p.high)) return false;
      for (std::size_t i = 0; i < s.n; ++i)
        if (!isPrintable(s.p[i])) return false;
      return true;
    case kind::name:
      if (s.empty()) return p.low == 0;
      if (s.n > std::size_t(p.high)) return false;
      for (std::size_t i = 0; i < s.n; ++i)
        if (!isNameChar(s.p[i])) return false;
      return true;
    case kind::host: return s.empty() ? p.low == 0 : isHost(s);
    case kind::hostList: {
      int items = 0;
      std::size_t i = 0;
      // Runs of commas and blanks separate hosts, so ", a  b," holds two. Empty input, or
      // separators alone, passes with no host at all; a ninth host is refused.
      while (i < s.n) {
        while (i < s.n && (s.p[i] == u',' || s.p[i] == u' ')) ++i;
        std::size_t j = i;
        while (j < s.n && s.p[j] != u',' && s.p[j] != u' ') ++j;
        if (j > i) {
          if (!isHost({s.p + i, j - i}) || ++items > 8) return false;
        }
        i = j;
      }
      return true;
    }
    case kind::ipv4: return s.empty() ? p.low == 0 : isIPv4(s);
    case kind::url: return s.empty() ? p.low == 0 : isUrl(s);
    case kind::timezone:
      if (s.empty() || s.n > 64 || s.p[0] == u'/' || s.p[s.n - 1] == u'/') return false;
      for (std::size_t i = 0; i < s.n; ++i) {
        char16_t c = s.p[i];
        if (!(isAlpha(c) || isDigit(c) || c == u'_' || c == u'-' || c == u'+' || c == u'/')) return false;
        // Reading one further stays inside the value: a slash in the last place was refused above,
        // so a slash found here has a character after it.
        if (c == u'/' && s.p[i + 1] == u'/') return false;
      }
      return true;
    case kind::layouts: {
      if (s.empty()) return false;
      int items = 0;
      std::size_t i = 0;
      while (true) {
        // Takes two lower-case letters, then a comma or the end. "us,ru" moves i through 2, 3 and
        // 5 and returns true; "us," fails because nothing follows the comma. At most four layouts
        // pass.
        if (i + 2 > s.n || !(s.p[i] >= u'a' && s.p[i] <= u'z') || !(s.p[i + 1] >= u'a' && s.p[i + 1] <= u'z'))
          return false;
        if (++items > 4) return false;
        i += 2;
        if (i == s.n) return true;
        if (s.p[i] != u',') return false;
        ++i;
      }
    }
    case kind::hexDigest:
      if (s.empty()) return true;
      if (s.n != 32) return false;
      for (std::size_t i = 0; i < s.n; ++i)
        if (!(isDigit(s.p[i]) || (s.p[i] >= u'a' && s.p[i] <= u'f'))) return false;
      return true;
    case kind::resolution: return s.is(u"auto") || isResolution(s);
    case kind::refresh: return isRefresh(s);
    case kind::modeline: return s.empty() || isModeline(s);
    case kind::videoMode: return isVideoMode(s);
    case kind::monitor2: return s.empty() || isVideoMode(s);
  }
  return false;
}

// ---- The host ----

namespace {
// One table for the whole module, with no lock around it. hostSet tells whether its contents
// count.
specHostApi hostTable;
bool hostSet = false;
}  // namespace

void setHost(const specHostApi* h) {
  std::memset(&hostTable, 0, sizeof hostTable);
  hostSet = false;
  // The size field lets tables of different lengths work together. One that does not reach
  // selectFirst is refused and host() stays null. A shorter table leaves its later entries null
  // through the memset, which is why callers test each function before using it; a longer one is
  // cut to what is known here.
  if (!h || h->size < offsetof(specHostApi, selectFirst)) return;
  std::memcpy(&hostTable, h, std::min<std::size_t>(h->size, sizeof hostTable));
  hostTable.size = std::uint32_t(std::min<std::size_t>(h->size, sizeof hostTable));
  hostSet = true;
}

const specHostApi* host() { return hostSet ? &hostTable : nullptr; }

namespace {

// ---- HTML output into a console buffer ----

// Appends UTF-16 into a vxHeapMem, never past its size, always NUL-terminated.
class writer {
 public:
  explicit writer(vxHeapMem* out)
      : buf_(out && out->data ? static_cast<char16_t*>(out->data) : nullptr),
        cap_(out && out->data ? out->size / 2 : 0) {
    // out->size is in bytes, hence the halving above. The terminator is written at once, so merely
    // constructing a writer leaves an empty string behind; readEditor and copyInto rely on that.
    // Without a buffer cap_ is 0 and everything appended is dropped.
    if (cap_) buf_[0] = 0;
  }
  writer& raw(const char16_t* s) {
    for (; s && *s; ++s) put(*s);
    return *this;
  }
  writer& ascii(const char* s) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into 0xFFxx.
    for (; s && *s; ++s) put(char16_t(static_cast<unsigned char>(*s)));
    return *this;
  }
  // Text from a configuration or a terminal: escaped, so it can never become markup.
  writer& text(const char16_t* s) {
    for (; s && *s; ++s) {
      switch (*s) {
        case u'&': raw(u"&amp;"); break;
        case u'<': raw(u"&lt;"); break;
        case u'>': raw(u"&gt;"); break;
        case u'"': raw(u"&quot;"); break;
        case u'\'': raw(u"&#39;"); break;
        default: put(*s);
      }
    }
    return *this;
  }
  writer& num(long v) {
    char b[24];
    std::snprintf(b, sizeof b, "%ld", v);
    return ascii(b);
  }

 private:
  void put(char16_t c) {
    // One unit stays reserved for the terminator: with cap_ 4, three characters fit and later ones
    // are dropped.
    if (len_ + 1 >= cap_) return;
    buf_[len_++] = c;
    buf_[len_] = 0;
  }
  char16_t* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
};

void copyInto(vxHeapMem* out, const char16_t* s) {
  writer w(out);
  w.raw(s);
}

const char16_t* const standardModes[] = {u"auto",      u"640x480",   u"800x600",   u"1024x768",  u"1280x720",
                                         u"1280x1024", u"1366x768",  u"1440x900",  u"1600x900",  u"1680x1050",
                                         u"1920x1080", u"1920x1200", u"2560x1440", u"3840x2160", nullptr};

bool listed(const char16_t* const* values, const char16_t* v) {
  for (; values && *values; ++values)
    if (equalNoCase(v, ulen(v), *values)) return true;
  return false;
}

// <select id=ID ...><option value=v selected>v</option>...</select>; a current value that the list lacks
// is shown first so the editor does not silently change it.
void selectHtml(writer& w, const char* tag, const char* id, const char* extra, const char16_t* const* values,
                const char16_t* current, bool readOnly, const char16_t* emptyLabel = nullptr) {
  // tag, id, extra and emptyLabel are written unescaped and must be fixed text of this module. The
  // current value and the listed values go through text().
  w.ascii("<").ascii(tag).ascii(" id=\"").ascii(id).ascii("\" ").ascii(extra);
  if (readOnly) w.ascii(" disabled");
  w.ascii(">");
  if (current && *current && !listed(values, current))
    w.ascii("<option value=\"").text(current).ascii("\" selected>").text(current).ascii("</option>");
  if (emptyLabel) {
    w.ascii("<option value=\"\"")
        .ascii(current && *current ? "" : " selected")
        .ascii(">")
        .raw(emptyLabel)
        .ascii("</option>");
  }
  for (; values && *values; ++values) {
    // The match ignores case, but the option carries the list's spelling: a current "RDP" selects
    // "rdp".
    bool sel = current && equalNoCase(current, ulen(current), *values);
    w.ascii("<option value=\"").text(*values).ascii(sel ? "\" selected>" : "\">").text(*values).ascii("</option>");
  }
  w.ascii("</").ascii(tag).ascii(">");
}

// Only value is escaped, as it lands inside a quoted attribute; id and filter must be literals
// without quotes.
void inputHtml(writer& w, const char* id, const char16_t* value, int maxLength, const char* filter, bool readOnly) {
  w.ascii("<input type=\"text\" id=\"").ascii(id).ascii("\" maxlength=\"").num(maxLength).ascii("\"");
  if (filter) w.ascii(" filter=\"").ascii(filter).ascii("\"");
  if (readOnly) w.ascii(" readonly");
  w.ascii(" value=\"").text(value).ascii("\" />");
}

// The value a field shows: the chosen option's value for lists, else the field's own text.
bool readField(specElement field, char16_t* buffer, std::uint32_t capacity) {
  const specHostApi* h = host();
  if (!h || !field || capacity == 0) return false;
  // Emptied first, so the buffer holds a valid string even when the host reports nothing.
  buffer[0] = 0;
  static const char* const chosen[] = {"option:checked", "option:current", "option[selected]"};
  // The selectors are tried in turn and the first option found wins. Its value attribute is
  // preferred, then its text; a negative getAttribute result is taken as no attribute. When no
  // option is found, the field is treated as a plain input and its own text is read.
  for (const char* sel : chosen) {
    specElement opt = nullptr;
    if (h->selectFirst && h->selectFirst(field, sel, &opt) && opt) {
      if (h->getAttribute && h->getAttribute(opt, "value", buffer, capacity) >= 0) return true;
      if (h->getText) {
        h->getText(opt, buffer, capacity);
        return true;
      }
    }
  }
  if (!h->getText) return false;
  h->getText(field, buffer, capacity);
  return true;
}

// ---- Option processors ----

const processor& self(const configOptionProcessor* p) { return *reinterpret_cast<const processor*>(p); }

// The kind picks the control, and kinds without a case of their own get a plain input. Whatever
// the control, its id must stay "editValue", since readEditor finds the field by it.
void drawEditor(const configOptionProcessor* p, vxHeapMem* out, const vxBadString* value, std::uint8_t readOnly) {
  const processor& pr = self(p);
  writer w(out);
  const char16_t* v = value ? vxBadStringText(value) : u"";
  w.ascii("<div class=\"spec_editor\">");
  switch (pr.what) {
    case kind::choice: selectHtml(w, "select", "editValue", "handleEvent", pr.values, v, readOnly); break;
    case kind::videoMode:
      selectHtml(w, "widget type=\"select\"", "editValue", "style=\"height:20em\"", standardModes, v, readOnly);
      break;
    case kind::number:
      // Nine characters is also the most that parseUnsigned takes, so the field cannot hold a
      // number too long to be judged.
      inputHtml(w, "editValue", v, 9, "0~9", readOnly);
      w.ascii("<div class=\"spec_hint\">")
          .raw(u"Допустимые значения: ")
          .num(pr.low)
          .raw(u" – ")
          .num(pr.high)
          .ascii("</div>");
      break;
    case kind::hexDigest: inputHtml(w, "editValue", v, 32, "0~9a~f", readOnly); break;
    case kind::text:
    case kind::name: inputHtml(w, "editValue", v, pr.high > 0 ? pr.high : 1024, nullptr, readOnly); break;
    default: inputHtml(w, "editValue", v, 1024, nullptr, readOnly); break;
  }
  w.ascii("</div>");
}

void readEditor(const configOptionProcessor*, vxHeapMem* out, const specElement* editor) {
  // Created before the checks, so each early return leaves an empty string in out.
  writer w(out);
  const specHostApi* h = host();
  if (!h || !h->selectFirst || !editor || !*editor) return;
  specElement field = nullptr;
  if (!h->selectFirst(*editor, "#editValue", &field) || !field) return;
  char16_t buf[2048];
  if (readField(field, buf, 2048)) w.raw(buf);
}

std::uint8_t checkValue(const configOptionProcessor* p, const vxBadString* value) {
  // A null value object is refused here, unlike null text, which accepts judges as empty.
  return value && accepts(self(p), vxBadStringText(value)) ? 1 : 0;
}

void onEvent(const configOptionProcessor*, const specEvent*) {
  // The editors are plain fields; the console reads them when the user applies.
}

}  // namespace

// The initialisers are positional and must keep the order of the struct's fields. The functions
// cast their first argument to processor through self(), so this table may only be attached to
// objects of that type.
const configOptionProcessorOps processorOps = {drawEditor, readEditor, checkValue, onEvent};

// ---- Catalogue look-ups ----

const optionDescriptor* catalogue::byIndex(std::int32_t i) const { return (i >= 0 && i < count) ? &items[i] : nullptr; }

// Scans in order and returns the first match, ignoring the case of A to Z. Both strings must end
// together: "bpp" does not match "bppx", because one still has a character left when the loop
// stops.
const optionDescriptor* catalogue::byName(const char* key) const {
  if (!key) return nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    const char* a = items[i].name;
    const char* b = key;
    while (*a && *b) {
      char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
      char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
      if (ca != cb) break;
      ++a, ++b;
    }
    if (!*a && !*b) return &items[i];
  }
  return nullptr;
}

// ---- Video pane ----

namespace {

// Ties an option to its visible control. field is the control's id, and option with "_result"
// added is the id of the hidden element that holds its value.
struct resultField {
  const char* option;
  const char* field;
};
// videoShow and videoSave index their own five-entry arrays in step with this one, so the order
// here and there must change together.
const resultField resultFields[] = {{"bpp", "vp_bpp"},
                                    {"video", "vp_video"},
                                    {"display", "vp_display"},
                                    {"M2_display", "vp_m2display"},
                                    {"M2_position", "vp_m2position"}};

void row(writer& w, const char16_t* label) { w.ascii("<tr><td>").raw(label).ascii("</td><td>"); }

}  // namespace

void videoShow(const videoOptions& o, vxHeapMem* out, const vxBadString* bpp, const vxBadString* video,
               const vxBadString* display, const vxBadString* m2Display, const vxBadString* m2Position,
               std::int32_t mode) {
  writer w(out);
  auto txt = [](const vxBadString* b) { return b ? vxBadStringText(b) : u""; };
  // An unknown mode is shown as 0, which also keeps the digit below within the range videoSave
  // accepts.
  if (mode < 0 || mode > 2) mode = 0;
  char16_t modeText[2] = {char16_t(u'0' + mode), 0};
  w.ascii("<div id=\"div_video_params\"><table class=\"video_params\">");
  row(w, u"Разрешение");
  selectHtml(w, "select", "vp_video", "videoEvent", standardModes, txt(video), false);
  w.ascii("</td></tr>");
  row(w, u"Глубина цвета");
  selectHtml(w, "select", "vp_bpp", "videoEvent", o.bppValues, txt(bpp), false);
  w.ascii("</td></tr>");
  row(w, u"Выход");
  selectHtml(w, "select", "vp_display", "videoEvent", o.connectors, txt(display), false);
  w.ascii("</td></tr>");
  row(w, u"Второй монитор");
  w.ascii("<select id=\"vp_mode\" videoEvent>");
  static const char16_t* const modeLabels[] = {u"нет", u"общий рабочий стол", u"свои экраны"};
  for (int m = 0; m < 3; ++m)
    w.ascii("<option value=\"").num(m).ascii(m == mode ? "\" selected>" : "\">").raw(modeLabels[m]).ascii("</option>");
  w.ascii("</select></td></tr>");
  row(w, u"Разрешение второго монитора");
  // The extra empty option lets the user leave the second monitor without a mode; it is selected
  // when m2Display is empty.
  selectHtml(w, "select", "vp_m2display", "videoEvent", standardModes, txt(m2Display), false, u"нет");
  w.ascii("</td></tr>");
  row(w, u"Положение второго монитора");
  selectHtml(w, "select", "vp_m2position", "videoEvent", o.positions, txt(m2Position), false);
  w.ascii("</td></tr></table>");
  // What the page shows, in the form the console compares with the configuration.
  w.ascii("<div id=\"results\" style=\"display:none\"><div id=\"type_result\" type=\"")
      .raw(modeText)
      .ascii("\"></div>");
  // The hidden values start out equal to the arguments, so saving without touching a control hands
  // the same values back.
  const vxBadString* values[] = {bpp, video, display, m2Display, m2Position};
  for (int i = 0; i < 5; ++i)
    w.ascii("<i id=\"").ascii(resultFields[i].option).ascii("_result\">").text(txt(values[i])).ascii("</i>");
  w.ascii("</div></div><div class=\"video_buttons\">");
  w.ascii("<button id=\"VS_AskTerminal\" class=\"command\">").raw(u"Запросить режимы у терминала").ascii("</button>");
  w.ascii("<button id=\"save_video\" class=\"command savebutton\">").raw(u"Сохранить").ascii("</button>");
  w.ascii("<button id=\"restore_video\" class=\"command cancelbutton\">").raw(u"Восстановить").ascii("</button>");
  w.ascii("<button id=\"save2template_video\" class=\"command\">")
      .raw(u"Сохранить как шаблон")
      .ascii("</button></div>");
}

// Reads the hidden results and not the controls, so it sees what videoShow wrote and videoEvent
// updated since. Outputs are filled one after another, and a missing element ends the call with 0,
// so they count only when the result is 1.
std::uint8_t videoSave(vxHeapMem* bpp, vxHeapMem* video, vxHeapMem* display, vxHeapMem* m2Display,
                       vxHeapMem* m2Position, vxHeapMem* extra, std::int32_t* mode, const specElement* params) {
  const specHostApi* h = host();
  if (!h || !h->selectFirst || !h->getText || !h->getAttribute || !params || !*params || !mode) return 0;
  vxHeapMem* outs[] = {bpp, video, display, m2Display, m2Position};
  char16_t buf[2048];
  specElement type = nullptr;
  if (!h->selectFirst(*params, "#type_result", &type) || !type) return 0;
  if (h->getAttribute(type, "type", buf, 2048) < 0) return 0;
  // Exactly one digit from 0 to 2 is accepted, so the subtraction below yields a valid mode.
  if (buf[0] < u'0' || buf[0] > u'2' || buf[1] != 0) return 0;
  *mode = buf[0] - u'0';
  for (int i = 0; i < 5; ++i) {
    char sel[64];
    std::snprintf(sel, sizeof sel, "#%s_result", resultFields[i].option);
    specElement e = nullptr;
    if (!h->selectFirst(*params, sel, &e) || !e) return 0;
    h->getText(e, buf, 2048);
    copyInto(outs[i], buf);
  }
  copyInto(extra, u"");
  return 1;
}

// Carries a changed control's value into its hidden result. Both are looked up from the root of
// the event's source. The mode goes into the type attribute and the other values into the
// element's text, just where videoSave looks for them. An unknown id or a missing element gives 0.
std::uint8_t videoEvent(const specEvent* ev) {
  const specHostApi* h = host();
  if (!ev || !ev->source || !h || !h->getAttribute || !h->selectFirst || !h->rootOf || !h->setText || !h->setAttribute)
    return 0;
  char16_t id[32];
  if (h->getAttribute(ev->source, "id", id, 32) < 0) return 0;
  specElement root = nullptr;
  if (!h->rootOf(ev->source, &root) || !root) return 0;
  char16_t value[2048];
  if (!readField(ev->source, value, 2048)) return 0;
  if (equalNoCase(id, ulen(id), u"vp_mode")) {
    specElement type = nullptr;
    if (!h->selectFirst(root, "#type_result", &type) || !type) return 0;
    return h->setAttribute(type, "type", value);
  }
  for (const resultField& f : resultFields) {
    char16_t fid[32];
    std::size_t n = 0;
    // Widens the ASCII id for the comparison; stopping at 31 leaves room for the terminator.
    for (const char* c = f.field; *c && n < 31; ++c) fid[n++] = char16_t(*c);
    fid[n] = 0;
    if (!equalNoCase(id, ulen(id), fid)) continue;
    char sel[64];
    std::snprintf(sel, sizeof sel, "#%s_result", f.option);
    specElement result = nullptr;
    if (!h->selectFirst(root, sel, &result) || !result) return 0;
    return h->setText(result, value);
  }
  return 0;
}

void videoModes(const specElement* clicked, const char* reply) {
  const specHostApi* h = host();
  if (!h || !h->rootOf || !h->selectFirst || !h->setHtml || !clicked || !*clicked || !reply) return;
  specElement root = nullptr, list = nullptr;
  if (!h->rootOf(*clicked, &root) || !h->selectFirst(root, "#vp_video", &list) || !list) return;
  // The reply lists modes such as "1920x1080@60 1280x1024@75"; anything else in it is ignored.
  std::string html = "<option value=\"auto\">auto</option>";
  const char* p = reply;
  while (*p) {
    while (*p && !(*p >= '0' && *p <= '9')) ++p;
    const char* start = p;
    while (*p && ((*p >= '0' && *p <= '9') || *p == 'x' || *p == '@' || *p == '.')) ++p;
    std::string token(start, p);
    if (token.empty()) continue;
    std::string res = token.substr(0, token.find('@'));
    std::string rate = token.find('@') == std::string::npos ? "" : token.substr(token.find('@') + 1);
    rate = rate.substr(0, rate.find('.'));
    std::string value = rate.empty() ? res : res + "," + rate + " Hz";
    // Copying byte by byte is enough, since the token's characters and the added ", Hz" are all
    // ASCII.
    std::u16string wide(value.begin(), value.end());
    processor check = checked(kind::videoMode);
    // Uses the same rule as the editor, so the list offers nothing that would be refused later. A
    // bare "60" is dropped for want of a height, and "100x100" for being too small.
    if (!accepts(check, wide.c_str())) continue;
    html += "<option value=\"" + value + "\">" + value + "</option>";
  }
  h->setHtml(list, html.data(), std::uint32_t(html.size()));
}

// ---- Update images ----

namespace {

// The console's path form ("\" separators, UTF-16) to a native UTF-8 path.
std::string nativePath(const char16_t* p) {
  std::string out;
  for (; p && *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    if (c == u'\\') c = u'/';
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    else
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
          out += char(0x80 | (c & 0x3F));
  }
  // The closing slash lets callers append a file name directly: "srv\images" becomes
  // "srv/images/". An empty path stays empty and does not turn into the root folder.
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

bool copyFile(const std::string& from, const std::string& to, long long& size) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  // O_EXCL makes the copy fail when the target exists, so nothing already there is overwritten.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buf[65536];
  size = 0;
  bool ok = true;
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      // write may take fewer bytes than asked, so the loop goes on from done until the block is
      // out.
      ssize_t w = ::write(out, buf + done, std::size_t(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    size += n;
  }
  // close comes first in the expression so that it also runs after a failed copy, and an error it
  // reports fails the copy.
  ok = (::close(out) == 0) && ok;
  ::close(in);
  return ok;
}

}  // namespace

// Collects the source's file names, copies the files, then writes update.lst with one "name size"
// line for each. The list comes last, so it appears only after all copies succeeded. The target
// folder must already exist and hold none of these names. A failure returns 0 and leaves the files
// copied so far.
std::uint8_t generateUpdateImages(const char16_t* sourceFolder, const char16_t* targetFolder) {
  if (!sourceFolder || !targetFolder || !*sourceFolder || !*targetFolder) return 0;
  std::string src = nativePath(sourceFolder), dst = nativePath(targetFolder);
  DIR* d = ::opendir(src.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat does not follow links, so symbolic links are left out along with folders, in line with
    // O_NOFOLLOW in copyFile.
    if (::lstat((src + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  if (names.empty()) return 0;
  // readdir gives no fixed order; sorting makes the list the same for the same set of files.
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) {
    long long size = 0;
    if (!copyFile(src + name, dst + name, size)) return 0;
    list += name + " " + std::to_string(size) + "\n";
  }
  int fd = ::open((dst + "update.lst").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  // A short write counts as failure, because a cut list would leave out images that were copied.
  bool ok = ::write(fd, list.data(), list.size()) == ssize_t(list.size());
  ok = (::close(fd) == 0) && ok;
  return ok ? 1 : 0;
}

}  // namespace speckit
