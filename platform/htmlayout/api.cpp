// The flat interface: argument checks and the calls into the engine. Every call runs on the UI thread.
#include "platform/htmlayout/engine.h"
#include "platform/htmlayout/input.h"
#include "platform/win/msgwin.h"
#include "platform/win/uiobserver.h"

#include <algorithm>

using namespace htmlayout::engine;

namespace {

constexpr unsigned kWmDestroy = 0x0002;
constexpr unsigned kWmNcDestroy = 0x0082;

// A page goes with its window, whoever destroys the window.
class page_reaper : public vxwin::UiObserver {
 public:
  // Told of every destroyed window, so it first checks that the window has a page.
  void windowDestroyed(HWND hwnd) override {
    if (document_of(hwnd)) destroy_document(hwnd);
  }
};

// The local static registers the observer once, on the first call. It is never deleted and so
// stays valid for as long as windows can be destroyed.
void watch_windows() {
  static page_reaper* reaper = [] {
    auto* r = new page_reaper;
    vxwin::addObserver(r);
    return r;
  }();
  (void)reaper;
}

// Finds or creates the window's page. Calls that only look something up use document_of instead,
// so that a query does not create a page.
hl_document* page_for(HWND hwnd) {
  if (!hwnd) return nullptr;
  watch_windows();
  return ensure_document(hwnd);
}

// The usual gate for a handle: null when it is invalid or its element is passive. Calls that must
// also accept passive elements use checked directly.
hl_node* live(HELEMENT he) {
  hl_node* n = checked(he);
  return n && !n->passive ? n : nullptr;
}

// Tells why live returned null; meaningful only after it did.
HLDOM_RESULT bad(HELEMENT he) { return checked(he) ? HLDOM_PASSIVE_HANDLE : HLDOM_INVALID_HANDLE; }

// Swaps in a new page: parse, take down the old tree, reset what belonged to it, enter the new
// tree, record it, then notify.
bool load(HWND hwnd, std::string_view html) {
  hl_document* d = page_for(hwnd);
  if (!d) return false;
  // Parsed before the old page goes: the markup may be text that the old page holds.
  hl_node* root = parse_document(html);
  if (hl_node* old = d->root) {
    // The old tree leaves while it is still linked to the page. Only then are the links cut, so
    // that release_if_orphan no longer sees an owned root; references held by callers can still
    // keep it alive.
    leave_page(d, old);
    d->root = nullptr;
    old->owner = nullptr;
    d->focus = nullptr;
    release_if_orphan(old);
  }
  d->behavior_rules.clear();
  d->pending_loads.clear();
  d->asked.clear();
  // Unsent patches speak of nodes of the old page. The document_loaded patch below carries the
  // whole new tree, so nothing from before it is needed.
  d->journal.clear();
  root->owner = d;
  d->root = root;
  enter_page(d, root);
  htmlayout::patch p;
  p.kind = htmlayout::patch_kind::document_loaded;
  p.node = root->id;
  // Taken after enter_page, so that whatever entering changed in the tree is part of the snapshot.
  p.children.push_back(snapshot(root));
  record(d, std::move(p));
  NMHL_LOAD_DATA done{};
  // Comes last, so the callback finds the new page complete and already in the journal.
  notify(d, HLN_DOCUMENT_COMPLETE, &done);
  return true;
}

}  // namespace

extern "C" {

// Leaves every message marked as not handled, so the window procedure carries on with its own
// processing.
intptr_t HTMLayoutProcND(HWND hwnd, unsigned msg, uintptr_t, intptr_t, bool* pbHandled) {
  if (pbHandled) *pbHandled = false;
  // The page outlives WM_DESTROY, so the window's own WM_DESTROY handling can still read it.
  if (msg == kWmNcDestroy) destroy_document(hwnd);
  (void)kWmDestroy;
  return 0;
}

// A page has one callback; a later call replaces it. The page is created if need be, so this may
// come before the first load.
void HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY cb, void* cbParam) {
  if (hl_document* d = page_for(hwnd)) {
    d->notify = cb;
    d->notify_param = cbParam;
  }
}

