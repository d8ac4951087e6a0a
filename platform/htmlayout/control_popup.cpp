// Popups and menus. A shown popup carries STATE_POPUP; showing it announces POPUP_READY, hiding it
// POPUP_DISMISSED (source the popup). A click on a menu item (`li`) closes the menu, then announces
// MENU_ITEM_CLICK with the item as target and the menu's owner (the menu button, or the element a context
// menu was opened on) as source: what the item opens (a dialog, a message box) never has the menu drawn
// under it. A click anywhere else closes the open menus first (`popups_close_outside`). Tooltips (`titleid`
// naming a popup) are shown by the browser from the page itself.
#include "platform/htmlayout/engine.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace htmlayout::engine {
namespace {

std::unordered_map<uint32_t, uint32_t>& owners() {
  static std::unordered_map<uint32_t, uint32_t> m;  // popup id -> owner id
  return m;
}

// The popups shown now, by id: a click looks at these, not at the whole page.
std::unordered_set<uint32_t>& shown() {
  static std::unordered_set<uint32_t> s;
  return s;
}

hl_node* item_at(hl_node* menu, hl_node* target) {
  for (hl_node* t = target; t && t != menu; t = t->parent)
    if (tag_is(t, "li") || tag_is(t, "option")) return t;
  return nullptr;
}

struct popup_ctl : event_handler {
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if ((p.cmd & 0xFF) != MOUSE_UP || (p.cmd & DRAGGING) || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* menu = checked(he);
    hl_node* item = item_at(menu, checked(p.target));
    if (!item || is_disabled(item)) return false;
    hl_node* owner = popup_owner(menu);
    node_hold keep_menu(menu), keep_item(item), keep_owner(owner);
    if (menu->states & STATE_POPUP) popup_hide(menu);
    send_behavior_event(item, MENU_ITEM_CLICK, owner ? owner : menu, BY_MOUSE_CLICK);
    return true;
  }
  void detached(HELEMENT he) override {
    hl_node* n = checked(he);
    if (n && (n->states & STATE_POPUP)) n->states &= ~static_cast<uint32_t>(STATE_POPUP);
    if (n) shown().erase(n->id);
  }
};

}  // namespace

hl_node* popup_owner(const hl_node* popup) {
  auto it = owners().find(popup->id);
  return it == owners().end() ? nullptr : by_id(it->second);
}

bool popup_show(hl_node* popup, hl_node* owner) {
  if (!popup || !document_of(popup)) return false;
  if (owner) owners()[popup->id] = owner->id;
  set_state(popup, STATE_POPUP, 0);
  shown().insert(popup->id);
  if (owner) set_state(owner, STATE_PRESSED, 0);
  send_behavior_event(popup, POPUP_READY, popup, SYNTHESIZED);
  return true;
}

bool popup_hide(hl_node* popup) {
  if (!popup || !(popup->states & STATE_POPUP)) return false;
  set_state(popup, 0, STATE_POPUP);
  shown().erase(popup->id);
  hl_node* owner = popup_owner(popup);
  if (owner) set_state(owner, 0, STATE_PRESSED);
  owners().erase(popup->id);
  send_behavior_event(popup, POPUP_DISMISSED, popup, SYNTHESIZED);
  return true;
}

bool popups_close_outside(const hl_node* target) {
  std::vector<hl_node*> open;
  for (uint32_t id : shown()) {
    hl_node* popup = by_id(id);
    if (!popup || !(popup->states & STATE_POPUP) || !document_of(popup)) continue;
    bool inside = false;
    // A click in the menu, or on the button that owns it (the button opens and closes its own menu).
    hl_node* owner = popup_owner(popup);
    for (const hl_node* t = target; t && !inside; t = t->parent)
      inside = t == popup || (owner && t == owner && tag_is(owner, "button"));
    if (!inside) open.push_back(popup);
  }
  std::vector<std::unique_ptr<node_hold>> keep;
  for (hl_node* popup : open) keep.push_back(std::make_unique<node_hold>(popup));
  bool closed = false;
  for (hl_node* popup : open) closed = popup_hide(popup) || closed;
  return closed;
}

event_handler* popup_control() {
  static popup_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
