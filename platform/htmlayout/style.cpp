// What the engine reads of style sheets: the `behavior:` property (which named behavior an element gets)
// and the URIs the sheets refer to (@import, url()), which the host is asked to load. Every other property
// is the browser's business.
#include "platform/htmlayout/engine.h"
#include "platform/win/msgwin.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace htmlayout::engine {

// The media conditions of a rule: the query list of each @media block around it (and of the @import that
// brought its sheet), innermost first. A rule applies when every list matches.
//
// The engine is headless: its one monitor is the browser's viewport (vxwin::monitorRect(), 1920x1080 until
// the browser reports its size), and the queries are evaluated against it, as the browser evaluates the same
// sheet against the same viewport. Media types: `all` and `screen` match, every other type (print, speech,
// and the retired ones) does not. Features: width, height (and their device- forms, the same here),
// aspect-ratio, orientation, with min-/max- prefixes and the range forms `(width >= 600px)`,
// `(400px < width <= 800px)`; `and`, `or`, `not`, `only` and comma lists. A query with a feature the engine
// does not know, or one it cannot read, matches nothing, as a browser treats a query it cannot parse.
// Conditions are evaluated when an element gets its behavior (on entering the page, on a restyle): a later
// resize of the browser does not move behaviors already attached.
struct media_rule {
  struct expr {
    enum kind_t { never, always, feature, all_of, any_of, negation } kind = never;
    std::string name;          // feature: width, height, aspect-ratio, orientation
    double low = 0, high = 0;  // feature range in px (or a ratio), each bound when its flag is set
    bool has_low = false, low_inclusive = true, has_high = false, high_inclusive = true;
    std::string keyword;  // orientation: portrait or landscape
    std::vector<expr> kids;
  };
  std::vector<expr> queries;  // any of them; none: the list matches everything
  std::shared_ptr<const media_rule> outer;
};

namespace {

using media_expr = media_rule::expr;

// ---------------------------------------------------------------- scanning

// The syntax of style sheets as far as the engine reads them: comments, strings with their escapes, url()
// without quotes, and the nesting of (), [] and {}. A brace, semicolon, comma or comment mark inside a
// string, a url() or a nested block ends nothing.
class css_scanner {
 public:
  explicit css_scanner(std::string_view s) : s_(s) {}

  // The first index from i of a character of `stops` outside strings, comments and nested blocks; the
  // size when there is none. A closing bracket that closes nothing opened here is an ordinary character.
  size_t find(size_t i, std::string_view stops) const {
    std::string open;  // the closers expected, innermost last
    while (i < s_.size()) {
      char c = s_[i];
      if (open.empty() && stops.find(c) != std::string_view::npos) return i;
      if (c == '/' && i + 1 < s_.size() && s_[i + 1] == '*') {
        i = skip_comment(i);
      } else if (c == '"' || c == '\'') {
        i = skip_string(i);
      } else if (c == '\\') {
        i += 2;
      } else if (is_url(i)) {
        i = skip_url(i);
      } else {
        if (c == '(') open += ')';
        else if (c == '[') open += ']';
        else if (c == '{') open += '}';
        else if (!open.empty() && c == open.back()) open.pop_back();
        ++i;
      }
    }
    return s_.size();
  }

  size_t skip_comment(size_t i) const {
    size_t e = s_.find("*/", i + 2);
    return e == std::string_view::npos ? s_.size() : e + 2;
  }

  // Past the string at i (its quote). An unescaped line break ends a string early, as in CSS.
  size_t skip_string(size_t i) const {
    char q = s_[i++];
    while (i < s_.size()) {
      char c = s_[i];
      if (c == q) return i + 1;
      if (c == '\n') return i;
      i += c == '\\' ? 2 : 1;
    }
    return s_.size();
  }