bool HTMLayoutSetOption(HWND hwnd, unsigned option, uintptr_t value) {
  hl_document* d = page_for(hwnd);
  // option is used as an index into the page's options, so the bound has to match that array.
  if (!d || option >= 4) return false;
  d->options[option] = static_cast<uint32_t>(value);
  return true;
}

// A handler is identified by its function and tag together. Attaching the same pair again only
// changes its subscription, so it is not called twice for one event.
HLDOM_RESULT HTMLayoutWindowAttachEventHandler(HWND hwnd, ElementEventProc pep, void* tag, unsigned subscription) {
  hl_document* d = page_for(hwnd);
  if (!d) return HLDOM_INVALID_HWND;
  if (!pep) return HLDOM_INVALID_PARAMETER;
  for (hl_handler& h : d->window_handlers)
    if (h.proc == pep && h.tag == tag) {
      h.subscription = subscription;
      return HLDOM_OK;
    }
  d->window_handlers.push_back({pep, tag, subscription, false});
  return HLDOM_OK;
}

// Detaching a pair that was never attached is also answered with HLDOM_OK.
HLDOM_RESULT HTMLayoutWindowDetachEventHandler(HWND hwnd, ElementEventProc pep, void* tag) {
  hl_document* d = document_of(hwnd);
  if (!d) return HLDOM_INVALID_HWND;
  auto& v = d->window_handlers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const hl_handler& h) { return h.proc == pep && h.tag == tag; }),
          v.end());
  return HLDOM_OK;
}

// A null pointer with size 0 loads an empty page; with any other size it is refused.
bool HTMLayoutLoadHtml(HWND hwnd, const uint8_t* html, unsigned htmlSize) {
  if (!html && htmlSize) return false;
  return load(hwnd, std::string_view(reinterpret_cast<const char*>(html), html ? htmlSize : 0));
}

// Delivers data only to an existing page and does not create one.
bool HTMLayoutDataReady(HWND hwnd, const HLCHAR* uri, const uint8_t* data, unsigned dataLength) {
  hl_document* d = document_of(hwnd);
  if (!d || !uri || (!data && dataLength)) return false;
  data_ready(d, uri, std::string_view(reinterpret_cast<const char*>(data), data ? dataLength : 0));
  return true;
}

HLDOM_RESULT HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe) {
  if (!phe) return HLDOM_INVALID_PARAMETER;
  *phe = nullptr;
  hl_document* d = document_of(hwnd);
  if (!d) return HLDOM_INVALID_HWND;
  *phe = handle(d->root);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetFocusElement(HWND hwnd, HELEMENT* phe) {
  if (!phe) return HLDOM_INVALID_PARAMETER;
  *phe = nullptr;
  hl_document* d = document_of(hwnd);
  if (!d) return HLDOM_INVALID_HWND;
  *phe = handle(d->focus);
  return HLDOM_OK;
}

// A detached element belongs to no page; the answer is then HLDOM_OK with a null window.
HLDOM_RESULT HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd, bool) {
  if (!p_hwnd) return HLDOM_INVALID_PARAMETER;
  *p_hwnd = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  hl_document* d = document_of(n);
  *p_hwnd = d ? d->hwnd : nullptr;
  return HLDOM_OK;
}

