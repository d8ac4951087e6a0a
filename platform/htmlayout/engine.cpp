// Nodes and pages: lifetime, reference counts, mutations and their journal patches.
#include "platform/htmlayout/engine.h"

#include "platform/htmlayout/input.h"
#include "platform/win/utf.h"

#include <algorithm>
#include <new>

namespace htmlayout::engine {
namespace {

// Open addressing with linear probing, keyed by a non-zero integer.
template <class V>
class flat_map {
 public:
  static constexpr uint64_t kEmpty = 0;

  void put(uint64_t key, V value) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    size_t i = find_slot(key);
    if (slots_[i].key == kEmpty) ++size_;
    slots_[i] = {key, value};
  }
  V get(uint64_t key) const {
    if (slots_.empty() || key == kEmpty) return V{};
    const slot& sl = slots_[find_slot(key)];
    return sl.key == key ? sl.value : V{};
  }
  // Backward-shift deletion: no tombstones, so probe runs stay as short as the load allows.
  void erase(uint64_t key) {
    if (slots_.empty() || key == kEmpty) return;
    size_t mask = slots_.size() - 1, i = find_slot(key);
    if (slots_[i].key != key) return;
    for (size_t j = i;;) {
      j = (j + 1) & mask;
      if (slots_[j].key == kEmpty) break;
      size_t home = mix(slots_[j].key) & mask;
      // The entry at j may move into the hole at i unless its home lies cyclically in (i, j].
      bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = {kEmpty, V{}};
    --size_;
  }
  template <class F>
  void each(F f) const {
    for (const slot& sl : slots_)
      if (sl.key != kEmpty) f(sl.value);
  }

 private:
  struct slot {
    uint64_t key;
    V value;
  };
  static size_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<size_t>(k);
  }
  size_t find_slot(uint64_t key) const {
    size_t mask = slots_.size() - 1, i = mix(key) & mask;
    while (slots_[i].key != key && slots_[i].key != kEmpty) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<slot> old = std::move(slots_);
    size_t cap = 64;
    while (cap < (size_ + 1) * 4) cap *= 2;
    slots_.assign(cap, slot{kEmpty, V{}});
    size_ = 0;
    for (const slot& sl : old)
      if (sl.key != kEmpty) put(sl.key, sl.value);
  }

  std::vector<slot> slots_;
  size_t size_ = 0;
};

// Every live node by its id. Ids are handed out in rising order, so the nodes of one page build sit side
// by side in pages of 1024 slots, found through a small map of pages; a page goes when its last node does.
// (A hash map of single nodes spent most of a list rebuild, some 35000 nodes, in cache misses.)
class node_table {
 public:
  hl_node* get(uint32_t id) const {
    const page* p = pages_.get(page_key(id));
    return p ? p->slot[id & kMask] : nullptr;
  }
  // Puts n at id; false when the id is taken (by a node from before the ids wrapped around).
  bool put(uint32_t id, hl_node* n) {
    page* p = pages_.get(page_key(id));
    if (!p) {
      if (spare_.empty()) {
        p = new page;
      } else {
        p = spare_.back();
        spare_.pop_back();
      }
      pages_.put(page_key(id), p);
    }
    hl_node*& sl = p->slot[id & kMask];
    if (sl) return false;
    sl = n;
    ++p->live;
    ++size_;
    return true;
  }
  // `current` is the id handed out next: its page stays even when empty, as the next node goes there.
  void erase(uint32_t id, uint32_t current) {
    page* p = pages_.get(page_key(id));
    if (!p || !p->slot[id & kMask]) return;
    p->slot[id & kMask] = nullptr;
    --size_;
    if (--p->live == 0 && page_key(id) != page_key(current)) {
      pages_.erase(page_key(id));
      // Kept for the pages of the next list: a fresh 8 KB block is a large allocation, which makes malloc
      // sort out every small block freed before it.
      if (spare_.size() < kSpare) spare_.push_back(p);
      else delete p;
    }
  }
  size_t size() const { return size_; }
  template <class F>
  void each(F f) const {
    pages_.each([&](const page* p) {
      for (hl_node* n : p->slot)
        if (n) f(n);
    });
  }

