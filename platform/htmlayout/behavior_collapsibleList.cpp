// "collapsible-list": each item opens and closes on its own; a click toggles the item under the pointer.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {

// Climbs from target to the direct child of list; gives null when target is the list itself or
// lies outside it.
hl_node* list_item_of(hl_node* list, hl_node* target);

namespace {

struct collapsible_list : behavior {
  collapsible_list() : behavior(HANDLE_MOUSE | HANDLE_INITIALIZATION, "collapsible-list") {}
  void attached(HELEMENT he) override {
    // An item that already has either state keeps it; the "expanded" attribute decides only for
    // items with neither.
    for (hl_node* k : element_children(checked(he)))
      if (!(k->states & (STATE_EXPANDED | STATE_COLLAPSED)))
        set_state(k, attr(k, "expanded") ? STATE_EXPANDED : STATE_COLLAPSED, 0);
  }
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if (p.cmd != MOUSE_UP || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* item = list_item_of(checked(he), checked(p.target));
    if (!item || is_disabled(item)) return false;
    // Read before set_state changes it, because the event must match the transition: an open item
    // gains COLLAPSED, loses EXPANDED and sends ELEMENT_COLLAPSED.
    bool open = item->states & STATE_EXPANDED;
    set_state(item, open ? STATE_COLLAPSED : STATE_EXPANDED, open ? STATE_EXPANDED : STATE_COLLAPSED);
    send_behavior_event(item, open ? ELEMENT_COLLAPSED : ELEMENT_EXPANDED, item, BY_MOUSE_CLICK);
    return true;
  }
};

}  // namespace

// The first call constructs the behavior and thereby links it into the global list; until then
// find cannot return it.
behavior& collapsible_list_behavior() {
  static collapsible_list b;
  return b;
}

}  // namespace htmlayout::engine