// Reports the matching descendants of he, never he itself, parents before their children. A
// callback that returns true ends the search.
HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, const char* selector, HTMLayoutElementCallback cb, void* param) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!selector || !cb) return HLDOM_INVALID_PARAMETER;
  if (!compile_selector(selector)) return HLDOM_INVALID_PARAMETER;
  // The walk calls back as it goes (a first match ends it early). A callback may change the page, so
  // from the first callback on, the elements on the walk's path are held, and every index is checked
  // again before it is used.
  auto sel = compile_selector(selector);
  // A selector that demands an id needs no walk: only the elements carrying that id are tried.
  if (const std::u16string* id = required_id(*sel)) {
    // The callback may change the page: the candidates are kept as handles and each is checked again.
    std::vector<hl_node*> found;
    elements_with_id(n, *id, found);
    std::vector<HELEMENT> candidates;
    candidates.reserve(found.size());
    for (hl_node* k : found) candidates.push_back(handle(k));
    for (HELEMENT h : candidates) {
      hl_node* k = checked(h);
      hl_node* scope = checked(he);
      // A callback may have deleted or moved the candidate or the scope, so both are looked up
      // again and the match is repeated before each call.
      if (!k || !scope || k == scope || !is_within(k, scope) || !matches(*sel, k, scope)) continue;
      if (cb(h, param)) break;
    }
    return HLDOM_OK;
  }
  // One level of the walk: the element, the index of its next child to visit, and whether this
  // frame holds a reference to it.
  struct frame {
    hl_node* node;
    size_t next;
    bool held;
  };
  std::vector<frame> stack{{n, 0, false}};
  // Gives back the reference the frame took. If a callback removed the element meanwhile, this may
  // be what finally frees it.
  auto release = [](frame& f) {
    if (!f.held) return;
    --f.node->refs;
    release_if_orphan(f.node);
  };
  bool stop = false;
  while (!stack.empty() && !stop) {
    frame& f = stack.back();
    // The child count is read afresh each time, because a callback may have shortened the list.
    if (f.next >= f.node->children.size()) {
      // Copied out because pop_back ends the life of the frame f refers to.
      frame done = f;
      stack.pop_back();
      release(done);
      continue;
    }
    // Advances the index before the push below, which may move the stack's storage and leave f
    // dangling; f must not be used after it.
    hl_node* k = f.node->children[f.next++];
    if (k->is_text) continue;
    // Pushed before the match is tested, so that a matching element is itself held during its
    // callback and its children are visited next.
    stack.push_back({k, 0, false});
    if (!matches(*sel, k, n)) continue;
    // References are taken only once something matches, so a walk without matches touches no
    // counts. The held flag keeps a frame from being counted twice.
    for (frame& h : stack)
      if (!h.held) {
        ++h.node->refs;
        h.held = true;
      }
    if (cb(handle(k), param)) stop = true;
  }
  // After an early stop the frames still on the stack hold references, which are returned here.
  for (frame& f : stack) release(f);
  return HLDOM_OK;
}

// Starts with the element itself and goes up. When nothing matches the result is HLDOM_OK with a
// null handle.
HLDOM_RESULT HTMLayoutSelectParent(HELEMENT he, const char* selector, unsigned depth, HELEMENT* heFound) {
  if (!heFound) return HLDOM_INVALID_PARAMETER;
  *heFound = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!selector || !compile_selector(selector)) return HLDOM_INVALID_PARAMETER;
  unsigned level = 0;
  for (hl_node* p = n; p; p = p->parent) {
    // Depth 0 means no limit. Depth 1 tests only the element, depth 2 the element and its parent.
    if (depth && level++ >= depth) break;
    if (test(p, selector)) {
      *heFound = handle(p);
      break;
    }
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent_he) {
  if (!p_parent_he) return HLDOM_INVALID_PARAMETER;
  *p_parent_he = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  *p_parent_he = handle(n->parent);
  return HLDOM_OK;
}

// Text nodes are not counted, which keeps the result in step with the numbering of
// HTMLayoutGetNthChild.
HLDOM_RESULT HTMLayoutGetChildrenCount(HELEMENT he, unsigned* count) {
  if (!count) return HLDOM_INVALID_PARAMETER;
  *count = 0;
  hl_node* n = live(he);
  if (!n) return bad(he);
  for (hl_node* k : n->children)
    if (!k->is_text) ++*count;
  return HLDOM_OK;
}