  // url( without a quote after it: everything to the closing parenthesis is the address.
  bool is_url(size_t i) const {
    if (i + 4 > s_.size() || !ascii_iequal(s_.substr(i, 4), "url(")) return false;
    if (i > 0 && ident_char(s_[i - 1])) return false;
    size_t j = i + 4;
    while (j < s_.size() && blank(s_[j])) ++j;
    return j >= s_.size() || (s_[j] != '"' && s_[j] != '\'');
  }
  size_t skip_url(size_t i) const {
    size_t e = s_.find(')', i + 4);
    return e == std::string_view::npos ? s_.size() : e + 1;
  }

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  static bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

 private:
  std::string_view s_;
};

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// The text without its comments (each becomes a blank, as it separates what it stood between), trimmed.
// Strings and url() keep what they hold.
std::string without_comments(std::string_view s) {
  css_scanner sc(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = sc.skip_comment(i);
      out += ' ';
      continue;
    }
    size_t e = i + 1;
    if (s[i] == '"' || s[i] == '\'') e = sc.skip_string(i);
    else if (s[i] == '\\') e = std::min(s.size(), i + 2);
    else if (sc.is_url(i)) e = sc.skip_url(i);
    out.append(s.substr(i, e - i));
    i = e;
  }
  return trim(out);
}

// The pieces of a list separated by commas outside strings and brackets, trimmed.
std::vector<std::string> split_list(std::string_view s) {
  std::vector<std::string> out;
  css_scanner sc(s);
  for (size_t i = 0;;) {
    size_t c = sc.find(i, ",");
    out.push_back(trim(s.substr(i, c - i)));
    if (c >= s.size()) break;
    i = c + 1;
  }
  return out;
}

// A string's or url's content with CSS escapes resolved: \" and the like, hex code points, line continuations.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == '\n') continue;
    auto hex = [](char h) {
      return h >= '0' && h <= '9'   ? h - '0'
             : h >= 'a' && h <= 'f' ? h - 'a' + 10
             : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                    : -1;
    };
    if (hex(c) < 0) {
      out += c;
      continue;
    }
    uint32_t cp = 0;
    size_t n = 0;
    for (; n < 6 && i < s.size() && hex(s[i]) >= 0; ++n, ++i) cp = cp * 16 + static_cast<uint32_t>(hex(s[i]));
    if (i < s.size() && css_scanner::blank(s[i])) ++i;
    --i;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    std::u16string u;
    if (cp < 0x10000) u += static_cast<char16_t>(cp);
    else u += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), u += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    out += utf16_to_utf8(u);
  }
  return out;
}

// The address of a url(...) or a string at the start of s; "" when s starts with neither.
std::string address_at(std::string_view s, size_t* end = nullptr) {
  css_scanner sc(s);
  std::string out;
  size_t e = 0;
  if (!s.empty() && (s[0] == '"' || s[0] == '\'')) {
    e = sc.skip_string(0);
    out = unescape(s.substr(1, (e > 1 && s[e - 1] == s[0] ? e - 1 : e) - 1));
  } else if (s.size() >= 4 && ascii_iequal(s.substr(0, 4), "url(")) {
    size_t b = 4;
    while (b < s.size() && css_scanner::blank(s[b])) ++b;
    if (b < s.size() && (s[b] == '"' || s[b] == '\'')) {
      size_t q = sc.skip_string(b);
      out = unescape(s.substr(b + 1, (q > b + 1 && s[q - 1] == s[b] ? q - 1 : q) - b - 1));
      e = sc.find(q, ")");
      e = e < s.size() ? e + 1 : e;
    } else {
      e = sc.skip_url(0);
      out = unescape(trim(s.substr(b, (e > b && s[e - 1] == ')' ? e - 1 : e) - b)));
    }
  }
  if (end) *end = e;
  return out;
}

// ---------------------------------------------------------------- media queries

class media_parser {
 public:
  explicit media_parser(std::string_view s, unsigned depth = 0) : s_(s), depth_(depth) {}

  // One query of a list; a query it cannot read matches nothing.
  media_expr query() {
    media_expr e;
    if (!parse_query(e) || (skip(), i_ < s_.size())) return media_expr{};
    return e;
  }

