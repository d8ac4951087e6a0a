// The selector matcher: type, universal, #id, .class, attribute tests, state pseudo-classes, descendant,
// child and sibling combinators and comma lists. Matching goes right to left from the candidate element.
#include "platform/htmlayout/engine.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

namespace htmlayout::engine {

// One condition of a compound. An id or class test uses value, an attribute test uses name and
// value, and a state test uses state_bits with negate. The parser fills it by position, so kind,
// name and value must stay in this order.
struct simple_test {
  enum kind_t {
    id,
    cls,
    attr_present,
    attr_equals,
    attr_word,
    attr_prefix,
    attr_suffix,
    attr_contains,
    attr_dash,
    state,
    first_child,
    last_child,
    root,
    never
  } kind;
  std::string name;
  std::u16string value;
  uint32_t state_bits = 0;
  bool negate = false;  // :enabled and friends
};

// Kept in written order, left to right. "ul > li a" becomes ul with combinator 0, li with '>' and
// a with ' '.
struct compound {
  std::string tag;  // "" for any
  std::vector<simple_test> tests;
  char combinator = 0;  // how this compound relates to the one on its left: ' ', '>', '+', '~'
};

// One sequence of compounds per comma-separated part; an element matches when one of them does.
struct selector {
  std::vector<std::vector<compound>> alternatives;
};

namespace {

// Bytes from 0x80 up count as identifier characters, so a name with multi-byte UTF-8 letters is
// read whole.
bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

struct state_name {
  const char* name;
  uint32_t bits;
  bool negate;
};

// A negated row tests that the bit is clear: enabled has no bit of its own and reads
// STATE_DISABLED the other way round.
const state_name kStates[] = {
    {"link", STATE_LINK, false},
    {"hover", STATE_HOVER, false},
    {"active", STATE_ACTIVE, false},
    {"focus", STATE_FOCUS, false},
    {"visited", STATE_VISITED, false},
    {"current", STATE_CURRENT, false},
    {"checked", STATE_CHECKED, false},
    {"disabled", STATE_DISABLED, false},
    {"enabled", STATE_DISABLED, true},
    {"readonly", STATE_READONLY, false},
    {"expanded", STATE_EXPANDED, false},
    {"collapsed", STATE_COLLAPSED, false},
    {"empty", STATE_EMPTY, false},
    {"busy", STATE_BUSY, false},
    {"drag-over", STATE_DRAG_OVER, false},
    {"drop-target", STATE_DROP_TARGET, false},
    {"moving", STATE_MOVING, false},
    {"drag-source", STATE_DRAG_SOURCE, false},
    {"pressed", STATE_PRESSED, false},
    {"popup", STATE_POPUP, false},
    {"incomplete", STATE_INCOMPLETE, false},
    {"focusable", STATE_FOCUSABLE, false},
};

// A recursive descent over the text with i_ as the one cursor. A method that returns false leaves
// the cursor and its output half done, so the result of a failed parse must be thrown away, as
// compile_selector does.
class selector_parser {
 public:
  explicit selector_parser(std::string_view s) : s_(s) {}

  // One bad part fails the whole list. A trailing comma does too, since complex then finds no
  // compound after it.
  bool parse(selector& out) {
    for (;;) {
      std::vector<compound> seq;
      if (!complex(seq)) return false;
      out.alternatives.push_back(std::move(seq));
      skip();
      if (i_ >= s_.size()) return true;
      if (s_[i_] != ',') return false;
      ++i_;
    }
  }

 private:
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // May return an empty string without moving the cursor; where a name is required, the caller has
  // to check for that.
  std::string ident() {
    size_t b = i_;
    while (i_ < s_.size() && ident_char(s_[i_])) ++i_;
    return std::string(s_.substr(b, i_ - b));
  }