// nth counts elements from zero and skips text: among text, b, text, i the child number 1 is i.
HLDOM_RESULT HTMLayoutGetNthChild(HELEMENT he, unsigned nth, HELEMENT* phe) {
  if (!phe) return HLDOM_INVALID_PARAMETER;
  *phe = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  unsigned i = 0;
  for (hl_node* k : n->children) {
    if (k->is_text) continue;
    if (i++ == nth) {
      *phe = handle(k);
      return HLDOM_OK;
    }
  }
  return HLDOM_INVALID_PARAMETER;
}

HLDOM_RESULT HTMLayoutGetElementIndex(HELEMENT he, unsigned* p_index) {
  if (!p_index) return HLDOM_INVALID_PARAMETER;
  *p_index = 0;
  hl_node* n = live(he);
  if (!n) return bad(he);
  // A negative index, meaning the element has no place among siblings, is reported as 0 with
  // HLDOM_OK.
  int i = element_index(n);
  *p_index = i < 0 ? 0 : static_cast<unsigned>(i);
  return HLDOM_OK;
}

// The pointer leads into the node's own string and is good only while the node lives.
HLDOM_RESULT HTMLayoutGetElementType(HELEMENT he, const char** p_type) {
  if (!p_type) return HLDOM_INVALID_PARAMETER;
  *p_type = "";
  hl_node* n = live(he);
  if (!n) return bad(he);
  *p_type = n->tag.c_str();
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementUID(HELEMENT he, unsigned* puid) {
  if (!puid) return HLDOM_INVALID_PARAMETER;
  // Uses checked, so that a passive element can be identified too.
  hl_node* n = checked(he);
  if (!n) return HLDOM_INVALID_HANDLE;
  *puid = n->id;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetAttributeCount(HELEMENT he, unsigned* p_count) {
  if (!p_count) return HLDOM_INVALID_PARAMETER;
  *p_count = 0;
  hl_node* n = live(he);
  if (!n) return bad(he);
  *p_count = static_cast<unsigned>(n->attrs.size());
  return HLDOM_OK;
}

// Either output may be null when the caller does not want it. The strings belong to the node, so a
// change to its attributes can invalidate them.
HLDOM_RESULT HTMLayoutGetNthAttribute(HELEMENT he, unsigned nth, const char** p_name, const HLCHAR** p_value) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (nth >= n->attrs.size()) return HLDOM_INVALID_PARAMETER;
  if (p_name) *p_name = n->attrs[nth].first.c_str();
  if (p_value) *p_value = n->attrs[nth].second.c_str();
  return HLDOM_OK;
}

// A missing attribute is not an error: the answer is HLDOM_OK with a null value.
HLDOM_RESULT HTMLayoutGetAttributeByName(HELEMENT he, const char* name, const HLCHAR** p_value) {
  if (!p_value) return HLDOM_INVALID_PARAMETER;
  *p_value = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  if (const std::u16string* v = attr(n, name)) *p_value = v->c_str();
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetAttributeByName(HELEMENT he, const char* name, const HLCHAR* value) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!name || !*name || n->is_text) return HLDOM_INVALID_PARAMETER;
  set_attribute(n, name, value);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetStyleAttribute(HELEMENT he, const char* name, const HLCHAR* value) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  // A null value is accepted and reaches set_style as an empty one.
  if (!name || !*name) return HLDOM_INVALID_PARAMETER;
  set_style(n, name, value ? std::u16string_view(value) : std::u16string_view());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetStyleAttribute(HELEMENT he, const char* name, const HLCHAR** p_value) {
  if (!p_value || !name) return HLDOM_INVALID_PARAMETER;
  *p_value = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  // Runs to the end without stopping, so if a name occurred twice the later entry would win.
  for (auto& s : n->styles)
    if (ascii_iequal(s.first, name)) *p_value = s.second.c_str();
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementState(HELEMENT he, unsigned* pstateBits) {
  if (!pstateBits) return HLDOM_INVALID_PARAMETER;
  *pstateBits = 0;
  hl_node* n = live(he);
  if (!n) return bad(he);
  *pstateBits = n->states;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetElementState(HELEMENT he, unsigned stateBitsToSet, unsigned stateBitsToClear, bool) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (n->is_text) return HLDOM_INVALID_PARAMETER;
  // Focus is the page's: setting it moves it from wherever it was.
  if ((stateBitsToSet & STATE_FOCUS) && document_of(n)) {
    set_focus(document_of(n), n, false);
    // set_focus has already dealt with the bit, so it is kept out of the plain state change. On a
    // detached element there is no page to ask and the bit goes to set_state like any other.
    stateBitsToSet &= ~static_cast<unsigned>(STATE_FOCUS);
  }
  set_state(n, stateBitsToSet, stateBitsToClear);
  // Runs after the state is stored, so that option_made_current finds the option already current.
  if ((stateBitsToSet & STATE_CURRENT) && tag_is(n, "option")) option_made_current(n);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementInnerText(HELEMENT he, const uint8_t** utf8bytes) {
  if (!utf8bytes) return HLDOM_INVALID_PARAMETER;
  *utf8bytes = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  // The converted text is kept in the node because the caller receives only a pointer. The next
  // call for the same element overwrites it, so callers copy what they want to keep.
  n->utf8_cache = utf16_to_utf8(inner_text(n));
  *utf8bytes = reinterpret_cast<const uint8_t*>(n->utf8_cache.c_str());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementInnerText16(HELEMENT he, LPCWSTR_RECEIVER rcv, void* param) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!rcv) return HLDOM_INVALID_PARAMETER;
  std::u16string t = inner_text(n);
  // The text is a local string, so the receiver must copy it before returning.
  rcv(t.c_str(), static_cast<unsigned>(t.size()), param);
  return HLDOM_OK;
}

// Setting text has three meanings: a text node changes its own text, an input changes its value,
// and any other element has all its children replaced.
static HLDOM_RESULT set_text(hl_node* n, std::u16string_view t) {
  if (n->is_text) {
    n->text = t;
    // A text change is recorded through the parent's child list; a text node without a parent has
    // nothing to record.
    if (n->parent) record_children(n->parent);
    return HLDOM_OK;
  }
  if (is_input(n)) {
    set_value(n, t);
    return HLDOM_OK;
  }
  std::vector<hl_node*> kids;
  // Empty text leaves the element without children rather than with an empty text node.
  if (!t.empty()) kids.push_back(new_text(t));
  replace_children(n, std::move(kids));
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetElementInnerText16(HELEMENT he, const HLCHAR* utf16words, unsigned length) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!utf16words && length) return HLDOM_INVALID_PARAMETER;
  // The length is taken from the caller, so the text need not end in NUL.
  return set_text(n, std::u16string_view(utf16words ? utf16words : u"", utf16words ? length : 0));
}

HLDOM_RESULT HTMLayoutGetElementHtmlCB(HELEMENT he, bool outer, LPCBYTE_RECEIVER rcv, void* param) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!rcv) return HLDOM_INVALID_PARAMETER;
  std::string h = write_html(n, outer);
  // The markup is valid only during the call, and its length is passed separately.
  rcv(reinterpret_cast<const uint8_t*>(h.data()), static_cast<unsigned>(h.size()), param);
  return HLDOM_OK;
}