 private:
  void skip() {
    while (i_ < s_.size() && css_scanner::blank(s_[i_])) ++i_;
  }
  std::string ident() {
    skip();
    size_t b = i_;
    while (i_ < s_.size() && css_scanner::ident_char(s_[i_])) ++i_;
    return ascii_lower(s_.substr(b, i_ - b));
  }
  bool peek_word(std::string_view w) {
    size_t save = i_;
    bool ok = ident() == w;
    i_ = save;
    return ok;
  }
  bool peek(char c) {
    skip();
    return i_ < s_.size() && s_[i_] == c;
  }

  bool parse_query(media_expr& out) {
    if (peek('(') || (peek_word("not") && !type_follows())) return condition(out, true);
    bool negate = false;
    std::string w = ident();
    if (w == "not") negate = true, w = ident();
    else if (w == "only") w = ident();
    if (w.empty() || w == "and" || w == "or" || w == "not" || w == "only") return false;
    media_expr type;
    type.kind = (w == "all" || w == "screen") ? media_expr::always : media_expr::never;
    media_expr q = type;
    if (peek_word("and")) {
      ident();
      media_expr cond;
      if (!condition(cond, false)) return false;
      q = media_expr{};
      q.kind = media_expr::all_of;
      q.kids = {type, cond};
    }
    if (negate) {
      media_expr n;
      n.kind = media_expr::negation;
      n.kids.push_back(std::move(q));
      q = std::move(n);
    }
    out = std::move(q);
    return true;
  }
  // "not screen" is a negated type, "not (…)" a negated condition.
  bool type_follows() {
    size_t save = i_;
    ident();
    bool type = !peek('(');
    i_ = save;
    return type;
  }

  // not <in-parens> | <in-parens> [and <in-parens>]* | <in-parens> [or <in-parens>]* (or only when allowed)
  bool condition(media_expr& out, bool or_allowed) {
    if (peek_word("not")) {
      ident();
      media_expr inner;
      if (!in_parens(inner)) return false;
      out = media_expr{};
      out.kind = media_expr::negation;
      out.kids.push_back(std::move(inner));
      return true;
    }
    media_expr first;
    if (!in_parens(first)) return false;
    std::string joiner;
    std::vector<media_expr> all{std::move(first)};
    while (peek_word("and") || (or_allowed && peek_word("or"))) {
      std::string w = ident();
      if (!joiner.empty() && w != joiner) return false;  // and and or mixed without parentheses
      joiner = w;
      media_expr next;
      if (!in_parens(next)) return false;
      all.push_back(std::move(next));
    }
    if (all.size() == 1) {
      out = std::move(all[0]);
      return true;
    }
    out = media_expr{};
    out.kind = joiner == "and" ? media_expr::all_of : media_expr::any_of;
    out.kids = std::move(all);
    return true;
  }

  bool in_parens(media_expr& out) {
    if (!peek('(')) return false;
    css_scanner sc(s_);
    size_t close = sc.find(i_ + 1, ")");
    if (close >= s_.size()) return false;
    std::string_view inner = s_.substr(i_ + 1, close - i_ - 1);
    i_ = close + 1;
    if (depth_ >= kMaxDepth) return false;
    media_parser sub(inner, depth_ + 1);
    sub.skip();
    if (sub.peek('(') || sub.peek_word("not")) {
      if (!sub.condition(out, true)) return false;
      sub.skip();
      return sub.i_ >= inner.size();
    }
    return feature(inner, out);
  }

