// Popups and menus. A shown popup carries STATE_POPUP; showing it announces POPUP_READY, hiding it
// POPUP_DISMISSED (source the popup). A click on a menu item (`li`) closes the menu, then announces
// MENU_ITEM_CLICK with the item as target and the menu's owner (the menu button, or the element a context
// menu was opened on) as source: what the item opens (a dialog, a message box) never has the menu drawn
// under it. A click anywhere else closes the open menus first (`popups_close_outside`). While a menu is open it
// takes the keys of its page, as a desktop menu does however it was opened (the Menu key, Shift+F10, a click):
// Up and Down move its current item, Home and End to its ends, Enter runs the current item as a click would
// (`popup_key`); Esc is answered where keys come in. Opened from the keyboard, it opens on its first item. Tooltips (`titleid` naming a popup) are shown by the
// browser from the page itself.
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

// The order they were shown in: the last one shown and still open takes the keys.
std::vector<uint32_t>& shown_order() {
  static std::vector<uint32_t> v;
  return v;
}

void forget_shown(uint32_t id) {
  shown().erase(id);
  std::erase(shown_order(), id);
}

hl_node* item_at(hl_node* menu, hl_node* target) {
  for (hl_node* t = target; t && t != menu; t = t->parent)
    if (tag_is(t, "li") || tag_is(t, "option")) return t;
  return nullptr;
}

// The items of this menu (not of a menu inside it), in order.
std::vector<hl_node*> items_of(hl_node* menu) {
  std::vector<hl_node*> out;
  select_all(menu, "li", [&](hl_node* li) {
    for (hl_node* p = li->parent; p && p != menu; p = p->parent)
      if (tag_is(p, "menu") || tag_is(p, "popup")) return false;
    out.push_back(li);
    return false;
  });
  return out;
}

// Runs the item as a click on it does: the menu closes before the item is announced.
void run_item(hl_node* menu, hl_node* item, uintptr_t reason) {
  hl_node* owner = popup_owner(menu);
  node_hold keep_menu(menu), keep_item(item);
  std::unique_ptr<node_hold> keep_owner = owner ? std::make_unique<node_hold>(owner) : nullptr;
  if (menu->states & STATE_POPUP) popup_hide(menu);
  send_behavior_event(item, MENU_ITEM_CLICK, owner ? owner : menu, reason);
}

struct popup_ctl : event_handler {
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if ((p.cmd & 0xFF) != MOUSE_UP || (p.cmd & DRAGGING) || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* menu = checked(he);
    hl_node* item = item_at(menu, checked(p.target));
    if (!item || is_disabled(item)) return false;
    run_item(menu, item, BY_MOUSE_CLICK);
    return true;
  }
  void detached(HELEMENT he) override {
    hl_node* n = checked(he);
    if (n && (n->states & STATE_POPUP)) n->states &= ~static_cast<uint32_t>(STATE_POPUP);
    if (n) forget_shown(n->id);
  }
};

}  // namespace

hl_node* popup_owner(const hl_node* popup) {
  auto it = owners().find(popup->id);
  return it == owners().end() ? nullptr : by_id(it->second);
}

bool popup_show(hl_node* popup, hl_node* owner, bool by_key) {
  if (!popup || !document_of(popup)) return false;
  if (owner) owners()[popup->id] = owner->id;
  // Opened with the pointer, a menu has no item chosen; the first arrow chooses one.
  hl_node* first = nullptr;
  for (hl_node* item : items_of(popup)) {
    if (item->states & STATE_CURRENT) set_state(item, 0, STATE_CURRENT);
    if (by_key && !first && !is_disabled(item)) first = item;
  }
  if (first) set_state(first, STATE_CURRENT, 0);
  set_state(popup, STATE_POPUP, 0);
  forget_shown(popup->id);
  shown().insert(popup->id);
  shown_order().push_back(popup->id);
  if (owner) set_state(owner, STATE_PRESSED, 0);
  send_behavior_event(popup, POPUP_READY, popup, SYNTHESIZED);
  return true;
}

bool popup_hide(hl_node* popup) {
  if (!popup || !(popup->states & STATE_POPUP)) return false;
  set_state(popup, 0, STATE_POPUP);
  forget_shown(popup->id);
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

bool popup_key(hl_document* d, unsigned key) {
  const bool moves = key == 38 || key == 40 || key == 36 || key == 35;
  if (!moves && key != 13) return false;
  hl_node* menu = nullptr;
  for (auto it = shown_order().rbegin(); it != shown_order().rend() && !menu; ++it) {
    hl_node* n = by_id(*it);
    if (n && (n->states & STATE_POPUP) && document_of(n) == d) menu = n;
  }
  if (!menu) return false;
  std::vector<hl_node*> items = items_of(menu);
  if (items.empty()) return false;  // a popup that is not a menu leaves the keys to the page
  size_t cur = items.size();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->states & STATE_CURRENT) cur = i;
  if (key == 13) {
    if (cur < items.size() && !is_disabled(items[cur])) run_item(menu, items[cur], BY_KEY_CLICK);
    else popup_hide(menu);
    return true;
  }
  // Disabled items are passed over; Up and Down go round the menu, as a desktop menu's do.
  const size_t n = items.size();
  size_t at = cur;
  for (size_t step = 0; step < n; ++step) {
    if (key == 36) at = step;
    else if (key == 35) at = n - 1 - step;
    else if (key == 40) at = at >= n ? 0 : (at + 1) % n;
    else at = at >= n ? n - 1 : (at + n - 1) % n;
    if (!is_disabled(items[at])) break;
    if (step + 1 == n) at = n;
  }
  if (at >= n || at == cur) return true;
  if (cur < n) set_state(items[cur], 0, STATE_CURRENT);
  set_state(items[at], STATE_CURRENT, 0);
  return true;
}

event_handler* popup_control() {
  static popup_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