// Replaces the content, or parses the markup into loose nodes and links them inside or beside the
// element, depending on where.
HLDOM_RESULT HTMLayoutSetElementHtml(HELEMENT he, const uint8_t* html, unsigned htmlLength, unsigned where) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if ((!html && htmlLength) || where > SOH_INSERT_AFTER || n->is_text) return HLDOM_INVALID_PARAMETER;
  std::string_view markup(reinterpret_cast<const char*>(html), html ? htmlLength : 0);
  if (where == SIH_REPLACE_CONTENT) {
    replace_children(n, markup);
    return HLDOM_OK;
  }
  std::vector<hl_node*> nodes = parse_html(markup);
  // Links all new nodes first, then lets them enter the page, then records them, so that entering
  // code sees the complete list of siblings.
  auto insert_all = [&](hl_node* parent, size_t pos) {
    // Positions here count every child node; insert_child counts elements, so go through the vector.
    hl_document* d = document_of(parent);
    // pos moves on with every node; the patches below need the starting position.
    size_t first = pos;
    for (hl_node* k : nodes) {
      k->parent = parent;
      // Advancing pos keeps the markup's order: three nodes inserted at 2 end up at 2, 3 and 4.
      parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(pos++), k);
    }
    subtree_changed(parent);
    // A tree outside any page has no journal, so its change is only noted.
    if (!d) {
      note_outside_change(parent);
      return;
    }
    for (hl_node* k : nodes) enter_page(d, k);
    // One insertion per new node, in order, so that appending a line does not resend the whole parent.
    for (size_t i = 0; i < nodes.size(); ++i) {
      htmlayout::patch p;
      p.kind = htmlayout::patch_kind::inserted;
      p.node = parent->id;
      p.index = static_cast<uint32_t>(first + i);
      p.child = nodes[i]->id;  // its content is read when the journal is taken
      record(d, std::move(p));
    }
  };
  switch (where) {
    case SIH_INSERT_AT_START: insert_all(n, 0); break;
    case SIH_APPEND_AFTER_LAST: insert_all(n, n->children.size()); break;
    default: {
      hl_node* parent = n->parent;
      // Placing something beside an element needs a parent, and a page's root has no siblings. The
      // parsed nodes belong to nobody yet and are released here.
      if (!parent || n->owner) {
        for (hl_node* k : nodes) release_if_orphan(k);
        return HLDOM_OPERATION_FAILED;
      }
      // Searches all child nodes, text included, because insert_all counts positions that way.
      size_t pos = static_cast<size_t>(std::find(parent->children.begin(), parent->children.end(), n) -
                                       parent->children.begin());
      if (where == SOH_INSERT_AFTER) ++pos;
      insert_all(parent, pos);
      // Deleted only after the insertion, which took place at its position: with the element at 3
      // and two new nodes, these take 3 and 4 and the old one is removed from 5.
      if (where == SOH_REPLACE) delete_node(n);
    }
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementLocation(HELEMENT he, HL_RECT* p_location, unsigned) {
  if (!p_location) return HLDOM_INVALID_PARAMETER;
  hl_node* n = live(he);
  if (!n) return bad(he);
  *p_location = n->location;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutUpdateElement(HELEMENT he, bool) {
  // Nothing to draw here: the mirror shows each change as the journal carries it.
  return live(he) ? HLDOM_OK : bad(he);
}

// REDRAW_NOW is the one flag acted on, and only for an element in a page.
HLDOM_RESULT HTMLayoutUpdateElementEx(HELEMENT he, unsigned flags) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  hl_document* d = document_of(n);
  if ((flags & REDRAW_NOW) && d) htmlayout::redraw_now(d->hwnd);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutScrollToView(HELEMENT he, unsigned flags) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  htmlayout::patch p;
  p.kind = htmlayout::patch_kind::scroll_into_view;
  p.node = n->id;
  // The patch has no field for scroll flags; they travel in states.
  p.states = flags;
  record(document_of(n), std::move(p));
  return HLDOM_OK;
}

// Positions count UTF-16 units and are clamped rather than refused.
HLDOM_RESULT HTMLayoutSetInputSelection(HELEMENT he, unsigned start, unsigned end) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (n->is_text || !(tag_is(n, "input") || tag_is(n, "textarea") || tag_is(n, "plaintext")))
    return HLDOM_INVALID_PARAMETER;
  const unsigned length = static_cast<unsigned>(inner_text(n).size());
  if (start > length) start = length;
  if (end > length) end = length;
  // With 5 characters, a request for 3 to 9 becomes 3 to 5, and 7 to 2 becomes an empty selection
  // at 5.
  if (end < start) end = start;
  // Focus moves before the selection is recorded, so the journal carries the two in that order.
  if (document_of(n)) set_focus(document_of(n), n, false);
  htmlayout::patch p;
  p.kind = htmlayout::patch_kind::selection;
  p.node = n->id;
  // In a selection patch index is the start and states the end.
  p.index = start;
  p.states = end;
  record(document_of(n), std::move(p));
  return HLDOM_OK;
}