 private:
  static constexpr unsigned kBits = 10;
  static constexpr uint32_t kMask = (1u << kBits) - 1;
  struct page {
    hl_node* slot[1u << kBits] = {};
    uint32_t live = 0;
  };
  static uint64_t page_key(uint32_t id) { return (id >> kBits) + 1; }  // 0 is the map's empty key

  static constexpr size_t kSpare = 64;

  flat_map<page*> pages_;
  std::vector<page*> spare_;
  size_t size_ = 0;
};

// Handles. A node's serial only grows and is never given twice: its low 32 bits are the node id that the
// journal and the mirror carry (never 0, never the id of a live node), the whole serial is the element's
// generation. A handle is the serial under an invertible scramble, so a plug-in's stale handle, whose
// serial no live node has, is refused even when the node's address or (after 2^32 nodes) its id was given
// to a new element since; and a forged value decodes to a live serial only by a 1 in 2^32 chance or so.
static_assert(sizeof(HELEMENT) == sizeof(uint64_t), "handles carry a 64-bit serial");
constexpr uint64_t kHandleMul = 0x9E3779B97F4A7C15ULL;  // odd, so invertible modulo 2^64
constexpr uint64_t kHandleKey = 0x6A09E667F3BCC909ULL;
constexpr uint64_t inverse_of(uint64_t a) {
  uint64_t x = a;  // Newton's iteration doubles the correct low bits each step: 3, 6, 12, 24, 48, 96
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}
constexpr uint64_t kHandleMulInverse = inverse_of(kHandleMul);
static_assert(kHandleMul * kHandleMulInverse == 1);

constexpr uint64_t encode(uint64_t serial) { return (serial * kHandleMul) ^ kHandleKey; }
constexpr uint64_t decode(uint64_t h) { return (h ^ kHandleKey) * kHandleMulInverse; }

// The memory of freed nodes, kept for the next ones: a list rebuild frees some 35000 nodes and makes as
// many, and handing each back to malloc (which coalesces it with its neighbours) cost more than building
// it. Under AddressSanitizer every node goes back at once, so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VX_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_NODE_POOL 0
#endif
#endif
#ifndef VX_NODE_POOL
#define VX_NODE_POOL 1
#endif

class node_pool {
 public:
  hl_node* make() {
    if (VX_NODE_POOL && !free_.empty()) {
      hl_node* n = free_.back();
      free_.pop_back();
      return n;
    }
    return new hl_node;
  }
  // A kept node is made new again, except that its child and attribute lists keep their memory: the next
  // node gets them empty and fills them without growing them from nothing (a list rebuild grew some 40000).
  void drop(hl_node* n) {
    if (VX_NODE_POOL && free_.size() < kKeep) {
      std::vector<hl_node*> children = std::move(n->children);
      std::vector<std::pair<std::string, std::u16string>> attrs = std::move(n->attrs);
      children.clear();
      attrs.clear();
      n->~hl_node();
      new (n) hl_node;
      n->children = std::move(children);
      n->attrs = std::move(attrs);
      free_.push_back(n);
      return;
    }
    delete n;
  }

