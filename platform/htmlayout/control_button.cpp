// Buttons: plain, check box (the state flips before BUTTON_CLICK), radio (one checked per name) and menu
// buttons (the click opens the button's menu). Enter and Space press a focused button; a check box or radio
// button takes Space only.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

std::u16string type_of(const hl_node* n) {
  const std::u16string* t = attr(n, "type");
  if (t) return *t;
  // An element made a button by its style sheet takes the kind from the behavior's name.
  if (n->behavior_name == "checkbox" || n->behavior_name == "radio") return utf8_to_utf16(n->behavior_name);
  return u"";
}

void uncheck_group(hl_node* radio) {
  const std::u16string* name = attr(radio, "name");
  hl_document* d = document_of(radio);
  if (!name || !d || !d->root) return;
  std::vector<hl_node*> peers;
  select_all(d->root, "[name]", [&](hl_node* k) {
    if (k != radio && (tag_is(k, "button") || tag_is(k, "input")) && ascii_iequal16(type_of(k), u"radio") &&
        *attr(k, "name") == *name)
      peers.push_back(k);
    return false;
  });
  for (hl_node* k : peers) set_state(k, 0, STATE_CHECKED);
}

hl_node* menu_of(hl_node* button) {
  for (hl_node* k : button->children)
    if (!k->is_text && (tag_is(k, "menu") || tag_is(k, "popup"))) return k;
  return nullptr;
}

struct button_ctl : event_handler {
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if ((p.cmd & 0xFF) != MOUSE_UP || (p.cmd & DRAGGING) || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* n = checked(he);
    // A click inside the button's own open menu is the menu's business.
    for (hl_node* t = checked(p.target); t && t != n; t = t->parent)
      if (tag_is(t, "menu") || tag_is(t, "popup")) return false;
    return button_press(n, BY_MOUSE_CLICK);
  }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    if ((p.cmd & 0xFF) != KEY_DOWN || (p.key_code != 13 && p.key_code != 32)) return false;
    hl_node* n = checked(he);
    // Space flips a check box or a radio button; Enter there is the window's (its default button), as on a
    // desktop.
    const std::u16string type = type_of(n);
    if (p.key_code == 13 && (ascii_iequal16(type, u"checkbox") || ascii_iequal16(type, u"radio"))) return false;
    return button_press(n, BY_KEY_CLICK);
  }
  bool handle_method_call(HELEMENT he, METHOD_PARAMS& p) override {
    if (p.methodID != DO_CLICK) return false;
    button_press(checked(he), SYNTHESIZED);
    return true;
  }
};

}  // namespace

bool button_press(hl_node* n, uintptr_t reason) {
  if (!n || is_disabled(n)) return false;
  node_hold keep(n);  // the state-change handlers may rebuild the page before the click is announced
  std::u16string type = type_of(n);
  if (ascii_iequal16(type, u"checkbox")) {
    if (n->states & STATE_CHECKED) set_state(n, 0, STATE_CHECKED);
    else set_state(n, STATE_CHECKED, 0);
    send_behavior_event(n, BUTTON_STATE_CHANGED, n, reason);
  } else if (ascii_iequal16(type, u"radio")) {
    if (!(n->states & STATE_CHECKED)) {
      uncheck_group(n);
      set_state(n, STATE_CHECKED, 0);
      send_behavior_event(n, BUTTON_STATE_CHANGED, n, reason);
    }
  } else if (ascii_iequal16(type, u"menu")) {
    if (hl_node* m = menu_of(n)) {
      if (m->states & STATE_POPUP) popup_hide(m);
      else popup_show(m, n, reason == BY_KEY_CLICK);
      return true;
    }
  }
  send_behavior_event(n, BUTTON_CLICK, n, reason);
  return true;
}

event_handler* button_control() {
  static button_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