// The new element is in no page, so nothing is recorded. The caller owns one reference and gives
// it back with HTMLayout_UnuseElement.
HLDOM_RESULT HTMLayoutCreateElement(const char* tagname, const HLCHAR* textOrNull, HELEMENT* phe) {
  if (!phe) return HLDOM_INVALID_PARAMETER;
  *phe = nullptr;
  if (!tagname || !*tagname) return HLDOM_INVALID_PARAMETER;
  hl_node* n = new_element(tagname);
  if (textOrNull && *textOrNull) {
    hl_node* t = new_text(std::u16string_view(textOrNull));
    t->parent = n;
    n->children.push_back(t);
  }
  n->refs = 1;  // the caller's reference
  *phe = handle(n);
  return HLDOM_OK;
}

// Copies tag, text, attributes, styles and children recursively. Handlers and state bits are not
// carried over, and the copy has no parent.
static hl_node* clone_node(const hl_node* n) {
  hl_node* c = n->is_text ? new_text(n->text) : new_element(n->tag);
  c->attrs = n->attrs;
  // The attributes were assigned directly, not through set_attribute, so the id has to be indexed
  // separately.
  index_id(c);
  c->styles = n->styles;
  for (const hl_node* k : n->children) {
    hl_node* kc = clone_node(k);
    kc->parent = c;
    c->children.push_back(kc);
  }
  return c;
}