 private:
  static constexpr size_t kKeep = 1 << 16;  // two lists' worth
  std::vector<hl_node*> free_;
};

struct registry {
  uint64_t next_serial = 1;
  node_pool pool;
  node_table nodes;
  std::vector<std::unique_ptr<hl_document>> docs;
};

registry& reg() {
  static registry* r = new registry;  // lives for the process; pages may be torn down after statics
  return *r;
}

hl_node* register_node(hl_node* n) {
  registry& r = reg();
  for (;;) {
    uint64_t serial = r.next_serial++;
    uint32_t id = static_cast<uint32_t>(serial);
    if (id == 0 || encode(serial) == 0) continue;  // no id 0, no null handle
    if (!r.nodes.put(id, n)) continue;
    n->id = id;
    n->serial = serial;
    return n;
  }
}

void free_node(hl_node* n) {
  unindex_id(n);
  for (hl_handler& h : n->handlers) {
    if (h.from_behavior && h.proc) {
      INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
      h.proc(h.tag, handle(n), HANDLE_INITIALIZATION, &p);
    }
  }
  n->handlers.clear();
  std::vector<hl_node*> kids = std::move(n->children);
  for (hl_node* k : kids) {
    k->parent = nullptr;
    release_if_orphan(k);
  }
  reg().nodes.erase(n->id, static_cast<uint32_t>(reg().next_serial));
  reg().pool.drop(n);
}

bool in_subtree(const hl_node* n, const hl_node* top) {
  for (; n; n = n->parent)
    if (n == top) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- text

std::u16string utf8_to_utf16(std::string_view s) { return vxutf::fromUtf8(s); }

std::string utf16_to_utf8(std::u16string_view s) { return vxutf::toUtf8(s); }

static char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool ascii_iequal16(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

// ---------------------------------------------------------------- nodes

hl_node* new_element(std::string_view tag) { return new_element_lowered(ascii_lower(tag)); }

hl_node* new_element_lowered(std::string&& tag) {
  hl_node* n = register_node(reg().pool.make());
  n->tag = std::move(tag);
  return n;
}

hl_node* new_text(std::u16string_view text) { return new_text(std::u16string(text)); }

hl_node* new_text(std::u16string&& text) {
  hl_node* n = register_node(reg().pool.make());
  n->is_text = true;
  n->text = std::move(text);
  return n;
}

hl_node* checked(HELEMENT he) {
  if (!he) return nullptr;
  uint64_t serial = decode(reinterpret_cast<uintptr_t>(he));
  hl_node* n = reg().nodes.get(static_cast<uint32_t>(serial));
  return n && n->serial == serial ? n : nullptr;
}

HELEMENT handle(const hl_node* n) {
  return n ? reinterpret_cast<HELEMENT>(static_cast<uintptr_t>(encode(n->serial))) : nullptr;
}

hl_node* by_id(uint32_t id) { return id ? reg().nodes.get(id) : nullptr; }

void release_if_orphan(hl_node* n) {
  if (!n || n->parent || n->owner || n->refs > 0) return;
  free_node(n);
}

hl_document* document_of(const hl_node* n) {
  if (!n) return nullptr;
  while (n->parent) n = n->parent;
  return n->owner;
}

hl_document* document_of(HWND hwnd) {
  for (auto& d : reg().docs)
    if (d->hwnd == hwnd) return d.get();
  return nullptr;
}

hl_document* ensure_document(HWND hwnd) {
  if (hl_document* d = document_of(hwnd)) return d;
  static bool builtins = (register_builtin_behaviors(), true);
  (void)builtins;
  auto d = std::make_unique<hl_document>();
  d->hwnd = hwnd;
  reg().docs.push_back(std::move(d));
  return reg().docs.back().get();
}

void destroy_document(HWND hwnd) {
  auto& docs = reg().docs;
  auto it = std::find_if(docs.begin(), docs.end(), [&](auto& d) { return d->hwnd == hwnd; });
  if (it == docs.end()) return;
  hl_document* d = it->get();
  if (hl_node* root = d->root) {
    leave_page(d, root);
    d->root = nullptr;
    root->owner = nullptr;
    release_if_orphan(root);
  }
  docs.erase(std::find_if(docs.begin(), docs.end(), [&](auto& p) { return p->hwnd == hwnd; }));
}

std::vector<hl_document*> documents() {
  std::vector<hl_document*> out;
  for (auto& d : reg().docs) out.push_back(d.get());
  return out;
}

const std::u16string* attr(const hl_node* n, std::string_view name) {
  if (!n) return nullptr;
  for (auto& a : n->attrs)
    if (ascii_iequal(a.first, name)) return &a.second;
  return nullptr;
}

void set_attr(hl_node* n, std::string_view name, std::u16string_view value) {
  const bool id = ascii_iequal(name, "id");
  if (id) unindex_id(n);
  bool found = false;
  for (auto& a : n->attrs)
    if (ascii_iequal(a.first, name)) {
      a.second = value;
      found = true;
      break;
    }
  if (!found) n->attrs.emplace_back(std::string(name), std::u16string(value));
  if (id) index_id(n);
}

bool remove_attr(hl_node* n, std::string_view name) {
  if (ascii_iequal(name, "id")) unindex_id(n);
  for (auto it = n->attrs.begin(); it != n->attrs.end(); ++it)
    if (ascii_iequal(it->first, name)) {
      n->attrs.erase(it);
      return true;
    }
  return false;
}

bool has_class(const hl_node* n, std::u16string_view cls) {
  const std::u16string* c = attr(n, "class");
  if (!c || cls.empty()) return false;
  std::u16string_view s = *c;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r')) ++j;
    if (j > i && s.substr(i, j - i) == cls) return true;
    i = j;
  }
  return false;
}

bool is_input(const hl_node* n) {
  return n && !n->is_text && (tag_is(n, "input") || tag_is(n, "textarea") || tag_is(n, "plaintext"));
}

static void collect_text(const hl_node* n, std::u16string& out) {
  if (n->is_text) {
    out += n->text;
    return;
  }
  if (is_input(n)) {
    out += n->text;
    return;
  }
  if (tag_is(n, "br")) out += u"\n";
  for (const hl_node* k : n->children) collect_text(k, out);
}

std::u16string inner_text(const hl_node* n) {
  std::u16string out;
  if (n) collect_text(n, out);
  return out;
}

bool is_disabled(const hl_node* n) {
  for (; n; n = n->parent)
    if (n->states & STATE_DISABLED) return true;
  return false;
}

std::vector<hl_node*> element_children(const hl_node* n) {
  std::vector<hl_node*> out;
  for (hl_node* k : n->children)
    if (!k->is_text) out.push_back(k);
  return out;
}

int element_index(const hl_node* n) {
  if (!n || !n->parent) return -1;
  int i = 0;
  for (const hl_node* k : n->parent->children) {
    if (k == n) return i;
    if (!k->is_text) ++i;
  }
  return -1;
}

// ---------------------------------------------------------------- journal

// Fills the snapshot in place: the children are made where they stay, not moved there.
void snapshot_into(const hl_node* n, node_snapshot& s, bool refs) {
  s.id = n->id;
  if (refs && n->aside == 3) {
    s.kept = true;
    return;
  }
  s.text = n->text;
  if (n->is_text) return;
  s.tag = n->tag;
  s.attributes = n->attrs;
  s.styles = n->styles;
  s.states = n->states;
  s.children.resize(n->children.size());
  for (size_t i = 0; i < n->children.size(); ++i) snapshot_into(n->children[i], s.children[i], refs);
}

node_snapshot snapshot(const hl_node* n) {
  node_snapshot s;
  snapshot_into(n, s);
  return s;
}

void note_outside_change(hl_node* n) {
  if (!n) return;
  while (n->parent) n = n->parent;
  if (!n->owner) n->changed_outside = true;
}

void record(hl_document* d, patch&& p) {
  if (!d) {
    note_outside_change(by_id(p.node));
    return;
  }
  if (p.kind == patch_kind::children_replaced || p.kind == patch_kind::document_loaded) {
    // A new subtree makes every earlier patch inside it pointless, and so are patches of nodes that
    // have gone since or are in another page. A node that is out of every page but still held keeps its
    // patches: the mirror may keep it aside as it is after them.
    hl_node* top = p.kind == patch_kind::document_loaded ? nullptr : by_id(p.node);
    auto& j = d->journal;
    j.erase(std::remove_if(j.begin(), j.end(),
                           [&](const patch& q) {
                             if (!top) return true;
                             if (q.kind == patch_kind::removed) return false;
                             hl_node* qn = by_id(q.node);
                             if (!qn) return true;
                             if (hl_document* qd = document_of(qn); qd != d) return qd != nullptr;
                             if (qn == top)
                               return q.kind == patch_kind::children_replaced || q.kind == patch_kind::inserted;
                             return in_subtree(qn, top);
                           }),
            j.end());
  } else if (p.kind == patch_kind::state || p.kind == patch_kind::value) {
    // Only the last state or value of a node matters.
    auto& j = d->journal;
    if (!j.empty() && j.back().kind == p.kind && j.back().node == p.node) j.pop_back();
  }
  d->journal.push_back(std::move(p));
}

// The new content is not copied here: the journal reads it from the page when it is taken (a list rebuild
// copied its 35000 nodes into snapshots, which cost more than parsing them).
void record_children(hl_node* n) {
  hl_document* d = document_of(n);
  if (!d) {
    note_outside_change(n);
    return;
  }
  patch p;
  p.kind = patch_kind::children_replaced;
  p.node = n->id;
  record(d, std::move(p));
}

// ---------------------------------------------------------------- mutations

void set_state(hl_node* n, uint32_t set, uint32_t clear) {
  uint32_t before = n->states;
  n->states = (n->states & ~clear) | set;
  if (n->states == before) return;
  patch p;
  p.kind = patch_kind::state;
  p.node = n->id;
  p.states = n->states;
  record(document_of(n), std::move(p));
}

void set_attribute(hl_node* n, std::string_view name, const char16_t* value) {
  patch p;
  p.node = n->id;
  p.name = std::string(name);
  if (value) {
    const std::u16string* old = attr(n, name);
    if (old && *old == value) return;
    set_attr(n, name, value);
    p.kind = patch_kind::attribute;
    p.value = value;
  } else {
    if (!remove_attr(n, name)) return;
    p.kind = patch_kind::attribute_removed;
  }
  hl_document* d = document_of(n);
  record(d, std::move(p));
  if (d && (ascii_iequal(name, "class") || ascii_iequal(name, "id") || ascii_iequal(name, "type") ||
            ascii_iequal(name, "name")))
    restyle(d, n);
}

void set_style(hl_node* n, std::string_view name, std::u16string_view value) {
  bool found = false;
  for (auto it = n->styles.begin(); it != n->styles.end(); ++it)
    if (ascii_iequal(it->first, name)) {
      found = true;
      if (value.empty()) n->styles.erase(it);
      else it->second = value;
      break;
    }
  if (!found && !value.empty()) n->styles.emplace_back(ascii_lower(name), std::u16string(value));
  patch p;
  p.kind = patch_kind::style;
  p.node = n->id;
  p.name = ascii_lower(name);
  p.value = value;
  record(document_of(n), std::move(p));
}

void set_value(hl_node* n, std::u16string_view value) {
  n->text = value;
  if (value.empty()) n->states |= STATE_EMPTY;
  else n->states &= ~static_cast<uint32_t>(STATE_EMPTY);
  patch p;
  p.kind = patch_kind::value;
  p.node = n->id;
  p.value = value;
  record(document_of(n), std::move(p));
}

namespace {

// The children leave the page (controls give back their windows, focus inside them is dropped) and the
// node; nobody has freed them yet.
std::vector<hl_node*> take_children(hl_document* d, hl_node* n) {
  std::vector<hl_node*> old = std::move(n->children);
  n->children.clear();
  subtree_changed(n);
  for (hl_node* k : old) {
    if (d) leave_page(d, k);
    if (d && d->focus && in_subtree(d->focus, k)) d->focus = nullptr;
    k->parent = nullptr;
  }
  return old;
}

void give_children(hl_document* d, hl_node* n, std::vector<hl_node*> kids) {
  for (hl_node* k : kids) k->parent = n;
  n->children = std::move(kids);
  subtree_changed(n);
  if (d) {
    // A host's answer to a load may run a nested loop that replaces these children again: each is held
    // until every one has entered, so none is freed while the walk still names it.
    children_snapshot entering(n);
    for (hl_node* k : entering) ++k->refs;
    for (hl_node* k : entering) enter_page(d, k);
    for (hl_node* k : entering) {
      --k->refs;
      release_if_orphan(k);
    }
  }
  // A control whose content was replaced sets itself up again (a select gets its caption back).
  if (n->control && n->attached) n->control->attached(handle(n));
  record_children(n);
}

}  // namespace

void replace_children(hl_node* n, std::vector<hl_node*> kids) {
  hl_document* d = document_of(n);
  std::vector<hl_node*> old = take_children(d, n);
  give_children(d, n, std::move(kids));
  for (hl_node* k : old) release_if_orphan(k);
}

void replace_children(hl_node* n, std::string_view html) {
  hl_document* d = document_of(n);
  std::vector<hl_node*> old = take_children(d, n);
  // The markup may be text that the old content holds (the UTF-8 inner text of a child, say): keep a copy
  // before that content goes.
  std::string markup(old.empty() ? std::string_view() : html);
  if (!old.empty()) html = markup;
  // The old content goes before the new is parsed: a list rebuild then makes its nodes and strings in the
  // memory its predecessor just gave back, which malloc hands out again at once, instead of in memory
  // that it first has to sort (the rebuild of a 1024-row list spent a third of its time in malloc so).
  // The old list's vector takes the new one: growing a fresh one to a thousand rows would be a large
  // allocation in the middle of the parse, on which malloc sorts every freed block before going on.
  for (hl_node* k : old) release_if_orphan(k);
  give_children(d, n, parse_html(html, std::move(old)));
}

bool insert_child(hl_node* parent, hl_node* child, size_t index) {
  if (!parent || !child || parent->is_text || in_subtree(parent, child) || child->owner) return false;
  if (child->parent) detach(child);
  // `index` counts elements, as GetNthChild does; text nodes before that element stay before it.
  size_t pos = parent->children.size();
  size_t seen = 0;
  for (size_t i = 0; i < parent->children.size(); ++i) {
    if (parent->children[i]->is_text) continue;
    if (seen == index) {
      pos = i;
      break;
    }
    ++seen;
  }
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(pos), child);
  subtree_changed(parent);
  child->parent = parent;
  child->passive = false;
  hl_document* d = document_of(parent);
  if (d) {
    enter_page(d, child);
    patch p;
    p.kind = patch_kind::inserted;
    p.node = parent->id;
    p.index = static_cast<uint32_t>(pos);  // position among all child nodes, text included
    p.child = child->id;                   // its content is read when the journal is taken
    record(d, std::move(p));
  } else {
    note_outside_change(parent);
  }
  return true;
}

void detach(hl_node* n) {
  hl_node* parent = n->parent;
  if (!parent) return;
  hl_document* d = document_of(n);
  if (d) {
    leave_page(d, n);
    if (d->focus && in_subtree(d->focus, n)) d->focus = nullptr;
    patch p;
    p.kind = patch_kind::removed;
    p.node = n->id;
    record(d, std::move(p));
  } else {
    note_outside_change(parent);
  }
  auto& c = parent->children;
  c.erase(std::remove(c.begin(), c.end(), n), c.end());
  subtree_changed(parent);
  n->parent = nullptr;
  // What the mirror has of it now is what the journal says up to its removal.
  if (d) n->changed_outside = false;
}

void delete_node(hl_node* n) {
  detach(n);
  n->passive = true;
  release_if_orphan(n);
}

}  // namespace htmlayout::engine

namespace htmlayout {

size_t debug_total_refs() {
  size_t total = 0;
  engine::reg().nodes.each([&](const hl_node* n) { total += n->refs; });
  return total;
}

size_t debug_live_nodes() { return engine::reg().nodes.size(); }

void debug_skip_serials_to(uint64_t serial) {
  if (serial > engine::reg().next_serial) engine::reg().next_serial = serial;
}

}  // namespace htmlayout