  struct value {
    double v = 0;
    bool ok = false;
  };
  // A length in px, a ratio (a/b) or a plain number.
  static value number(std::string_view t) {
    std::string s = trim(t);
    size_t slash = s.find('/');
    if (slash != std::string::npos) {
      value a = length(std::string_view(s).substr(0, slash)), b = length(std::string_view(s).substr(slash + 1));
      if (!a.ok || !b.ok || b.v == 0) return value{};
      return {a.v / b.v, true};
    }
    return length(s);
  }
  // A number with its unit, in px. from_chars, as the decimal point is a dot whatever the locale says.
  static value length(std::string_view t) {
    std::string s = trim(t);
    const char* b = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
    double v = 0;
    auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec != std::errc() || end == b || !std::isfinite(v)) return value{};
    double px = px_per_unit(ascii_lower(trim(std::string_view(end, s.data() + s.size() - end))));
    if (px < 0) return value{};
    return {v * px, true};
  }
  // px per unit; -1 for a unit the engine does not know. The font size is the browsers' default, 16px.
  static double px_per_unit(const std::string& u) {
    if (u.empty() || u == "px") return 1;
    if (u == "em" || u == "rem") return 16;
    if (u == "in") return 96;
    if (u == "cm") return 96 / 2.54;
    if (u == "mm") return 96 / 25.4;
    if (u == "pt") return 96.0 / 72;
    if (u == "pc") return 16;
    return -1;
  }

  static bool known_feature(const std::string& n) {
    return n == "width" || n == "height" || n == "aspect-ratio" || n == "orientation";
  }
  static std::string canonical(std::string n) {
    if (n.compare(0, 7, "device-") == 0) n = n.substr(7);
    return n;
  }

  // name | name: value | name op value | value op name | value op name op value
  static bool feature(std::string_view t, media_expr& out) {
    out = media_expr{};
    out.kind = media_expr::feature;
    size_t colon = t.find(':');
    if (colon != std::string_view::npos) {
      std::string name = ascii_lower(trim(t.substr(0, colon)));
      std::string val = trim(t.substr(colon + 1));
      int bound = 0;  // -1 max, 1 min
      if (name.compare(0, 4, "min-") == 0) bound = 1, name = name.substr(4);
      else if (name.compare(0, 4, "max-") == 0) bound = -1, name = name.substr(4);
      name = canonical(name);
      if (!known_feature(name)) return false;
      out.name = name;
      if (name == "orientation") {
        out.keyword = ascii_lower(val);
        return bound == 0 && (out.keyword == "portrait" || out.keyword == "landscape");
      }
      value v = number(val);
      if (!v.ok) return false;
      if (bound >= 0) out.has_low = true, out.low = v.v;
      if (bound <= 0) out.has_high = true, out.high = v.v;
      return true;
    }
    // Range forms: split at the comparison operators.
    std::vector<std::string> parts;
    std::vector<std::string> ops;
    size_t b = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (c != '<' && c != '>' && c != '=') continue;
      parts.push_back(trim(t.substr(b, i - b)));
      std::string op(1, c);
      if (c != '=' && i + 1 < t.size() && t[i + 1] == '=') op += '=', ++i;
      ops.push_back(op);
      b = i + 1;
    }
    parts.push_back(trim(t.substr(b)));
    if (parts.size() == 1) {  // a bare name: true when the feature is not zero (or none)
      std::string name = canonical(ascii_lower(parts[0]));
      if (!known_feature(name)) return false;
      out.name = name;
      if (name != "orientation") out.has_low = true, out.low = 0, out.low_inclusive = false;
      return true;
    }
    if (parts.size() > 3) return false;
    // Which part is the name?
    size_t at = parts.size();
    for (size_t k = 0; k < parts.size(); ++k)
      if (known_feature(canonical(ascii_lower(parts[k])))) at = k;
    if (at == parts.size() || (parts.size() == 3 && at != 1)) return false;
    out.name = canonical(ascii_lower(parts[at]));
    if (out.name == "orientation") return false;
    // Each operator relates its left part to its right one; turn both into bounds of the feature.
    for (size_t k = 0; k < ops.size(); ++k) {
      bool name_left = k == at;
      value v = number(parts[name_left ? k + 1 : k]);
      if (!v.ok) return false;
      const std::string& op = ops[k];
      if (parts.size() == 3 && op[0] != ops[0][0]) return false;  // a < width > b
      if (op == "=") {
        out.has_low = out.has_high = true;
        out.low = out.high = v.v;
        continue;
      }
      bool less = op[0] == '<', incl = op.size() == 2;
      // name < v: an upper bound; v < name: a lower bound.
      if (less == name_left) out.has_high = true, out.high = v.v, out.high_inclusive = incl;
      else out.has_low = true, out.low = v.v, out.low_inclusive = incl;
    }
    return true;
  }

  // Parentheses nest no deeper than this; a query nested deeper is not read (and matches nothing).
  static constexpr unsigned kMaxDepth = 32;

  std::string_view s_;
  size_t i_ = 0;
  unsigned depth_ = 0;
};