HLDOM_RESULT HTMLayoutCloneElement(HELEMENT he, HELEMENT* phe) {
  if (!phe) return HLDOM_INVALID_PARAMETER;
  *phe = nullptr;
  hl_node* n = live(he);
  if (!n) return bad(he);
  hl_node* c = clone_node(n);
  // The caller's reference; without it the next release check could free the parentless copy.
  c->refs = 1;
  *phe = handle(c);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutInsertElement(HELEMENT he, HELEMENT hparent, unsigned index) {
  // The element to insert may be passive, but the parent must be live.
  hl_node* n = checked(he);
  hl_node* p = live(hparent);
  if (!n) return HLDOM_INVALID_HANDLE;
  if (!p) return bad(hparent);
  return insert_child(p, n, index) ? HLDOM_OK : HLDOM_INVALID_PARAMETER;
}

HLDOM_RESULT HTMLayoutDetachElement(HELEMENT he) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (n->owner) return HLDOM_OPERATION_FAILED;  // a page keeps its root
  // Detached, the element lives on only through references; without one it is gone.
  detach(n);
  release_if_orphan(n);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutDeleteElement(HELEMENT he) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  // A page's root is not deleted this way; load replaces it.
  if (n->owner) return HLDOM_OPERATION_FAILED;
  delete_node(n);
  return HLDOM_OK;
}

