// The input entry points: what the user did, on a node of a window's page, turned into engine events.
#include "platform/htmlayout/input.h"

#include "platform/htmlayout/engine.h"
#include "platform/win/msgwin.h"

#include <unordered_set>

using namespace htmlayout::engine;

namespace htmlayout {

uint32_t node_id(HELEMENT he) {
  hl_node* n = checked(he);
  return n ? n->id : 0;
}

HELEMENT node_by_id(uint32_t id) { return handle(by_id(id)); }

bool in_page(HWND hwnd, uint32_t node) {
  hl_node* n = by_id(node);
  hl_document* d = n ? document_of(n) : nullptr;
  return d && d->hwnd == hwnd;
}

uint32_t control_node(HWND control) {
  if (!control) return 0;
  for (hl_document* d : documents()) {
    if (!d->root) continue;
    std::vector<const hl_node*> stack{d->root};
    while (!stack.empty()) {
      const hl_node* n = stack.back();
      stack.pop_back();
      if (n->control_hwnd == control) return n->id;
      for (const hl_node* c : n->children) stack.push_back(c);
    }
  }
  return 0;
}

unsigned debug_ref_count(HELEMENT he) {
  hl_node* n = checked(he);
  return n ? n->refs : 0;
}

namespace {

// One user action: events posted meanwhile run when the outermost action ends.
struct action {
  static unsigned& depth() {
    static unsigned d = 0;
    return d;
  }
  action() { ++depth(); }
  ~action() {
    if (--depth() == 0) pump_posted();
  }
};

// The element the user acted on; null when unknown, elsewhere, disabled, or the window takes no input.
hl_node* target(HWND hwnd, uint32_t node) {
  hl_node* n = by_id(node);
  if (!n) return nullptr;
  if (n->is_text) n = n->parent;
  if (!n || n->passive) return nullptr;
  hl_document* d = document_of(n);
  if (!d || d->hwnd != hwnd) return nullptr;
  if (vxwin::isWindow(hwnd) && !vxwin::acceptsInput(hwnd)) return nullptr;
  if (is_disabled(n)) return nullptr;
  return n;
}

MOUSE_PARAMS mouse(unsigned cmd, hl_node* t, unsigned buttons, unsigned alt) {
  MOUSE_PARAMS p{};
  p.cmd = cmd;
  p.target = handle(t);
  p.button_state = buttons;
  p.alt_state = alt;
  return p;
}

// Delivers a mouse event; when nobody handled it, the nearest control or behavior-less default runs.
bool deliver_mouse(hl_node* t, MOUSE_PARAMS p) {
  bool handled = dispatch(t, HANDLE_MOUSE, &p);
  if (handled) return true;
  p.cmd &= ~static_cast<unsigned>(SINKING | HANDLED);
  for (hl_node* n = checked(p.target); n; n = n->parent) {
    node_hold keep(n);  // the control's own action may take it out of the page
    if (n->control && n->control->handle_mouse(handle(n), p)) return true;
  }
  return false;
}

// The controls on the way take their keys in the bubbling phase (dispatch).
bool deliver_key(hl_node* t, KEY_PARAMS p) { return dispatch(t, HANDLE_KEY, &p); }

// Keeps the element of one user action alive to its end, whatever the handlers do to the page.
struct held {
  explicit held(hl_node* n) : node(n) {
    if (node) ++node->refs;
  }
  ~held() {
    if (!node) return;
    --node->refs;
    release_if_orphan(node);
  }
  held(const held&) = delete;
  held& operator=(const held&) = delete;
  hl_node* node;
};

hl_node* focusable_at(hl_node* n) {
  for (; n; n = n->parent)
    if (n->states & STATE_FOCUSABLE) return n;
  return nullptr;
}

}  // namespace

namespace input {

bool click(HWND hwnd, uint32_t node, unsigned alt_state) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);
  // A click elsewhere closes the open menus, as on a desktop, before anything else sees it.
  popups_close_outside(t);
  if (!document_of(t)) return true;
  if (hl_node* f = focusable_at(t)) set_focus(document_of(t), f, true);
  if (!document_of(t)) return true;
  deliver_mouse(t, mouse(MOUSE_DOWN, t, MAIN_MOUSE_BUTTON, alt_state));
  if (!document_of(t)) return true;
  deliver_mouse(t, mouse(MOUSE_UP, t, MAIN_MOUSE_BUTTON, alt_state));
  return true;
}

bool double_click(HWND hwnd, uint32_t node, unsigned alt_state) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);  // the first click may rebuild the page under it
  click(hwnd, node, alt_state);
  if (document_of(t) && !is_disabled(t)) {
    deliver_mouse(t, mouse(MOUSE_DCLICK, t, MAIN_MOUSE_BUTTON, alt_state));
    if (document_of(t)) deliver_mouse(t, mouse(MOUSE_UP, t, 0, alt_state));
  }
  return true;
}

