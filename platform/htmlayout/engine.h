// Engine internals shared by the engine's own files: nodes, pages, the journal recorder and the helpers
// that the controls and behaviors use. Not for callers outside platform/htmlayout.
#ifndef VX_HTMLAYOUT_ENGINE_H
#define VX_HTMLAYOUT_ENGINE_H

#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/htmlayout/journal.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hl_document;
namespace htmlayout::engine {
struct selector;
struct media_rule;
}  // namespace htmlayout::engine

struct hl_handler {
  ElementEventProc proc = nullptr;
  void* tag = nullptr;
  unsigned subscription = HANDLE_ALL;
  bool from_behavior = false;  // attached by name; detached with the element
};

// The fields that the walks over a subtree read (entering and leaving a page, matching, freeing) come
// first and fill the node's first two cache lines; the node pool aligns nodes to the line. A 1024-row
// list is some 35000 nodes, and each walk over it used to touch four or five lines of every node.
struct alignas(64) hl_node {
  hl_node* parent = nullptr;
  std::vector<hl_node*> children;
  std::string tag;
  // line two
  std::vector<std::pair<std::string, std::u16string>> attrs;
  htmlayout::event_handler* control = nullptr;  // intrinsic control of the element type
  hl_document* owner = nullptr;                 // set on a page's root only
  uint32_t id = 0;                              // the journal's node id: the low 32 bits of the serial
  uint32_t refs = 0;                            // references taken through HTMLayout_UseElement
  uint32_t states = 0;
  bool is_text = false;
  bool passive = false;   // deleted from its page; only reference counting works
  bool attached = false;  // controls and initial states set up
  std::vector<hl_handler> handlers;
  // the rest
  uint64_t serial = 0;  // never given twice; handles carry it (see checked)
  std::u16string text;  // text node: its text; input: its value
  std::vector<std::pair<std::string, std::u16string>> styles;
  std::string behavior_name;    // the named behavior attached from the style sheets
  HWND control_hwnd = nullptr;  // child window the host created for the element
  HL_RECT location{};
  std::string utf8_cache;
  // A subtree taken out of its page and still held: the mirror keeps its elements aside (aside 1) and puts
  // them back when it returns, unless it changed while out of the page (changed_outside); aside 3 marks one
  // that is back in the page in the batch being written.
  uint8_t aside = 0;
  bool changed_outside = false;
  // Counts the changes of the child lists in this subtree (not those made by the parser in a tree it is
  // building): what is worked out from a subtree (a list's options) stays good while this stands.
  uint32_t subtree_version = 0;
};

struct hl_style_rule {
  std::string selector;
  std::string behavior;      // "" when the rule names none
  std::string context_menu;  // the selector of `context-menu: selector(...)`, "" when none
  size_t order = 0;
  uint32_t specificity = 0;
  bool important = false;                                       // the declaration was `!important`
  std::shared_ptr<const htmlayout::engine::selector> compiled;  // null when the selector is not understood
  std::shared_ptr<const htmlayout::engine::media_rule> media;   // the @media blocks around it; null for all
};

struct hl_pending_load {
  std::u16string uri;
  unsigned kind = 0;
  std::shared_ptr<const htmlayout::engine::media_rule> media;  // of the @import that asked for a style sheet
};

struct hl_posted {
  uint32_t target = 0;
  uint32_t source = 0;
  unsigned code = 0;
  uintptr_t reason = 0;
};

struct hl_document {
  HWND hwnd = nullptr;
  hl_node* root = nullptr;
  LPHTMLAYOUT_NOTIFY notify = nullptr;
  void* notify_param = nullptr;
  std::vector<hl_handler> window_handlers;
  std::vector<hl_style_rule> behavior_rules;
  std::vector<htmlayout::patch> journal;
  std::vector<uint32_t> aside;      // nodes taken out of this page that the mirror keeps aside
  std::vector<uint32_t> returning;  // nodes written as kept ones by the last batch taken
  hl_node* focus = nullptr;
  uint32_t options[4] = {};
  std::vector<hl_pending_load> pending_loads;  // style sheets asked of the host
  std::vector<std::u16string> asked;           // every URI asked for since the page was loaded, asked once
  unsigned dispatch_depth = 0;
  unsigned loading = 0;  // inside enter_page: style sheets arriving now are applied at its end
};