bool eval(const media_expr& e, double w, double h) {
  switch (e.kind) {
    case media_expr::never: return false;
    case media_expr::always: return true;
    case media_expr::negation: return !eval(e.kids[0], w, h);
    case media_expr::all_of:
      for (const media_expr& k : e.kids)
        if (!eval(k, w, h)) return false;
      return true;
    case media_expr::any_of:
      for (const media_expr& k : e.kids)
        if (eval(k, w, h)) return true;
      return false;
    case media_expr::feature: {
      if (e.name == "orientation") return (e.keyword == "portrait") == (h >= w);
      double v = e.name == "width" ? w : e.name == "height" ? h : (h > 0 ? w / h : 0);
      if (e.has_low && (e.low_inclusive ? v < e.low : v <= e.low)) return false;
      if (e.has_high && (e.high_inclusive ? v > e.high : v >= e.high)) return false;
      return true;
    }
  }
  return false;
}

std::shared_ptr<const media_rule> parse_media(std::string_view text, std::shared_ptr<const media_rule> outer) {
  auto m = std::make_shared<media_rule>();
  m->outer = std::move(outer);
  std::string clean = without_comments(text);
  if (!clean.empty())
    for (const std::string& q : split_list(clean)) m->queries.push_back(media_parser(q).query());
  return m;
}

bool media_matches(const media_rule* m) {
  if (!m) return true;
  vxwin::Rect view = vxwin::monitorRect();
  double w = view.width(), h = view.height();
  for (; m; m = m->outer.get()) {
    if (m->queries.empty()) continue;
    bool any = false;
    for (const media_expr& q : m->queries) any = any || eval(q, w, h);
    if (!any) return false;
  }
  return true;
}

// ---------------------------------------------------------------- style sheets

// A page asks for each URI once, however many elements refer to it (1024 rows share two images).
bool first_ask(hl_document* d, const std::u16string& uri) {
  for (const std::u16string& a : d->asked)
    if (a == uri) return false;
  d->asked.push_back(uri);
  return true;
}

// Images and fonts the rules refer to with url(): the host is asked for each. Strings and comments are
// not looked into.
void collect_urls(hl_document* d, std::string_view css) {
  css_scanner sc(css);
  size_t i = 0;
  while (i < css.size()) {
    char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      i = sc.skip_comment(i);
      continue;
    }
    if (c == '"' || c == '\'') {
      i = sc.skip_string(i);
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (!(i + 4 <= css.size() && ascii_iequal(css.substr(i, 4), "url(") &&
          (i == 0 || !css_scanner::ident_char(css[i - 1])))) {
      ++i;
      continue;
    }
    size_t end = 0;
    std::string u = address_at(css.substr(i), &end);
    i += end > 0 ? end : 4;
    if (u.empty()) continue;
    std::u16string uri = utf8_to_utf16(u);
    if (!first_ask(d, uri)) continue;
    bool font = u.find(".ttf") != std::string::npos || u.find(".woff") != std::string::npos;
    NMHL_LOAD_DATA rec{};
    rec.hdr.code = HLN_LOAD_DATA;
    rec.uri = uri.c_str();
    rec.dataType = font ? HLRT_DATA_FONT : HLRT_DATA_IMAGE;
    notify(d, HLN_LOAD_DATA, &rec);
  }
}