bool context_click(HWND hwnd, uint32_t node, bool by_key) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);
  popups_close_outside(t);
  if (!document_of(t)) return true;
  // The press makes a list's row under the pointer current first (the menu acts on the current row); a
  // press the page took (a row whose choice did not stand) opens no menu.
  const bool taken = deliver_mouse(t, mouse(MOUSE_DOWN, t, PROP_MOUSE_BUTTON, 0));
  if (!document_of(t) || deliver_mouse(t, mouse(MOUSE_UP, t, PROP_MOUSE_BUTTON, 0)) || taken) return true;
  // Unhandled: the context menu the style sheets give the element, owned by the element.
  hl_document* d = document_of(t);
  if (hl_node* menu = d ? context_menu_of(d, t) : nullptr) {
    if (menu->states & STATE_POPUP) popup_hide(menu);
    popup_show(menu, t, by_key);
  }
  return true;
}

bool key_down(HWND hwnd, uint32_t node, unsigned key_code, unsigned alt_state) {
  action a;
  hl_node* t = node ? target(hwnd, node) : nullptr;
  if (!node) {
    hl_document* d = document_of(hwnd);
    if (!d || (vxwin::isWindow(hwnd) && !vxwin::acceptsInput(hwnd))) return false;
    t = d->focus ? d->focus : d->root;
    if (!t || is_disabled(t)) return false;
  }
  if (!t) return false;
  held keep(t);
  // The element the browser had focused when the key was pressed is the focused one (it may have been
  // reached with Tab, which the engine does not see).
  if (node) {
    hl_node* f = focusable_at(t);
    if (f && document_of(f)->focus != f) set_focus(document_of(f), f, false);
    if (!document_of(t)) return true;
  }
  // An open menu takes its keys before the element that has the focus (the list it was opened on).
  if (hl_document* d = document_of(t); d && popup_key(d, key_code)) return true;
  // Escape closes the page's open menus and popups, as a desktop menu does, before the page sees the key.
  if (key_code == 27) {
    std::vector<hl_node*> open;
    if (hl_document* d = document_of(t); d && d->root)
      select_all(d->root, ":popup", [&](hl_node* n) {
        open.push_back(n);
        return false;
      });
    bool closed = false;
    for (hl_node* n : open) closed = popup_hide(n) || closed;
    if (closed) return true;
  }
  KEY_PARAMS p{KEY_DOWN, handle(t), key_code, alt_state};
  deliver_key(t, p);
  if (document_of(t)) {
    KEY_PARAMS up{KEY_UP, handle(t), key_code, alt_state};
    dispatch(t, HANDLE_KEY, &up);
  }
  return true;
}

bool type_char(HWND hwnd, uint32_t node, char16_t ch) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);
  if (hl_node* f = focusable_at(t)) set_focus(document_of(t), f, false);
  std::u16string before = t->text;
  KEY_PARAMS p{KEY_CHAR, handle(t), ch, 0};
  deliver_key(t, p);
  return is_input(t) && t->text != before;
}

namespace {
// The input that took the place of a field the page still showed: the field has left its page (or is freed),
// and the window's page holds exactly one input with the id the page knew the field by.
hl_node* replacement_field(HWND hwnd, uint32_t node, std::u16string_view field_id) {
  if (field_id.empty()) return nullptr;
  if (hl_node* n = by_id(node); n && document_of(n)) return nullptr;  // still in a page: not replaced
  hl_document* d = document_of(hwnd);
  if (!d || !d->root) return nullptr;
  std::vector<hl_node*> found;
  elements_with_id(d->root, std::u16string(field_id), found);
  if (found.size() != 1 || !is_input(found[0])) return nullptr;
  return target(hwnd, found[0]->id);
}
}  // namespace

bool text_input(HWND hwnd, uint32_t node, const std::u16string& value, std::u16string_view field_id) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) t = replacement_field(hwnd, node, field_id);
  if (!t || !is_input(t)) {
    // The browser shows what it was sent; a refused change is put back from the engine's value.
    hl_node* n = by_id(node);
    if (n && is_input(n) && document_of(n)) set_value(n, n->text);
    return false;
  }
  held keep(t);
  std::u16string kept = input_accept(t, t->text, value);
  bool changed = kept != t->text;
  // The value goes out even when it is what the typing page shows: the console's other pages show it too
  // (the typing page takes it as the answer to its edit and changes nothing).
  if (kept != value || changed) set_value(t, kept);
  if (changed) send_behavior_event(t, EDIT_VALUE_CHANGED, t, kept.size() < value.size() ? BY_DEL_CHARS : BY_INS_CHARS);
  return changed;
}

