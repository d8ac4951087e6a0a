// The tolerant markup parser. It keeps the tree as written: no element is moved to where an HTML5 parser
// would put it (a `menu` in `head` stays there, rows written in a `div` stay in the `div`). Missing end
// tags of cells, rows, list items, options and paragraphs are implied as in HTML 4 tag soup; an end tag
// without an open element is dropped. It never fails: any input gives some tree.
#include "platform/htmlayout/engine.h"
#include "platform/win/utf.h"

#include <cstring>

namespace htmlayout::engine {
namespace {

// The tables hold string_views: a tag is compared by its length first, and every element of a new list
// is looked up in each of them.
bool in_list(std::string_view t, std::initializer_list<std::string_view> l) {
  for (std::string_view x : l)
    if (t == x) return true;
  return false;
}

bool is_void(std::string_view t) {
  switch (t.size()) {
    case 2: return t == "br" || t == "hr";
    case 3: return t == "img" || t == "col" || t == "wbr";
    case 4: return t == "meta" || t == "link" || t == "area" || t == "base";
    case 5: return t == "input" || t == "param" || t == "frame" || t == "embed";
    case 6: return t == "source" || t == "keygen";
    default: return false;
  }
}

bool is_raw(std::string_view t) { return t == std::string_view("style") || t == std::string_view("script"); }
bool is_rcdata(std::string_view t) { return in_list(t, {"textarea", "plaintext", "title"}); }

struct implied_rule {
  std::string_view tag;
  std::initializer_list<std::string_view> closes;
  std::initializer_list<std::string_view> boundary;
};

// For a start tag: which open elements it ends, and where the search for them stops.
const implied_rule* rule_for(std::string_view tag) {
  static const implied_rule rules[] = {
      {"li", {"li"}, {"ul", "ol", "menu", "table", "div"}},
      {"option", {"option"}, {"select", "widget", "optgroup", "datalist"}},
      {"optgroup", {"option", "optgroup"}, {"select", "widget"}},
      {"td", {"td", "th"}, {"tr", "table"}},
      {"th", {"td", "th"}, {"tr", "table"}},
      {"tr", {"td", "th", "tr"}, {"table", "tbody", "thead", "tfoot"}},
      {"tbody", {"td", "th", "tr", "tbody", "thead", "tfoot"}, {"table"}},
      {"thead", {"td", "th", "tr", "tbody", "thead", "tfoot"}, {"table"}},
      {"tfoot", {"td", "th", "tr", "tbody", "thead", "tfoot"}, {"table"}},
      {"dt", {"dt", "dd"}, {"dl"}},
      {"dd", {"dt", "dd"}, {"dl"}},
      {"p", {"p"}, {"div", "td", "th", "li", "body", "table", "ul", "ol", "form", "widget", "popup"}},
  };
  for (const implied_rule& r : rules)
    if (tag == r.tag) return &r;
  return nullptr;
}

// Where the search for the open element of an end tag stops.
bool end_boundary(std::string_view tag, std::string_view open) {
  if (in_list(tag, {"td", "th", "tr", "tbody", "thead", "tfoot"})) return open == "table";
  if (tag == "li") return in_list(open, {"ul", "ol", "menu"});
  if (tag == "option") return in_list(open, {"select", "widget"});
  return false;
}

struct named_ref {
  const char* name;
  char16_t ch;
};

const named_ref kNamedRefs[] = {
    {"amp", u'&'},     {"lt", u'<'},       {"gt", u'>'},      {"quot", u'"'},    {"apos", u'\''},   {"nbsp", 0xA0},
    {"copy", 0xA9},    {"reg", 0xAE},      {"trade", 0x2122}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"mdash", 0x2014},
    {"ndash", 0x2013}, {"hellip", 0x2026}, {"times", 0xD7},   {"larr", 0x2190},  {"uarr", 0x2191},  {"rarr", 0x2192},
    {"darr", 0x2193},  {"bull", 0x2022},   {"middot", 0xB7},  {"deg", 0xB0},     {"euro", 0x20AC},  {"sect", 0xA7},
    {"para", 0xB6},    {"plusmn", 0xB1},   {"shy", 0xAD},     {"ensp", 0x2002},  {"emsp", 0x2003},  {"thinsp", 0x2009},
    {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"check", 0x2713},
};

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A reference to NUL becomes U+FFFD, as browsers decode it: a NUL in a node's text would cut it short
// wherever the text is handed on as a C string.
void append_cp(std::u16string& out, uint32_t cp) { vxutf::appendUtf16(out, cp == 0 ? vxutf::replacement : cp); }

// Most text of the pages is ASCII: widened in one pass, without decoding each character.
std::u16string widen(std::string_view s) {
  unsigned char high = 0;
  for (char c : s) high |= static_cast<unsigned char>(c);
  if (high >= 0x80) return utf8_to_utf16(s);
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char16_t>(s[i]);
  return out;
}

// Text with character references decoded; an unknown or unfinished reference stays as written.
std::u16string decode(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return widen(s);
  std::u16string out;
  size_t i = 0, plain = 0;
  auto flush = [&](size_t end) {
    if (end > plain) out += widen(s.substr(plain, end - plain));
  };
  while (i < s.size()) {
    if (s[i] != '&') {
      ++i;
      continue;
    }
    size_t semi = s.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) {
      ++i;
      continue;
    }
    std::string_view ref = s.substr(i + 1, semi - i - 1);
    bool ok = false;
    uint32_t cp = 0;
    if (ref.size() >= 2 && ref[0] == '#') {
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      ok = !digits.empty() && digits.size() <= 7;
      for (char c : digits) {
        int v = (c >= '0' && c <= '9')          ? c - '0'
                : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : -1;
        if (v < 0) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      }
    } else {
      for (const named_ref& r : kNamedRefs)
        if (ref == r.name) {
          cp = r.ch;
          ok = true;
          break;
        }
    }
    if (!ok) {
      ++i;
      continue;
    }
    flush(i);
    append_cp(out, cp);
    i = semi + 1;
    plain = i;
  }
  flush(s.size());
  return out;
}