namespace htmlayout::engine {

// ---- text ----
std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
bool ascii_iequal(std::string_view a, std::string_view b);
bool ascii_iequal16(std::u16string_view a, std::u16string_view b);
std::string ascii_lower(std::string_view s);

// ---- nodes ----
// A tag compared by its length first: std::string == "literal" calls memcmp every time, and the walks
// over a new list ask each of 35000 nodes for its tag a dozen times.
inline bool tag_is(const hl_node* n, std::string_view t) { return std::string_view(n->tag) == t; }
hl_node* new_element(std::string_view tag);
hl_node* new_element_lowered(std::string&& tag);  // the tag is in lower case already
hl_node* new_text(std::u16string_view text);
hl_node* new_text(std::u16string&& text);
// A handle from outside: null unless it names a live node. A handle carries the node's serial, so one
// kept past its node's end names no other node later, whatever the address or id of that node.
hl_node* checked(HELEMENT he);
HELEMENT handle(const hl_node* n);
hl_node* by_id(uint32_t id);
// Frees the node (and the children nobody holds) when it is in no page and nobody holds it.
void release_if_orphan(hl_node* n);
// True when top is n or one of its ancestors.
bool is_within(const hl_node* n, const hl_node* top);
hl_document* document_of(const hl_node* n);
hl_document* document_of(HWND hwnd);
hl_document* ensure_document(HWND hwnd);
void destroy_document(HWND hwnd);
std::vector<hl_document*> documents();

const std::u16string* attr(const hl_node* n, std::string_view name);
void set_attr(hl_node* n, std::string_view name, std::u16string_view value);
bool remove_attr(hl_node* n, std::string_view name);
bool has_class(const hl_node* n, std::u16string_view cls);
std::u16string inner_text(const hl_node* n);
bool is_input(const hl_node* n);     // input, textarea, plaintext: the inner text is a value
bool is_disabled(const hl_node* n);  // the element or a container of it
std::vector<hl_node*> element_children(const hl_node* n);
int element_index(const hl_node* n);

// The children of a node as they are at the start of a walk whose callbacks may change the list. Most
// lists are short and stay on the stack: the walks over a new list's 35000 nodes made a copy at each one.
class children_snapshot {
 public:
  explicit children_snapshot(const hl_node* n) : size_(n->children.size()) {
    if (size_ <= kInline) std::copy(n->children.begin(), n->children.end(), inline_);
    else heap_ = n->children;
  }
  hl_node* const* begin() const { return size_ <= kInline ? inline_ : heap_.data(); }
  hl_node* const* end() const { return begin() + size_; }