void import_sheet(hl_document* d, std::string_view prelude, const std::shared_ptr<const media_rule>& media) {
  std::string p = without_comments(prelude);
  size_t end = 0;
  std::string u = address_at(p, &end);
  if (u.empty()) return;
  std::u16string uri = utf8_to_utf16(u);
  if (!first_ask(d, uri)) return;
  std::string rest = trim(std::string_view(p).substr(end));
  d->pending_loads.push_back({uri, HLRT_DATA_STYLE, rest.empty() ? media : parse_media(rest, media)});
  NMHL_LOAD_DATA rec{};
  rec.uri = uri.c_str();
  rec.dataType = HLRT_DATA_STYLE;
  notify(d, HLN_LOAD_DATA, &rec);
}

// `value !important`: the value without the mark, and whether it was there.
bool take_important(std::string& value) {
  static constexpr std::string_view kMark = "important";
  if (value.size() < kMark.size() || !ascii_iequal(std::string_view(value).substr(value.size() - kMark.size()), kMark))
    return false;
  size_t bang = value.size() - kMark.size();
  while (bang > 0 && css_scanner::blank(value[bang - 1])) --bang;
  if (bang == 0 || value[bang - 1] != '!') return false;
  value = trim(std::string_view(value).substr(0, bang - 1));
  return true;
}

void add_rules(hl_document* d, std::string_view selectors, std::string_view body,
               const std::shared_ptr<const media_rule>& media) {
  collect_urls(d, body);
  css_scanner sc(body);
  for (size_t p = 0; p < body.size();) {
    size_t semi = sc.find(p, ";");
    std::string_view decl = body.substr(p, semi - p);
    p = semi + 1;
    size_t colon = css_scanner(decl).find(0, ":");
    if (colon >= decl.size()) continue;
    std::string prop = ascii_lower(without_comments(decl.substr(0, colon)));
    if (prop != "behavior" && prop != "context-menu") continue;
    std::string value = without_comments(decl.substr(colon + 1));
    bool important = take_important(value);
    std::string menu;
    if (prop == "context-menu") {
      // context-menu: selector(menu#list_menu)
      size_t b = value.find('('), e = value.rfind(')');
      if (b != std::string::npos && e != std::string::npos && e > b)
        menu = trim(std::string_view(value).substr(b + 1, e - b - 1));
      value.clear();
    }
    if (value.empty() && menu.empty()) continue;
    // Each selector of the list is its own rule, with its own specificity. One the engine does not
    // understand gives nothing, and the others of the list still apply.
    for (const std::string& one : split_list(selectors)) {
      if (one.empty()) continue;
      auto compiled = compile_selector(one);
      d->behavior_rules.push_back({one, value, menu, d->behavior_rules.size(), compiled ? specificity(*compiled) : 0,
                                   important, compiled, media});
    }
  }
}

// @media blocks nest no deeper than this: the rules of deeper blocks are dropped, and a sheet of nothing
// but opening blocks cannot exhaust the stack.
constexpr unsigned kMaxMediaNesting = 16;

void parse_rules(hl_document* d, std::string_view css, const std::shared_ptr<const media_rule>& media,
                 unsigned depth = 0) {
  css_scanner sc(css);
  size_t i = 0;
  while (i < css.size()) {
    char c = css[i];
    if (css_scanner::blank(c)) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      i = sc.skip_comment(i);
      continue;
    }
    // The markers a style element may wrap its sheet in.
    if (css.compare(i, 4, "<!--") == 0) {
      i += 4;
      continue;
    }
    if (css.compare(i, 3, "-->") == 0) {
      i += 3;
      continue;
    }
    if (c == '@') {
      size_t stop = sc.find(i, ";{");
      size_t name_end = i + 1;
      while (name_end < css.size() && css_scanner::ident_char(css[name_end])) ++name_end;
      std::string name = ascii_lower(css.substr(i + 1, name_end - i - 1));
      std::string_view prelude = css.substr(name_end, stop - name_end);
      if (stop >= css.size() || css[stop] == ';') {
        if (name == "import") import_sheet(d, prelude, media);
        i = stop + 1;
        continue;
      }
      size_t close = sc.find(stop + 1, "}");
      std::string_view block = css.substr(stop + 1, close - stop - 1);
      // @media nests rules; the others (@font-face, @keyframes, @supports, …) only refer to resources.
      if (name != "media") collect_urls(d, block);
      else if (depth < kMaxMediaNesting) parse_rules(d, block, parse_media(prelude, media), depth + 1);
      i = close + 1;
      continue;
    }
    size_t brace = sc.find(i, "{");
    if (brace >= css.size()) break;
    size_t close = sc.find(brace + 1, "}");
    add_rules(d, without_comments(css.substr(i, brace - i)), css.substr(brace + 1, close - brace - 1), media);
    i = close + 1;
  }
}