// Sorts the elements from firstIndex up to but not including lastIndex, counting elements only.
// The comparator must not change the tree, since plain node pointers are held while it runs.
HLDOM_RESULT HTMLayoutSortElements(HELEMENT he, unsigned firstIndex, unsigned lastIndex, ELEMENT_COMPARATOR cmp,
                                   void* cmpParam) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!cmp) return HLDOM_INVALID_PARAMETER;
  std::vector<hl_node*> els = element_children(n);
  if (lastIndex > els.size()) lastIndex = static_cast<unsigned>(els.size());
  if (firstIndex >= lastIndex) return HLDOM_OK;
  std::vector<hl_node*> part(els.begin() + firstIndex, els.begin() + lastIndex);
  // Elements that compare equal keep their order.
  std::stable_sort(part.begin(), part.end(),
                   [&](hl_node* a, hl_node* b) { return cmp(handle(a), handle(b), cmpParam) < 0; });
  // Rebuild the child list: the sorted elements take the slots of the range, text stays where it was.
  size_t k = 0, ei = 0;
  for (hl_node*& c : n->children) {
    if (c->is_text) continue;
    // Among A, text, C, B the range 1 to 3 sorts to A, text, B, C: ei counts elements and k the
    // sorted ones already placed.
    if (ei >= firstIndex && ei < lastIndex) c = part[k++];
    ++ei;
  }
  record_children(n);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutAttachEventHandlerEx(HELEMENT he, ElementEventProc pep, void* tag, unsigned subscription) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!pep) return HLDOM_INVALID_PARAMETER;
  for (hl_handler& h : n->handlers)
    if (h.proc == pep && h.tag == tag) {
      h.subscription = subscription;
      return HLDOM_OK;
    }
  n->handlers.push_back({pep, tag, subscription, false});
  INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
  // A newly attached handler is told at once, after it has been stored; changing the subscription
  // of an attached one sends nothing. The parameters live only for this call.
  pep(tag, he, HANDLE_INITIALIZATION, &p);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutAttachEventHandler(HELEMENT he, ElementEventProc pep, void* tag) {
  return HTMLayoutAttachEventHandlerEx(he, pep, tag, HANDLE_ALL);
}

HLDOM_RESULT HTMLayoutSendEvent(HELEMENT he, unsigned appEventCode, HELEMENT heSource, uintptr_t reason,
                                bool* handled) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  // A source handle that checked refuses is passed on as null and does not fail the call.
  bool h = send_behavior_event(n, appEventCode, checked(heSource), reason);
  if (handled) *handled = h;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutPostEvent(HELEMENT he, unsigned appEventCode, HELEMENT heSource, uintptr_t reason) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  post_behavior_event(n, appEventCode, checked(heSource), reason);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params) {
  hl_node* n = live(he);
  if (!n) return bad(he);
  if (!params) return HLDOM_INVALID_PARAMETER;
  // Handlers attached to the element first, then its intrinsic control.
  std::vector<hl_handler> hs = n->handlers;
  // Iterates over a copy, so a handler may attach or detach handlers on the element. The first one
  // that returns true ends the call.
  for (const hl_handler& h : hs)
    if ((h.subscription & HANDLE_METHOD_CALL) && h.proc(h.tag, he, HANDLE_METHOD_CALL, params)) return HLDOM_OK;
  if (n->control && n->control->handle_method_call(he, *params)) return HLDOM_OK;
  return HLDOM_OK_NOT_HANDLED;
}

// Pairs with HTMLayout_UnuseElement; the reference keeps the node alive after it leaves the tree.
HLDOM_RESULT HTMLayout_UseElement(HELEMENT he) {
  hl_node* n = checked(he);
  if (!n) return HLDOM_INVALID_HANDLE;
  ++n->refs;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he) {
  hl_node* n = checked(he);
  if (!n) return HLDOM_INVALID_HANDLE;
  if (n->refs == 0) return HLDOM_OPERATION_FAILED;  // more releases than references: refuse, keep the node
  --n->refs;
  // Giving back the last reference frees the node only if nothing else, such as a parent or a
  // page, still holds it.
  release_if_orphan(n);
  return HLDOM_OK;
}

}  // extern "C"