// The attributes of one start tag as they are read: the first of duplicated names wins; the short forms of
// the engine's markup, <div.name> and <div #id>, give a class, which joins the class attribute at the end,
// and an id.
struct tag_attributes {
  std::vector<std::pair<std::string, std::u16string>>& list;
  std::u16string classes;

  void add(std::string name, std::u16string value) {
    if (name[0] == '.' || name[0] == '#') {
      std::u16string v = utf8_to_utf16(std::string_view(name).substr(1));
      if (name[0] == '.') {
        if (!classes.empty()) classes += u' ';
        classes += v;
        return;
      }
      name = "id";
      value = v;
    }
    for (auto& a : list)
      if (ascii_iequal(a.first, name)) return;  // the first of duplicated attributes wins
    list.emplace_back(std::move(name), std::move(value));
  }

  void merge_classes() {
    if (classes.empty()) return;
    bool merged = false;
    for (auto& a : list)
      if (ascii_iequal(a.first, "class")) {
        a.second = a.second.empty() ? classes : a.second + u' ' + classes;
        merged = true;
      }
    if (!merged) list.emplace_back("class", classes);
  }
};

class parser {
 public:
  explicit parser(std::string_view src) : s_(src) {
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") s_.remove_prefix(3);
  }

  // Parses into `top`, whose children receive the top-level nodes.
  void run(hl_node* top, bool document) {
    document_ = document;
    stack_.push_back(top);
    while (pos_ < s_.size()) {
      size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) {
        text(s_.substr(pos_));
        break;
      }
      if (lt > pos_) text(s_.substr(pos_, lt - pos_));
      pos_ = lt;
      if (!markup()) {
        text(s_.substr(pos_, 1));
        ++pos_;
      }
    }
  }

 private:
  hl_node* top() { return stack_.back(); }

  void text(std::string_view t) {
    if (t.empty()) return;
    append_text(decode(t));
  }

  void append_text(std::u16string&& d) {
    hl_node* parent = top();
    if (!parent->children.empty() && parent->children.back()->is_text) {
      parent->children.back()->text += d;
      return;
    }
    adopt(parent, new_text(std::move(d)));
  }

  // Most elements have a few children: room for four at once spares the vector's first regrowths.
  static void adopt(hl_node* parent, hl_node* n) {
    n->parent = parent;
    if (parent->children.empty()) parent->children.reserve(4);
    parent->children.push_back(n);
  }

  // The markup at pos_ ('<'); false when it is not markup and the '<' is text.
  bool markup() {
    std::string_view rest = s_.substr(pos_);
    if (rest.substr(0, 4) == "<!--") {
      size_t end = s_.find("-->", pos_ + 4);
      pos_ = end == std::string_view::npos ? s_.size() : end + 3;
      return true;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      size_t end = s_.find("]]>", pos_ + 9);
      std::string_view body = s_.substr(pos_ + 9,
                                        end == std::string_view::npos ? std::string_view::npos : end - pos_ - 9);
      append_text(utf8_to_utf16(body));
      pos_ = end == std::string_view::npos ? s_.size() : end + 3;
      return true;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
      size_t end = s_.find('>', pos_);
      pos_ = end == std::string_view::npos ? s_.size() : end + 1;
      return true;
    }
    if (rest.size() >= 2 && rest[1] == '/') return end_tag();
    if (rest.size() >= 2 && ((rest[1] >= 'a' && rest[1] <= 'z') || (rest[1] >= 'A' && rest[1] <= 'Z')))
      return start_tag();
    return false;
  }

  bool end_tag() {
    size_t i = pos_ + 2;
    size_t b = i;
    while (i < s_.size() && name_char(s_[i])) ++i;
    if (i == b) {  // "</>" or "</ x>": dropped like a browser does
      size_t end = s_.find('>', pos_);
      pos_ = end == std::string_view::npos ? s_.size() : end + 1;
      return true;
    }
    std::string tag = ascii_lower(s_.substr(b, i - b));
    size_t end = s_.find('>', i);
    pos_ = end == std::string_view::npos ? s_.size() : end + 1;
    close(tag);
    return true;
  }

  void close(const std::string& tag) {
    for (size_t k = stack_.size(); k-- > 1;) {
      const std::string& t = stack_[k]->tag;
      if (t == tag) {
        stack_.resize(k);
        return;
      }
      if (end_boundary(tag, t)) return;
    }
  }

  bool start_tag() {
    size_t i = pos_ + 1;
    size_t b = i;
    while (i < s_.size() && name_char(s_[i])) ++i;
    std::string tag = ascii_lower(s_.substr(b, i - b));
    tag_attributes attrs{scratch_attrs_, {}};
    attrs.list.clear();
    // Suffixes written into the tag name itself.
    while (i < s_.size() && (s_[i] == '.' || s_[i] == '#')) {
      size_t nb = i++;
      while (i < s_.size() && (name_char(s_[i]))) ++i;
      if (i > nb + 1) attrs.add(std::string(s_.substr(nb, i - nb)), u"");
    }
    bool self_closing = attributes(i, attrs);
    pos_ = i;
    attrs.merge_classes();
    open(tag, attrs.list, self_closing);
    return true;
  }

  // The attributes of a start tag from `i` to its end, which `i` is left after; true when the tag closes
  // itself ("/>").
  bool attributes(size_t& i, tag_attributes& attrs) {
    for (;;) {
      while (i < s_.size() && space(s_[i])) ++i;
      if (i >= s_.size()) return false;
      char c = s_[i];
      if (c == '>') {
        ++i;
        return false;
      }
      if (c == '/') {
        ++i;
        if (i < s_.size() && s_[i] == '>') {
          ++i;
          return true;
        }
        continue;
      }
      size_t nb = i;
      while (i < s_.size() && !space(s_[i]) && s_[i] != '=' && s_[i] != '>' &&
             !(s_[i] == '/' && i + 1 < s_.size() && s_[i + 1] == '>'))
        ++i;
      if (i == nb) {  // a stray '=' or quote
        ++i;
        continue;
      }
      std::string name(s_.substr(nb, i - nb));
      std::u16string value = attribute_value(i);
      attrs.add(std::move(name), std::move(value));
    }
  }

  // The value after an attribute's name at `i`, quoted or not, which `i` is left after; "" for a name
  // without '=' (`i` stays).
  std::u16string attribute_value(size_t& i) {
    size_t save = i;
    while (i < s_.size() && space(s_[i])) ++i;
    if (i >= s_.size() || s_[i] != '=') {
      i = save;
      return {};
    }
    ++i;
    while (i < s_.size() && space(s_[i])) ++i;
    if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
      char q = s_[i++];
      size_t vb = i;
      size_t ve = s_.find(q, i);
      if (ve == std::string_view::npos) ve = s_.size();
      i = ve < s_.size() ? ve + 1 : ve;
      return decode(s_.substr(vb, ve - vb));
    }
    size_t vb = i;
    while (i < s_.size() && !space(s_[i]) && s_[i] != '>') ++i;
    return decode(s_.substr(vb, i - vb));
  }

  void open(const std::string& tag, std::vector<std::pair<std::string, std::u16string>>& attrs, bool self_closing) {
    if (document_ && tag == "html" && stack_.size() == 1) {
      // The document's own root: take the attributes, nest nothing.
      for (auto& a : attrs)
        if (!attr(stack_[0], a.first)) {
          const bool id = ascii_iequal(a.first, "id");
          stack_[0]->attrs.push_back(std::move(a));
          if (id) index_id(stack_[0]);
        }
      return;
    }
    if (const implied_rule* r = rule_for(tag)) {
      for (;;) {
        size_t hit = 0;
        for (size_t k = stack_.size(); k-- > 1;) {
          const std::string& t = stack_[k]->tag;
          if (in_list(t, r->closes)) {
            hit = k;
            break;
          }
          if (in_list(t, r->boundary)) break;
        }
        if (!hit) break;
        stack_.resize(hit);
      }
    }
    hl_node* n = new_element_lowered(std::string(tag));
    n->attrs.reserve(attrs.size());
    for (auto& a : attrs) n->attrs.push_back(std::move(a));
    index_id(n);
    adopt(top(), n);
    if (self_closing || is_void(tag)) return;
    if (is_raw(tag) || is_rcdata(tag)) {
      std::string closing = "</" + tag;
      size_t end = find_ci(closing, pos_);
      std::string_view body = s_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
      if (!body.empty()) {
        adopt(n, new_text(is_raw(tag) ? utf8_to_utf16(body) : decode(body)));
      }
      if (end == std::string_view::npos) {
        pos_ = s_.size();
      } else {
        size_t gt = s_.find('>', end);
        pos_ = gt == std::string_view::npos ? s_.size() : gt + 1;
      }
      return;
    }
    stack_.push_back(n);
  }

  size_t find_ci(const std::string& needle, size_t from) const {
    for (size_t k = s_.find('<', from); k != std::string_view::npos; k = s_.find('<', k + 1))
      if (ascii_iequal(s_.substr(k, needle.size()), needle)) return k;
    return std::string_view::npos;
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool document_ = false;
  std::vector<hl_node*> stack_;
  std::vector<std::pair<std::string, std::u16string>> scratch_attrs_;  // one tag's, kept for its capacity
};