void attach_behavior(hl_document* d, hl_node* n, const std::string& name) {
  NMHL_ATTACH_BEHAVIOR rec{};
  rec.element = handle(n);
  rec.behaviorName = name.c_str();
  if (d->notify) {
    notify(d, HLN_ATTACH_BEHAVIOR, &rec);
  } else if (event_handler* h = behavior::find(name.c_str(), handle(n))) {
    // No host to ask: the registered behaviors are the only ones there are.
    rec.elementProc = &event_handler::element_proc;
    rec.elementTag = h;
    rec.elementEvents = h->subscribed_to;
  }
  if (!rec.elementProc) return;
  n->handlers.push_back({rec.elementProc, rec.elementTag, rec.elementEvents, true});
  INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
  rec.elementProc(rec.elementTag, handle(n), HANDLE_INITIALIZATION, &p);
}

}  // namespace

void add_style_sheet(hl_document* d, std::string_view css) { parse_rules(d, css, nullptr); }

namespace {

// The cascade among the rules that give one property: important ones first, then the more specific
// selector, then the later rule.
bool outranks(const hl_style_rule& r, const hl_style_rule* best) {
  if (!best) return true;
  if (r.important != best->important) return r.important;
  return r.specificity >= best->specificity;  // rules come in order: a tie goes to the later one
}

template <class Gives>
const hl_style_rule* winning_rule(const hl_document* d, const hl_node* n, Gives gives) {
  const hl_style_rule* best = nullptr;
  for (const hl_style_rule& r : d->behavior_rules) {
    if (!gives(r) || !r.compiled || !outranks(r, best)) continue;
    if (matches(*r.compiled, n, nullptr) && media_matches(r.media.get())) best = &r;
  }
  return best;
}

}  // namespace

// The `behavior:` of the element's own style attribute, "" when it gives none. It outranks every rule.
std::string inline_behavior(const hl_node* n) {
  const std::u16string* style = n->is_text ? nullptr : attr(n, "style");
  if (!style) return std::string();
  const std::string text = utf16_to_utf8(*style);
  std::string_view rest = text;
  std::string found;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view decl = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    if (ascii_lower(trim(decl.substr(0, colon))) == "behavior") found = trim(decl.substr(colon + 1));
  }
  return found;
}

std::string behavior_of(const hl_document* d, const hl_node* n) {
  if (n->is_text) return std::string();
  if (std::string own = inline_behavior(n); !own.empty()) return own;
  const hl_style_rule* best = winning_rule(d, n, [](const hl_style_rule& r) { return !r.behavior.empty(); });
  return best ? best->behavior : std::string();
}

hl_node* context_menu_of(const hl_document* d, const hl_node* n) {
  for (; n; n = n->parent) {
    if (n->is_text) continue;
    const hl_style_rule* best = winning_rule(d, n, [](const hl_style_rule& r) { return !r.context_menu.empty(); });
    if (best) return d->root ? select_first(d->root, best->context_menu) : nullptr;
  }
  return nullptr;
}

void apply_own_behavior(hl_document* d, hl_node* n);