bool choose_option(HWND hwnd, uint32_t select_node, uint32_t option_node) {
  action a;
  hl_node* s = target(hwnd, select_node);
  hl_node* o = by_id(option_node);
  if (!s || !o || document_of(o) != document_of(s)) return false;
  held keep_s(s), keep_o(o);
  if (tag_is(s, "select")) return select_choose(s, o, BY_MOUSE_CLICK);
  if (tag_is(s, "widget")) return widget_choose(s, o, BY_MOUSE_CLICK);
  return false;
}

namespace {
uint32_t drag_source_node = 0;

void end_drag_source() {
  if (hl_node* n = by_id(drag_source_node)) set_state(n, 0, STATE_DRAG_SOURCE);
  drag_source_node = 0;
}
}  // namespace

bool drag_start(HWND hwnd, uint32_t node) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t || t->owner) return false;
  popups_close_outside(t);
  end_drag_source();
  set_state(t, STATE_DRAG_SOURCE, 0);
  drag_source_node = node;
  return true;
}

bool mouse_up(HWND hwnd, uint32_t node) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);
  deliver_mouse(t, mouse(MOUSE_UP, t, MAIN_MOUSE_BUTTON, 0));
  return true;
}

bool drag_drop(HWND hwnd, uint32_t dragged_node, uint32_t target_node, unsigned index_in_target) {
  action a;
  end_drag_source();
  hl_node* dragged = target(hwnd, dragged_node);
  hl_node* onto = target(hwnd, target_node);
  if (!dragged || !onto || dragged == onto || dragged->owner) return false;
  for (hl_node* p = onto; p; p = p->parent)
    if (p == dragged) return false;  // into itself
  held keep_dragged(dragged), keep_onto(onto);
  hl_document* d = document_of(onto);
  set_state(dragged, STATE_DRAG_SOURCE, 0);
  MOUSE_PARAMS p = mouse(DRAG_ENTER | DRAGGING, onto, MAIN_MOUSE_BUTTON, 0);
  p.dragging = handle(dragged);
  p.dragging_mode = DRAGGING_MOVE;
  dispatch(onto, HANDLE_MOUSE, &p);
  // The engine moves the element first, so the page's drop handler already sees it in its new place.
  if (document_of(onto) == d && document_of(dragged) == d) {
    insert_child(onto, dragged, index_in_target);
    set_state(dragged, 0, STATE_DRAG_SOURCE);
    MOUSE_PARAMS up = mouse(MOUSE_UP | DRAGGING, onto, MAIN_MOUSE_BUTTON, 0);
    up.dragging = handle(dragged);
    up.dragging_mode = DRAGGING_MOVE;
    dispatch(onto, HANDLE_MOUSE, &up);
  }
  if (document_of(onto) == d) {
    MOUSE_PARAMS drop = mouse(DROP, onto, MAIN_MOUSE_BUTTON, 0);
    drop.dragging = handle(dragged);
    drop.dragging_mode = DRAGGING_MOVE;
    dispatch(onto, HANDLE_MOUSE, &drop);
  }
  if (document_of(onto) == d) {
    MOUSE_PARAMS leave = mouse(DRAG_LEAVE | DRAGGING, onto, 0, 0);
    leave.dragging = handle(dragged);
    dispatch(onto, HANDLE_MOUSE, &leave);
  }
  set_state(dragged, 0, STATE_DRAG_SOURCE);
  return true;
}

bool wheel(HWND hwnd, uint32_t node, int delta) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);
  MOUSE_PARAMS p = mouse(MOUSE_WHEEL, t, 0, 0);
  p.wheel_delta = delta;
  deliver_mouse(t, p);
  return true;
}

bool scroll(HWND hwnd, uint32_t node, unsigned command, int pos, bool vertical) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  held keep(t);
  SCROLL_PARAMS p{command, handle(t), pos, vertical};
  if (dispatch(t, HANDLE_SCROLL, &p)) return true;
  p.cmd = command;
  if (t->control) t->control->handle_scroll(handle(t), p);
  return true;
}

bool focus(HWND hwnd, uint32_t node) {
  action a;
  hl_node* t = target(hwnd, node);
  if (!t) return false;
  set_focus(document_of(t), focusable_at(t) ? focusable_at(t) : t, true);
  return true;
}

bool set_location(HWND hwnd, uint32_t node, const HL_RECT& rect) {
  hl_node* n = by_id(node);
  if (!n || n->is_text || !document_of(n) || document_of(n)->hwnd != hwnd) return false;
  n->location = rect;
  return true;
}

}  // namespace input
}  // namespace htmlayout