  bool complex(std::vector<compound>& seq) {
    skip();
    char comb = 0;
    for (;;) {
      compound c;
      if (!compound_sel(c)) return false;
      c.combinator = comb;
      seq.push_back(std::move(c));
      // Remembering the position before the blanks tells "a b", a descendant, from two pieces that
      // touch and cannot be joined, such as "*b", which is refused.
      size_t before = i_;
      skip();
      if (i_ >= s_.size() || s_[i_] == ',') return true;
      // Tested before the blank case, so that "a > b" gives '>' and not a descendant combinator.
      // After a combinator the loop needs another compound, so "a >" fails.
      if (s_[i_] == '>' || s_[i_] == '+' || s_[i_] == '~') {
        comb = s_[i_++];
        skip();
      } else if (i_ > before) {
        comb = ' ';
      } else {
        return false;
      }
    }
  }

  // Reads an optional tag or '*', then any run of tests with no blanks between them. '*' leaves
  // the tag empty, which matches every element and adds nothing to the specificity.
  bool compound_sel(compound& c) {
    bool any = false;
    if (i_ < s_.size() && s_[i_] == '*') {
      ++i_;
      any = true;
    } else if (i_ < s_.size() && ident_char(s_[i_])) {
      // match_compound compares tags exactly, so the case is settled here.
      c.tag = ascii_lower(ident());
      any = true;
    }
    while (i_ < s_.size()) {
      char ch = s_[i_];
      if (ch == '#' || ch == '.') {
        ++i_;
        std::string n = ident();
        if (n.empty()) return false;
        simple_test t{ch == '#' ? simple_test::id : simple_test::cls, {}, utf8_to_utf16(n)};
        c.tests.push_back(std::move(t));
      } else if (ch == '[') {
        ++i_;
        if (!attribute(c)) return false;
      } else if (ch == ':') {
        ++i_;
        // A second colon is accepted, so "::name" is looked up just as ":name" is.
        if (i_ < s_.size() && s_[i_] == ':') ++i_;
        std::string n = ascii_lower(ident());
        // An unknown pseudo-class stays a test that fails instead of a syntax error: in "a:foo, b"
        // the first part matches nothing and b still works.
        simple_test t{simple_test::never, {}, {}};
        if (n == "first-child") t.kind = simple_test::first_child;
        else if (n == "last-child") t.kind = simple_test::last_child;
        else if (n == "root") t.kind = simple_test::root;
        else
          for (const state_name& sn : kStates)
            if (n == sn.name) {
              t.kind = simple_test::state;
              t.state_bits = sn.bits;
              t.negate = sn.negate;
            }
        c.tests.push_back(std::move(t));
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  // Entered with the cursor just past '['; on success it leaves it just past ']'.
  bool attribute(compound& c) {
    skip();
    std::string name = ident();
    if (name.empty()) return false;
    skip();
    simple_test t{simple_test::attr_present, name, {}};
    if (i_ < s_.size() && s_[i_] != ']') {
      char op = s_[i_];
      if (op == '=') {
        t.kind = simple_test::attr_equals;
        ++i_;
      } else if ((op == '~' || op == '^' || op == '$' || op == '*' || op == '|') && i_ + 1 < s_.size() &&
                 s_[i_ + 1] == '=') {
        t.kind = op == '~'   ? simple_test::attr_word
                 : op == '^' ? simple_test::attr_prefix
                 : op == '$' ? simple_test::attr_suffix
                 : op == '*' ? simple_test::attr_contains
                             : simple_test::attr_dash;
        i_ += 2;
      } else {
        return false;
      }
      skip();
      if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
        char q = s_[i_++];
        // A quoted value runs to the next quote of the same kind, so it may hold blanks and ']'.
        // An unquoted one ends at either of these.
        size_t e = s_.find(q, i_);
        if (e == std::string_view::npos) return false;
        t.value = utf8_to_utf16(s_.substr(i_, e - i_));
        i_ = e + 1;
      } else {
        size_t b = i_;
        while (i_ < s_.size() && s_[i_] != ']' && s_[i_] != ' ') ++i_;
        t.value = utf8_to_utf16(s_.substr(b, i_ - b));
      }
      skip();
    }
    if (i_ >= s_.size() || s_[i_] != ']') return false;
    ++i_;
    c.tests.push_back(std::move(t));
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// The first switch settles the tests that need no attribute named by the selector. The rest share
// one lookup, and a missing attribute fails them all.
bool test_one(const simple_test& t, const hl_node* n) {
  switch (t.kind) {
    case simple_test::id: {
      const std::u16string* v = attr(n, "id");
      return v && *v == t.value;
    }
    case simple_test::cls: return has_class(n, t.value);
    // One matching bit is enough. For :enabled on an element that is not disabled this is false !=
    // true, which holds.
    case simple_test::state: return ((n->states & t.state_bits) != 0) != t.negate;
    case simple_test::first_child: return element_index(n) == 0;
    case simple_test::last_child: {
      // A node without a parent has no siblings to be last among, so it does not match.
      if (!n->parent) return false;
      for (auto it = n->parent->children.rbegin(); it != n->parent->children.rend(); ++it)
        if (!(*it)->is_text) return *it == n;
      return false;
    }
    // A parentless node with no owner, such as the top of a subtree that belongs to no document,
    // is not :root.
    case simple_test::root: return !n->parent && n->owner;
    case simple_test::never: return false;
    default: break;
  }
  const std::u16string* v = attr(n, t.name);
  if (!v) return false;
  const std::u16string& a = *v;
  switch (t.kind) {
    case simple_test::attr_present: return true;
    case simple_test::attr_equals: return a == t.value;
    // An empty value would compare equal to the start of every string, so it is ruled out first;
    // the suffix and substring tests do the same.
    case simple_test::attr_prefix: return !t.value.empty() && a.compare(0, t.value.size(), t.value) == 0;
    case simple_test::attr_suffix:
      // The length check must come before the subtraction, which would wrap for an attribute
      // shorter than the value.
      return !t.value.empty() && a.size() >= t.value.size() &&
             a.compare(a.size() - t.value.size(), t.value.size(), t.value) == 0;
    case simple_test::attr_contains: return !t.value.empty() && a.find(t.value) != std::u16string::npos;
    case simple_test::attr_dash:
      // "en" accepts "en" and "en-US" but not "english": the character right after the prefix must
      // be a dash.
      return a == t.value ||
             (a.size() > t.value.size() && a.compare(0, t.value.size(), t.value) == 0 && a[t.value.size()] == u'-');
    // Compares the words between spaces one by one. For "a bc" the words are at 0 to 1 and 2 to 4,
    // so "bc" matches and "b" does not. An empty value matches no word.
    case simple_test::attr_word: {
      size_t i = 0;
      while (i < a.size()) {
        while (i < a.size() && a[i] == u' ') ++i;
        size_t j = a.find(u' ', i);
        if (j == std::u16string::npos) j = a.size();
        if (j > i && a.compare(i, j - i, t.value) == 0) return true;
        i = j;
      }
      return false;
    }
    default: return false;
  }
}

bool match_compound(const compound& c, const hl_node* n) {
  if (n->is_text) return false;
  if (!c.tag.empty() && c.tag != n->tag) return false;
  for (const simple_test& t : c.tests)
    if (!test_one(t, n)) return false;
  return true;
}

// Text nodes are stepped over, so in "a + b" there may be text between the two elements.
const hl_node* prev_element(const hl_node* n) {
  if (!n->parent) return nullptr;
  const hl_node* prev = nullptr;
  for (const hl_node* k : n->parent->children) {
    if (k == n) return prev;
    if (!k->is_text) prev = k;
  }
  return nullptr;
}

// Does seq[0..k] match with seq[k] on n? Ancestors are limited to those inside scope (when given).
bool match_from(const std::vector<compound>& seq, size_t k, const hl_node* n, const hl_node* scope) {
  if (!match_compound(seq[k], n)) return false;
  if (k == 0) return true;
  char comb = seq[k].combinator;
  if (comb == '>' || comb == ' ') {
    for (const hl_node* p = n->parent; p; p = p->parent) {
      // The climb stops above scope, so scope itself can still stand for a compound on the left,
      // though select_all does not return it.
      if (scope && p == scope->parent) return false;
      // A failure further left sends the search on to the next ancestor. For "div > p span" in
      // div, p, b, p, span, the inner p fails because its parent is b, and the outer p then
      // matches.
      if (match_from(seq, k - 1, p, scope)) return true;
      if (comb == '>') return false;
    }
    return false;
  }
  // '~' tries each earlier sibling element in turn, while '+' gives up after the nearest one.
  for (const hl_node* p = prev_element(n); p; p = prev_element(p)) {
    if (match_from(seq, k - 1, p, scope)) return true;
    if (comb == '+') return false;
  }
  return false;
}

}  // namespace

// Returns null for text that does not parse, and callers must check for it.
std::shared_ptr<const selector> compile_selector(std::string_view text) {
  // Pages ask for the same few selectors over and over; keep the compiled forms.
  static std::unordered_map<std::string, std::shared_ptr<const selector>> cache;
  auto it = cache.find(std::string(text));
  if (it != cache.end()) return it->second;
  auto s = std::make_shared<selector>();
  // The null result is cached as well, so a bad selector is not parsed again at each use.
  if (!selector_parser(text).parse(*s)) s.reset();
  // Bounds the cache by emptying it. Callers hold a shared_ptr, so a selector in use survives
  // this.
  if (cache.size() > 4096) cache.clear();
  cache.emplace(std::string(text), s);
  return s;
}

bool matches(const selector& s, const hl_node* n, const hl_node* scope) {
  for (const auto& seq : s.alternatives)
    if (!seq.empty() && match_from(seq, seq.size() - 1, n, scope)) return true;
  return false;
}

uint32_t specificity(const selector& s) {
  uint32_t best = 0;
  for (const auto& seq : s.alternatives) {
    uint32_t ids = 0, classes = 0, types = 0;
    for (const compound& c : seq) {
      if (!c.tag.empty()) ++types;
      for (const simple_test& t : c.tests) ++(t.kind == simple_test::id ? ids : classes);
    }
    // Without the cap, 256 classes would carry into the byte of the ids and outrank a real id.
    auto cap = [](uint32_t v) { return v > 255 ? 255u : v; };
    best = std::max(best, cap(ids) << 16 | cap(classes) << 8 | cap(types));
  }
  return best;
}

namespace {

// Elements by id, over every tree (pages, detached subtrees, elements not yet inserted).
std::mutex g_index_lock;
// Several elements may share an id, in the order they were indexed. The pointers are plain, so a
// node must be taken out before it is freed.
std::unordered_map<std::u16string, std::vector<hl_node*>> g_ids;

// a before b in document order; both under one top.
bool before_in_tree(const hl_node* a, const hl_node* b) {
  // Builds both paths up to the top and walks them down together to where they part; the order of
  // the two children there decides. Without a common top there would be no shared parent to look
  // in.
  std::vector<const hl_node*> pa, pb;
  for (const hl_node* n = a; n; n = n->parent) pa.push_back(n);
  for (const hl_node* n = b; n; n = n->parent) pb.push_back(n);
  auto ia = pa.rbegin(), ib = pb.rbegin();
  while (ia != pa.rend() && ib != pb.rend() && *ia == *ib) ++ia, ++ib;
  // An ancestor comes before its descendants. For a equal to b this gives false, as std::sort
  // requires.
  if (ia == pa.rend()) return ib != pb.rend();  // a is an ancestor of b
  if (ib == pb.rend()) return false;
  const hl_node* parent = (*ia)->parent;
  for (const hl_node* k : parent->children) {
    if (k == *ia) return true;
    if (k == *ib) return false;
  }
  return false;
}

}  // namespace

// A node is within itself, and nothing is within a null top.
bool is_within(const hl_node* n, const hl_node* top) {
  for (; n; n = n->parent)
    if (n == top) return true;
  return false;
}

void index_id(hl_node* n) {
  const std::u16string* id = attr(n, "id");
  if (!id || n->is_text) return;
  std::lock_guard<std::mutex> hold(g_index_lock);
  g_ids[*id].push_back(n);
}

// Finds the entry by the id the node has now, so it must run before the attribute is changed or
// removed; otherwise the old entry stays behind.
void unindex_id(hl_node* n) {
  const std::u16string* id = attr(n, "id");
  if (!id || n->is_text) return;
  std::lock_guard<std::mutex> hold(g_index_lock);
  auto it = g_ids.find(*id);
  if (it == g_ids.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), n), v.end());
  if (v.empty()) g_ids.erase(it);
}

// The id that every match must carry, taken from the rightmost compound, or null. With a comma
// list another alternative could match without it, so there is no such id. The pointer lives as
// long as the selector.
const std::u16string* required_id(const selector& s) {
  if (s.alternatives.size() != 1 || s.alternatives[0].empty()) return nullptr;
  for (const simple_test& t : s.alternatives[0].back().tests)
    if (t.kind == simple_test::id && !t.negate) return &t.value;
  return nullptr;
}

void elements_with_id(const hl_node* scope, const std::u16string& id, std::vector<hl_node*>& out) {
  out.clear();
  {
    // The lock covers just the copying, so select_all runs its callback without it and the
    // callback may itself look up ids.
    std::lock_guard<std::mutex> hold(g_index_lock);
    auto it = g_ids.find(id);
    if (it == g_ids.end()) return;
    for (hl_node* k : it->second)
      if (k != scope && is_within(k, scope)) out.push_back(k);
  }
  // The index keeps the order of indexing, while callers such as select_first rely on document
  // order.
  if (out.size() > 1) std::sort(out.begin(), out.end(), before_in_tree);
}

namespace {
// Preorder, which is document order; true means the callback asked to stop, and it ends every
// level. The loop runs over the live child list, so a callback that wants to go on must not change
// it.
bool walk(const hl_node* n, const selector& s, const hl_node* scope, const std::function<bool(hl_node*)>& cb) {
  for (hl_node* k : n->children) {
    if (k->is_text) continue;
    if (matches(s, k, scope) && cb(k)) return true;
    if (walk(k, s, scope, cb)) return true;
  }
  return false;
}
}  // namespace

void select_all(const hl_node* scope, std::string_view text, const std::function<bool(hl_node*)>& cb) {
  if (!scope) return;
  auto s = compile_selector(text);
  if (!s) return;
  // The id index replaces the walk over the whole subtree. The candidates still go through
  // matches, since the id is just one part of the selector: "ul.x #a" also needs the ancestor.
  if (const std::u16string* id = required_id(*s)) {
    std::vector<hl_node*> found;
    elements_with_id(scope, *id, found);
    for (hl_node* k : found)
      if (matches(*s, k, scope) && cb(k)) return;
    return;
  }
  walk(scope, *s, scope, cb);
}

hl_node* select_first(const hl_node* scope, std::string_view text) {
  hl_node* found = nullptr;
  select_all(scope, text, [&](hl_node* n) {
    found = n;
    return true;
  });
  return found;
}

// Tests the node itself, with no scope, so ancestors up to the top of its tree count. A null node,
// a text node or an unreadable selector gives false.
bool test(const hl_node* n, std::string_view text) {
  auto s = compile_selector(text);
  return s && n && !n->is_text && matches(*s, n, nullptr);
}

}  // namespace htmlayout::engine