void restyle(hl_document* d, hl_node* n) {
  if (!d || n->is_text || !n->attached || (d->behavior_rules.empty() && inline_behavior(n).empty())) return;
  std::string now = behavior_of(d, n);
  if (now == "none") now.clear();
  if (now == n->behavior_name) return;
  // Detach what the old name attached, then attach by the new one.
  std::vector<hl_handler> old;
  auto& hs = n->handlers;
  for (auto it = hs.begin(); it != hs.end();) {
    if (it->from_behavior) {
      old.push_back(*it);
      it = hs.erase(it);
    } else {
      ++it;
    }
  }
  for (const hl_handler& h : old) {
    INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
    h.proc(h.tag, handle(n), HANDLE_INITIALIZATION, &p);
  }
  n->behavior_name.clear();
  apply_own_behavior(d, n);  // only this element: its children keep what they have
}

void apply_own_behavior(hl_document* d, hl_node* n) {
  if (!n->behavior_name.empty() || (d->behavior_rules.empty() && inline_behavior(n).empty())) return;
  std::string b = behavior_of(d, n);
  if (b.empty() || b == "none") return;
  n->behavior_name = b;
  // "behavior: a b" attaches both, in order.
  size_t s = 0;
  while (s < b.size()) {
    size_t e = b.find(' ', s);
    std::string one = b.substr(s, e == std::string::npos ? std::string::npos : e - s);
    if (!one.empty()) attach_behavior(d, n, one);
    if (e == std::string::npos) break;
    s = e + 1;
  }
}

void apply_behaviors(hl_document* d, hl_node* n) {
  if (n->is_text) return;
  apply_own_behavior(d, n);
  children_snapshot kids(n);
  for (hl_node* k : kids) apply_behaviors(d, k);
}

// The host may answer a load with a message box whose nested loop changes the page being walked: the node
// and its children are held for the walk, and the address is copied, so nothing it still uses is freed.
void load_resources(hl_document* d, hl_node* n) {
  if (n->is_text) return;
  node_hold keep(n);
  auto ask = [&](std::u16string uri, unsigned kind) {
    if (uri.empty() || !first_ask(d, uri)) return;
    if (kind == HLRT_DATA_STYLE) d->pending_loads.push_back({uri, kind, nullptr});
    NMHL_LOAD_DATA rec{};
    rec.uri = uri.c_str();
    rec.dataType = kind;
    rec.principal = handle(n);
    notify(d, HLN_LOAD_DATA, &rec);
    if (rec.outData && kind == HLRT_DATA_STYLE)
      data_ready(d, uri, std::string_view(static_cast<const char*>(rec.outData), rec.outDataSize));
  };
  if (tag_is(n, "style")) {
    if (const std::u16string* src = attr(n, "src")) ask(*src, HLRT_DATA_STYLE);
    add_style_sheet(d, utf16_to_utf8(inner_text(n)));
  } else if (tag_is(n, "link")) {
    const std::u16string* rel = attr(n, "rel");
    const std::u16string* href = attr(n, "href");
    if (href && rel && ascii_iequal16(*rel, u"stylesheet")) ask(*href, HLRT_DATA_STYLE);
  } else if (tag_is(n, "img")) {
    if (const std::u16string* src = attr(n, "src")) ask(*src, HLRT_DATA_IMAGE);
  }
  children_snapshot kids(n);
  for (hl_node* k : kids) ++k->refs;
  for (hl_node* k : kids) load_resources(d, k);
  for (hl_node* k : kids) {
    --k->refs;
    release_if_orphan(k);
  }
}

bool data_ready(hl_document* d, std::u16string_view uri, std::string_view data) {
  for (auto it = d->pending_loads.begin(); it != d->pending_loads.end(); ++it) {
    if (it->uri != uri) continue;
    unsigned kind = it->kind;
    std::shared_ptr<const media_rule> media = it->media;
    d->pending_loads.erase(it);
    if (kind == HLRT_DATA_STYLE) {
      parse_rules(d, data, media);
      if (d->root && !d->loading) apply_behaviors(d, d->root);
    }
    return true;
  }
  return false;  // nothing asked for it; images and fonts are the browser's
}

}  // namespace htmlayout::engine
