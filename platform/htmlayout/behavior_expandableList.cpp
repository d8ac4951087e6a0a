// "expandable-list": of the list's items one at a time is expanded. A click on an item (or its caption)
// expands it and collapses the one that was open, announcing ELEMENT_EXPANDED and ELEMENT_COLLAPSED.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {

// The item of a list under the target: the list's direct child on the way up.
hl_node* list_item_of(hl_node* list, hl_node* target) {
  for (hl_node* t = target; t && t->parent; t = t->parent)
    if (t->parent == list) return t;
  return nullptr;
}

namespace {

struct expandable_list : behavior {
  expandable_list() : behavior(HANDLE_MOUSE | HANDLE_INITIALIZATION, "expandable-list") {}
  void attached(HELEMENT he) override {
    hl_node* list = checked(he);
    bool open = false;
    for (hl_node* k : element_children(list)) {
      bool expand = !open && (attr(k, "expanded") || (k->states & STATE_EXPANDED));
      open = open || expand;
      set_state(k, expand ? STATE_EXPANDED : STATE_COLLAPSED, expand ? STATE_COLLAPSED : STATE_EXPANDED);
    }
  }
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if (p.cmd != MOUSE_UP || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* list = checked(he);
    hl_node* item = list_item_of(list, checked(p.target));
    if (!item || is_disabled(item) || (item->states & STATE_EXPANDED)) return false;
    node_hold keep(item);
    hl_node* closed = nullptr;
    for (hl_node* k : element_children(list))
      if (k != item && (k->states & STATE_EXPANDED)) {
        set_state(k, STATE_COLLAPSED, STATE_EXPANDED);
        closed = k;  // one at a time is open
      }
    set_state(item, STATE_EXPANDED, STATE_COLLAPSED);
    if (closed) {
      node_hold keep_closed(closed);
      send_behavior_event(closed, ELEMENT_COLLAPSED, closed, BY_MOUSE_CLICK);
    }
    if (document_of(item)) send_behavior_event(item, ELEMENT_EXPANDED, item, BY_MOUSE_CLICK);
    return true;
  }
};

}  // namespace

behavior& expandable_list_behavior() {
  static expandable_list b;
  return b;
}

}  // namespace htmlayout::engine