void write_node(const hl_node* n, std::string& out);

void write_children(const hl_node* n, std::string& out) {
  bool raw = is_raw(n->tag);
  for (const hl_node* k : n->children) {
    if (k->is_text) out += raw ? utf16_to_utf8(k->text) : escape_text(k->text);
    else write_node(k, out);
  }
}

void write_node(const hl_node* n, std::string& out) {
  if (n->is_text) {
    out += escape_text(n->text);
    return;
  }
  out += '<';
  out += n->tag;
  for (auto& a : n->attrs) {
    out += ' ';
    out += a.first;
    out += "=\"";
    out += escape_text(a.second);
    out += '"';
  }
  out += '>';
  if (is_void(n->tag)) return;
  write_children(n, out);
  out += "</";
  out += n->tag;
  out += '>';
}

}  // namespace

std::vector<hl_node*> parse_html(std::string_view html, std::vector<hl_node*> room) {
  hl_node holder;  // a stand-in parent; its children are handed out
  room.clear();
  holder.children = std::move(room);
  parser(html).run(&holder, false);
  std::vector<hl_node*> out = std::move(holder.children);
  for (hl_node* n : out) n->parent = nullptr;
  return out;
}

hl_node* parse_document(std::string_view html) {
  hl_node* root = new_element("html");
  parser(html).run(root, true);
  return root;
}

std::string write_html(const hl_node* n, bool outer) {
  std::string out;
  if (outer) write_node(n, out);
  else if (!n->is_text) write_children(n, out);
  return out;
}

std::string escape_text(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  std::string u = utf16_to_utf8(s);
  for (char c : u) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace htmlayout::engine