 private:
  static constexpr size_t kInline = 16;
  size_t size_;
  hl_node* inline_[kInline];
  std::vector<hl_node*> heap_;
};

// Keeps an element alive for a scope in which handlers run and may change the page.
struct node_hold {
  explicit node_hold(hl_node* n) : node(n) {
    if (node) ++node->refs;
  }
  ~node_hold() {
    if (!node) return;
    --node->refs;
    release_if_orphan(node);
  }
  node_hold(const node_hold&) = delete;
  node_hold& operator=(const node_hold&) = delete;
  hl_node* node;
};

// ---- mutations (each records its patch) ----
void set_state(hl_node* n, uint32_t set, uint32_t clear);
void set_attribute(hl_node* n, std::string_view name, const char16_t* value);  // null removes
void set_style(hl_node* n, std::string_view name, std::u16string_view value);
void set_value(hl_node* n, std::u16string_view value);  // an input's value
void replace_children(hl_node* n, std::vector<hl_node*> kids);
void replace_children(hl_node* n, std::string_view html);  // the content parsed from markup
bool insert_child(hl_node* parent, hl_node* child, size_t index);
void detach(hl_node* n);
void delete_node(hl_node* n);

// Resolves controls and behaviors of a subtree that just entered a page (recursively).
void enter_page(hl_document* d, hl_node* n);
// Tells the host about child windows of a subtree that leaves its page.
void leave_page(hl_document* d, hl_node* n);

// ---- journal ----
node_snapshot snapshot(const hl_node* n);
// refs: a node the mirror kept aside and that is back unchanged is written as that (`kept`, no content).
void snapshot_into(const hl_node* n, node_snapshot& s, bool refs = false);
void record(hl_document* d, patch&& p);
void record_children(hl_node* n);
// A change to a node in no page: the subtree it is in is no longer what the mirror may keep of it.
void note_outside_change(hl_node* n);

// ---- parsing and writing ----
// A fragment: the top-level nodes, in `room` when given (its capacity is all that counts).
std::vector<hl_node*> parse_html(std::string_view html, std::vector<hl_node*> room = {});
hl_node* parse_document(std::string_view html);  // always an <html> root
std::string write_html(const hl_node* n, bool outer);
std::string escape_text(std::u16string_view s);

// ---- selectors ----
struct selector;
std::shared_ptr<const selector> compile_selector(std::string_view text);
bool matches(const selector& s, const hl_node* n, const hl_node* scope);
// CSS specificity of the selector's most specific alternative: ids, then classes, attribute tests and
// pseudo-classes, then types, packed so that a larger number is more specific.
uint32_t specificity(const selector& s);
// Every element below `scope` (not `scope` itself) that matches, in document order; cb answers true to stop.
void select_all(const hl_node* scope, std::string_view selector, const std::function<bool(hl_node*)>& cb);
hl_node* select_first(const hl_node* scope, std::string_view selector);
bool test(const hl_node* n, std::string_view selector);
// The elements of a selector whose every match carries one id are looked up in an index of the ids of every
// element instead of walking the page (a 1024-row list is 35000 nodes, and panes ask for their buttons by id a
// few dozen times per click). The index follows the ids, not the tree: a lookup keeps the elements that are
// under its scope then. Every place that gives an element an "id" attribute, changes or removes it, or frees
// an element that has one, tells the index.
void index_id(hl_node* n);  // n has just been given its "id" (or made with one)
// n's children changed: n and every element above it count a change of their subtree.
inline void subtree_changed(hl_node* n) {
  for (; n; n = n->parent) ++n->subtree_version;
}
void unindex_id(hl_node* n);  // n's "id" is about to change or go, or n to be freed
// The id every match of s must carry, or null when matches need not have one.
const std::u16string* required_id(const selector& s);
// Every element under scope (not scope itself) whose id is exactly `id`, in document order.
void elements_with_id(const hl_node* scope, const std::u16string& id, std::vector<hl_node*>& out);

// ---- style sheets ----
void add_style_sheet(hl_document* d, std::string_view css);
// Asks the host for the resources a subtree refers to (style sheets, images) and applies the style sheets.
void load_resources(hl_document* d, hl_node* n);
// Attaches the named behaviors the style sheets give to a subtree's elements that have none yet.
void apply_behaviors(hl_document* d, hl_node* n);
// After a change of an attribute the style rules may test: the element's named behavior follows.
void restyle(hl_document* d, hl_node* n);
bool data_ready(hl_document* d, std::u16string_view uri, std::string_view data);
std::string behavior_of(const hl_document* d, const hl_node* n);
// The menu that the style sheets give an element (or its nearest container) as its context menu.
hl_node* context_menu_of(const hl_document* d, const hl_node* n);

// ---- events ----
bool dispatch(hl_node* target, unsigned group, void* params);  // sinking, bubbling; true when handled
bool send_behavior_event(hl_node* target, unsigned code, hl_node* source, uintptr_t reason);
void post_behavior_event(hl_node* target, unsigned code, hl_node* source, uintptr_t reason);
intptr_t notify(hl_document* d, unsigned code, void* record);
void set_focus(hl_document* d, hl_node* n, bool by_mouse);

// ---- intrinsic controls (one file each) ----
event_handler* control_for(const hl_node* n);
event_handler* button_control();
event_handler* input_control();
event_handler* select_control();
event_handler* widget_select_control();
event_handler* scrollbar_control();
event_handler* popup_control();
event_handler* frameset_control();
event_handler* logview_control();
event_handler* hyperlink_control();
// The dropdown select: keeps the caption's text equal to the chosen option's.
void select_update_caption(hl_node* select);
bool select_choose(hl_node* select, hl_node* option, uintptr_t reason);
bool widget_choose(hl_node* widget, hl_node* option, uintptr_t reason);
// A page made an option current through its state: the list's other options stop being current (and
// a dropdown's caption follows). No events: the page announces the change itself if it wants to.
void option_made_current(hl_node* option);
// Input text rules: `filter` and `maxlength`; the part of `value` they let through.
std::u16string input_accept(const hl_node* input, std::u16string_view current, std::u16string_view value);
// A menu opened from the keyboard (`by_key`) opens on its first item that can be chosen, as a desktop's does, so
// that a screen reader says the menu and that item; one opened with the pointer opens with none.
bool popup_show(hl_node* popup, hl_node* owner, bool by_key = false);
bool popup_hide(hl_node* popup);
// Closes the shown popups that neither hold `target` nor belong to the menu button it is in (a click elsewhere).
bool popups_close_outside(const hl_node* target);
// A key while a menu of the page is open: the menu shown last takes Up, Down, Home, End and Enter. True when
// the menu took the key.
bool popup_key(hl_document* d, unsigned key);
// The element whose menu or popup this is (the menu button, the select), or null.
hl_node* popup_owner(const hl_node* popup);
// Presses a button-like element as a click does (checkbox and radio states, menus, BUTTON_CLICK).
bool button_press(hl_node* button, uintptr_t reason);
// Input text: one character typed, or the last one deleted; false when nothing changed.
bool input_type(hl_node* input, char16_t ch);
bool input_backspace(hl_node* input);

// ---- ready-made behaviors (one file each), registered by name at the first page ----
void register_builtin_behaviors();
behavior& command_behavior();
behavior& expandable_list_behavior();
behavior& collapsible_list_behavior();
behavior& xform_behavior();
behavior& grid_behavior();
behavior& sortable_grid_behavior();
behavior& sel_grid_behavior();
behavior& tabs_behavior();
// Shared by the three grids: make a row current (with or without the row-click event).
bool grid_select_row(hl_node* table, hl_node* row, bool notify_click, uintptr_t reason);
hl_node* grid_row_of(hl_node* table, hl_node* target);

// ---- the keys of lists and grids (listKeys.cpp) ----
bool is_list_key(unsigned key);  // an arrow up or down, Home, End, PageUp, PageDown
// The index of `items` the key makes current (`cur` is the current one's, items.size() when there is none);
// items.size() when the key moves nothing. `list` is the element whose measured height makes a page.
size_t list_key_target(const std::vector<hl_node*>& items, size_t cur, unsigned key, const hl_node* list);
void scroll_item_into_view(hl_node* item);

}  // namespace htmlayout::engine

#endif
