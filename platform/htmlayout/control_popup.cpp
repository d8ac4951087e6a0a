// Popups and menus. A shown popup carries STATE_POPUP; showing it announces POPUP_READY, hiding it
// POPUP_DISMISSED (source the popup). A click on a menu item (`li`) announces MENU_ITEM_CLICK with the
// item as target and the menu's owner (the menu button) as source, then closes the menu. Tooltips
// (`titleid` naming a popup) are shown by the browser from the page itself.
#include "platform/htmlayout/engine.h"

#include <unordered_map>

namespace htmlayout::engine {
namespace {

std::unordered_map<uint32_t, uint32_t>& owners() {
  static std::unordered_map<uint32_t, uint32_t> m;  // popup id -> owner id
  return m;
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
    node_hold keep(menu);
    send_behavior_event(item, MENU_ITEM_CLICK, owner ? owner : menu, BY_MOUSE_CLICK);
    if (menu->states & STATE_POPUP) popup_hide(menu);
    return true;
  }
  void detached(HELEMENT he) override {
    hl_node* n = checked(he);
    if (n && (n->states & STATE_POPUP)) n->states &= ~static_cast<uint32_t>(STATE_POPUP);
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
  if (owner) set_state(owner, STATE_PRESSED, 0);
  send_behavior_event(popup, POPUP_READY, popup, SYNTHESIZED);
  return true;
}

bool popup_hide(hl_node* popup) {
  if (!popup || !(popup->states & STATE_POPUP)) return false;
  set_state(popup, 0, STATE_POPUP);
  hl_node* owner = popup_owner(popup);
  if (owner) set_state(owner, 0, STATE_PRESSED);
  owners().erase(popup->id);
  send_behavior_event(popup, POPUP_DISMISSED, popup, SYNTHESIZED);
  return true;
}

event_handler* popup_control() {
  static popup_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
