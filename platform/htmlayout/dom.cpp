// The element wrapper over the flat calls.
#include "platform/htmlayout/engine.h"

#include <cstdarg>
#include <cstdio>

namespace htmlayout::dom {
namespace {

// The first pass prints from a copy of ap because printing uses the list up, and a long result
// needs the arguments again. The count n leaves out the terminator: 1023 characters still fit the
// buffer, 1024 take the second pass.
std::string format(const char* fmt, va_list ap) {
  char buf[1024];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // One character more than the text, for the terminator that vsnprintf writes; the resize below
  // drops it again.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

// Keeps the rule the whole wrapper rests on: a non-null he_ stands for one reference held. A
// handle the engine refuses leaves the wrapper empty. The old he_ is overwritten without being
// released, so this is for a wrapper that holds nothing yet, as in the constructors.
void element::use(HELEMENT h) {
  he_ = h;
  if (he_ && HTMLayout_UseElement(he_) != HLDOM_OK) he_ = nullptr;
}

void element::unuse() {
  if (he_) HTMLayout_UnuseElement(he_);
  he_ = nullptr;
}

element::element(HELEMENT h) { use(h); }
element::element(const element& e) { use(e.he_); }
// The reference changes hands without touching the count; the source is emptied so that its
// destructor does not release it a second time.
element::element(element&& e) noexcept : he_(e.he_) { e.he_ = nullptr; }
element& element::operator=(const element& e) {
  if (this != &e) {
    HELEMENT keep = e.he_;
    // The new reference is taken before the old one goes, so the count of an element that both
    // wrappers name never dips in between.
    if (keep) HTMLayout_UseElement(keep);
    unuse();
    he_ = keep;
  }
  return *this;
}
element& element::operator=(element&& e) noexcept {
  if (this != &e) {
    unuse();
    he_ = e.he_;
    e.he_ = nullptr;
  }
  return *this;
}
element& element::operator=(HELEMENT h) {
  // Order matters when h is the element already held: releasing first could drop the last
  // reference and free an orphan before it is taken again. A handle that names no live node is not
  // stored, and the wrapper ends up empty.
  if (h) HTMLayout_UseElement(h);
  unuse();
  he_ = engine::checked(h) ? h : nullptr;
  return *this;
}
element::~element() { unuse(); }

element element::root_element(HWND hwnd) {
  HELEMENT h = nullptr;
  HTMLayoutGetRootElement(hwnd, &h);
  return element(h);
}

element element::create(const char* tagname, const char16_t* text) {
  HELEMENT h = nullptr;
  if (HTMLayoutCreateElement(tagname, text, &h) != HLDOM_OK) return element();
  element e(h);
  HTMLayout_UnuseElement(h);  // the wrapper's reference replaces the creation's
  return e;
}

// Climbs on raw handles and takes a reference only for the result. h trails p by one step, so when
// the parent comes back null h is still the topmost element; an empty wrapper gives an empty one.
element element::root() const {
  HELEMENT h = he_;
  for (HELEMENT p = h; p;) {
    h = p;
    if (HTMLayoutGetParentElement(h, &p) != HLDOM_OK) break;
  }
  return element(h);
}

element element::parent() const {
  HELEMENT h = nullptr;
  HTMLayoutGetParentElement(he_, &h);
  return element(h);
}

unsigned element::children_count() const {
  unsigned c = 0;
  HTMLayoutGetChildrenCount(he_, &c);
  return c;
}

element element::child(unsigned index) const {
  HELEMENT h = nullptr;
  HTMLayoutGetNthChild(he_, index, &h);
  return element(h);
}

unsigned element::index() const {
  unsigned i = 0;
  HTMLayoutGetElementIndex(he_, &i);
  return i;
}

element element::next_sibling() const {
  element p = parent();
  if (!p) return element();
  unsigned i = index() + 1;
  // With three children, the one at index 2 asks for 3, which is not below the count, and gets an
  // empty wrapper.
  return i < p.children_count() ? p.child(i) : element();
}
element element::prev_sibling() const {
  element p = parent();
  if (!p) return element();
  unsigned i = index();
  // Index 0 is tested first because i - 1 would wrap around to the largest unsigned value.
  return i ? p.child(i - 1) : element();
}

const char* element::get_element_type() const {
  const char* t = "";
  HTMLayoutGetElementType(he_, &t);
  return t;
}

unsigned element::get_element_uid() const {
  unsigned id = 0;
  HTMLayoutGetElementUID(he_, &id);
  return id;
}

HWND element::get_element_hwnd(bool root_window) const {
  HWND h = nullptr;
  HTMLayoutGetElementHwnd(he_, &h, root_window);
  return h;
}

// The selector is a printf format: variable parts go in as arguments, and a literal percent sign
// has to be doubled. No match gives an empty wrapper.
element element::find_first(const char* selector, ...) const {
  va_list ap;
  va_start(ap, selector);
  std::string s = format(selector, ap);
  va_end(ap);
  struct first {
    HELEMENT found = nullptr;
    static bool cb(HELEMENT he, void* p) {
      static_cast<first*>(p)->found = he;
      // True ends the search, so the first match is the one kept.
      return true;
    }
  } f;
  HTMLayoutSelectElements(he_, s.c_str(), &first::cb, &f);
  return element(f.found);
}

void element::find_all(callback* cb, const char* selector, ...) const {
  if (!cb) return;
  va_list ap;
  va_start(ap, selector);
  std::string s = format(selector, ap);
  va_end(ap);
  // A lambda without captures can serve as the plain function pointer; the callback object travels
  // through the void pointer, and its on_element result decides whether the search goes on.
  HTMLayoutSelectElements(
      he_, s.c_str(), [](HELEMENT he, void* p) { return static_cast<callback*>(p)->on_element(he); }, cb);
}

element element::select_parent(const char* selector, unsigned depth) const {
  HELEMENT h = nullptr;
  HTMLayoutSelectParent(he_, selector, depth, &h);
  return element(h);
}

// Depth 1 confines the upward search to the element itself, so a matching ancestor does not count.
bool element::test(const char* selector) const {
  HELEMENT h = nullptr;
  HTMLayoutSelectParent(he_, selector, 1, &h);
  return h != nullptr;
}

const char16_t* element::get_attribute(const char* name) const {
  const HLCHAR* v = nullptr;
  HTMLayoutGetAttributeByName(he_, name, &v);
  return v;
}

// The default replaces only a missing attribute: one that is present but empty gives an empty
// string. A null default is turned into an empty string, as a string cannot be built from a null
// pointer.
std::u16string element::attribute(const char* name, const char16_t* default_value) const {
  const char16_t* v = get_attribute(name);
  return v ? std::u16string(v) : std::u16string(default_value ? default_value : u"");
}

bool element::set_attribute(const char* name, const char16_t* value) {
  return HTMLayoutSetAttributeByName(he_, name, value) == HLDOM_OK;
}

bool element::remove_attribute(const char* name) { return set_attribute(name, nullptr); }

unsigned element::get_attribute_count() const {
  unsigned c = 0;
  HTMLayoutGetAttributeCount(he_, &c);
  return c;
}

std::string element::get_attribute_name(unsigned n) const {
  const char* name = nullptr;
  HTMLayoutGetNthAttribute(he_, n, &name, nullptr);
  return name ? name : "";
}

const char16_t* element::get_attribute(unsigned n) const {
  const HLCHAR* v = nullptr;
  HTMLayoutGetNthAttribute(he_, n, nullptr, &v);
  return v;
}

// Leaves out untouched when it returns false, so a caller may fill it with a fallback beforehand.
bool element::get_style_attribute(const char* name, std::u16string& out) const {
  const HLCHAR* v = nullptr;
  if (HTMLayoutGetStyleAttribute(he_, name, &v) != HLDOM_OK || !v) return false;
  out = v;
  return true;
}

bool element::set_style_attribute(const char* name, const char16_t* value) {
  return HTMLayoutSetStyleAttribute(he_, name, value) == HLDOM_OK;
}

unsigned element::get_state() const {
  unsigned s = 0;
  HTMLayoutGetElementState(he_, &s);
  return s;
}

bool element::set_state(unsigned bits_to_set, unsigned bits_to_clear, bool update) {
  return HTMLayoutSetElementState(he_, bits_to_set, bits_to_clear, update) == HLDOM_OK;
}

// Asks the engine directly. is_disabled climbs the ancestors, so an element inside a disabled one
// is not enabled either; an empty wrapper or a stale handle also gives false.
bool element::enabled() const {
  hl_node* n = engine::checked(he_);
  return n && !engine::is_disabled(n);
}

std::u16string element::text() const {
  std::u16string out;
  // The callback assigns instead of appending, so it counts on getting the whole text in one call.
  HTMLayoutGetElementInnerText16(
      he_, [](const HLCHAR* s, unsigned len, void* p) { static_cast<std::u16string*>(p)->assign(s, len); }, &out);
  return out;
}

// Copies the bytes at once, so the result does not depend on how long the engine's buffer lasts.
std::string element::utf8_text() const {
  const uint8_t* t = nullptr;
  HTMLayoutGetElementInnerText(he_, &t);
  return t ? reinterpret_cast<const char*>(t) : "";
}

bool element::set_text(const char16_t* text, size_t length) {
  return HTMLayoutSetElementInnerText16(he_, text, static_cast<unsigned>(length)) == HLDOM_OK;
}

std::string element::get_html(bool outer) const {
  std::string out;
  HTMLayoutGetElementHtmlCB(
      he_, outer,
      [](const uint8_t* b, unsigned n, void* p) {
        static_cast<std::string*>(p)->assign(reinterpret_cast<const char*>(b), n);
      },
      &out);
  return out;
}

bool element::set_html(const unsigned char* html, size_t length, int where) {
  return HTMLayoutSetElementHtml(he_, html, static_cast<unsigned>(length), static_cast<unsigned>(where)) == HLDOM_OK;
}

std::u16string element::get_value() const { return text(); }

bool element::set_value(const std::u16string& value) { return set_text(value); }

HL_RECT element::get_location(unsigned area) const {
  HL_RECT r{};
  HTMLayoutGetElementLocation(he_, &r, area);
  return r;
}

bool element::update(bool render_now) const { return HTMLayoutUpdateElement(he_, render_now) == HLDOM_OK; }

bool element::scroll_to_view(bool to_top, bool smooth) const {
  return HTMLayoutScrollToView(he_, (to_top ? SCROLL_TO_TOP : 0) | (smooth ? SCROLL_SMOOTH : 0)) == HLDOM_OK;
}

bool element::insert(const element& e, unsigned index) { return HTMLayoutInsertElement(e.he_, he_, index) == HLDOM_OK; }

// The index lies beyond any real child count; engine::insert_child puts a child last when its
// count of elements does not reach the index.
bool element::append(const element& e) { return insert(e, 0x7FFFFFFF); }

bool element::detach() { return HTMLayoutDetachElement(he_) == HLDOM_OK; }

// The wrapper is empty afterwards, even when the deletion failed. A deleted node stays allocated
// while references remain, so giving up this one may be what frees it.
bool element::destroy() {
  bool ok = HTMLayoutDeleteElement(he_) == HLDOM_OK;
  unuse();
  return ok;
}

bool element::clear() { return HTMLayoutSetElementInnerText16(he_, u"", 0) == HLDOM_OK; }

// A negative end stands for the child count and a negative start for 0, so (-1, -1) covers all the
// children.
bool element::sort(comparator& cmp, int start, int end) {
  unsigned last = end < 0 ? children_count() : static_cast<unsigned>(end);
  return HTMLayoutSortElements(
             he_, static_cast<unsigned>(start < 0 ? 0 : start), last,
             [](HELEMENT a, HELEMENT b, void* p) {
               // The wrappers hold both elements for as long as the comparison runs.
               element ea(a), eb(b);
               return static_cast<comparator*>(p)->compare(ea, eb);
             },
             &cmp) == HLDOM_OK;
}

element element::clone() const {
  HELEMENT h = nullptr;
  if (HTMLayoutCloneElement(he_, &h) != HLDOM_OK) return element();
  element e(h);
  // The wrapper already has its own reference, so the count goes from 2 to 1 here. Released before
  // the wrapper took its own, the clone, which has no parent yet, would be freed.
  HTMLayout_UnuseElement(h);
  return e;
}

// Returns the handled flag, not the status of the call. Without a source the element names itself
// as the source.
bool element::send_event(unsigned event_code, uintptr_t reason, HELEMENT source) const {
  bool handled = false;
  HTMLayoutSendEvent(he_, event_code, source ? source : he_, reason, &handled);
  return handled;
}

// True says only that the call accepted the event; unlike send_event, it tells nothing about a
// handler having taken it.
bool element::post_event(unsigned event_code, uintptr_t reason, HELEMENT source) const {
  return HTMLayoutPostEvent(he_, event_code, source ? source : he_, reason) == HLDOM_OK;
}

bool element::call_behavior_method(METHOD_PARAMS* p) const { return HTMLayoutCallBehaviorMethod(he_, p) == HLDOM_OK; }

}  // namespace htmlayout::dom
