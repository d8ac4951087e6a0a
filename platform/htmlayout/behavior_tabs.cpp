// "tabs": a container whose strip holds tabs (elements with a `panel` attribute) and whose panels carry a
// `name`. Selecting a tab (a click, or ACTIVATE_CHILD with the tab as source) marks it `selected` and
// current, shows the panel whose name is the tab's `panel` (the others lose `selected` and are
// collapsed) and announces ELEMENT_EXPANDED for the tab. A disabled tab cannot be selected.
// The keyboard reaches the tabs as a desktop's tab control: the strip that holds them takes the focus (one
// stop for all of them), Left and Right there choose the tab beside the current one, and Ctrl+Tab and
// Ctrl+Shift+Tab anywhere in the container the next and the previous tab, round the strip. Disabled tabs and
// tabs the page hides by their style are passed over. Ctrl+Tab from inside a page that goes with its tab gives the
// focus to the strip, so that the next Ctrl+Tab still reaches the tabs.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

bool belongs(hl_node* container, hl_node* n) {
  // A nested tabs container owns its own tabs and panels.
  for (hl_node* p = n->parent; p; p = p->parent) {
    if (p == container) return true;
    if (p->behavior_name.find("tabs") != std::string::npos) return false;
  }
  return false;
}

std::vector<hl_node*> tabs_of(hl_node* c) {
  std::vector<hl_node*> out;
  select_all(c, "[panel]", [&](hl_node* t) {
    if (belongs(c, t)) out.push_back(t);
    return false;
  });
  return out;
}

std::vector<hl_node*> panels_of(hl_node* c) {
  std::vector<hl_node*> out;
  select_all(c, "[name]", [&](hl_node* t) {
    if (belongs(c, t) && !attr(t, "panel") && !tag_is(t, "input") && !tag_is(t, "button") && !tag_is(t, "select"))
      out.push_back(t);
    return false;
  });
  return out;
}

hl_node* tab_at(hl_node* c, hl_node* target) {
  for (hl_node* t = target; t && t != c; t = t->parent)
    if (attr(t, "panel") && belongs(c, t)) return t;
  return nullptr;
}

void show(hl_node* c, hl_node* tab) {
  const std::u16string panel = *attr(tab, "panel");
  for (hl_node* t : tabs_of(c)) {
    if (t == tab) continue;
    set_attribute(t, "selected", nullptr);
    set_state(t, 0, STATE_CURRENT);
  }
  set_attribute(tab, "selected", u"");
  set_state(tab, STATE_CURRENT, 0);
  for (hl_node* p : panels_of(c)) {
    bool on = *attr(p, "name") == panel;
    set_attribute(p, "selected", on ? u"" : nullptr);
    set_state(p, on ? STATE_EXPANDED : STATE_COLLAPSED, on ? STATE_COLLAPSED : STATE_EXPANDED);
  }
}

bool select_tab(hl_node* c, hl_node* tab, uintptr_t reason) {
  if (!tab || is_disabled(tab)) return false;
  show(c, tab);
  send_behavior_event(tab, ELEMENT_EXPANDED, tab, reason);
  return true;
}

// The element that holds the tabs: the parent of the first one.
hl_node* strip_of(const std::vector<hl_node*>& ts) { return ts.empty() ? nullptr : ts.front()->parent; }

// A tab the page hid by its style (display:none in its style attribute, or set since by the page's code).
bool hidden_by_style(const hl_node* t) {
  for (const auto& [name, value] : t->styles)
    if (name == "display") return ascii_iequal16(value, u"none");
  const std::u16string* style = attr(t, "style");
  if (!style) return false;
  std::string compact;
  for (char16_t ch : *style)
    if (ch != u' ' && ch != u'\t' && ch < 0x80) compact += static_cast<char>(ch);
  return ascii_lower(compact).find("display:none") != std::string::npos;
}

bool choosable(const hl_node* t) { return !is_disabled(t) && !hidden_by_style(t); }

// The tab `step` places from the current one among those that can be chosen; null when none is.
hl_node* tab_beside(const std::vector<hl_node*>& ts, int step, bool round) {
  const int n = static_cast<int>(ts.size());
  int cur = -1;
  for (int i = 0; i < n; ++i)
    if (ts[i]->states & STATE_CURRENT) cur = i;
  int at = cur < 0 ? (step > 0 ? -1 : n) : cur;
  for (int tries = 0; tries < n; ++tries) {
    at += step;
    if (round) at = (at + n) % n;
    if (at < 0 || at >= n) return nullptr;
    if (at == cur) return nullptr;
    if (choosable(ts[at])) return ts[at];
  }
  return nullptr;
}

// The focus in a page that the chosen tab hid goes to the strip.
void keep_focus_on_tabs(hl_node* c, hl_node* strip) {
  hl_document* d = document_of(c);
  hl_node* f = d ? d->focus : nullptr;
  if (!f || !is_within(f, c) || is_within(f, strip)) return;
  for (hl_node* p : panels_of(c))
    if (is_within(f, p) && !attr(p, "selected")) {
      set_focus(d, strip, false);
      return;
    }
}

struct tabs : behavior {
  tabs() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_BEHAVIOR_EVENT | HANDLE_INITIALIZATION, "tabs") {}
  void attached(HELEMENT he) override {
    hl_node* c = checked(he);
    std::vector<hl_node*> ts = tabs_of(c);
    if (hl_node* strip = strip_of(ts); strip && !(strip->states & STATE_FOCUSABLE))
      set_state(strip, STATE_FOCUSABLE, 0);
    hl_node* sel = nullptr;
    for (hl_node* t : ts)
      if (!sel && attr(t, "selected")) sel = t;
    if (!sel && !ts.empty()) sel = ts.front();
    if (sel) show(c, sel);
  }
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if (p.cmd != MOUSE_UP || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* c = checked(he);
    hl_node* tab = tab_at(c, checked(p.target));
    if (!tab || (tab->states & STATE_CURRENT)) return false;
    return select_tab(c, tab, BY_MOUSE_CLICK);
  }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    if (p.cmd != KEY_DOWN) return false;
    hl_node* c = checked(he);
    std::vector<hl_node*> ts = tabs_of(c);
    hl_node* strip = strip_of(ts);
    if (!strip) return false;
    hl_node* to = nullptr;
    if (p.key_code == 9 && (p.alt_state & CONTROL_KEY_PRESSED) && !(p.alt_state & ALT_KEY_PRESSED)) {
      to = tab_beside(ts, (p.alt_state & SHIFT_KEY_PRESSED) ? -1 : 1, true);
    } else if ((p.key_code == 37 || p.key_code == 39) && p.alt_state == 0) {
      bool on_strip = false;
      for (hl_node* t = checked(p.target); t && !on_strip; t = t->parent) on_strip = t == strip;
      if (!on_strip) return false;
      to = tab_beside(ts, p.key_code == 39 ? 1 : -1, false);
    } else {
      return false;
    }
    if (to && select_tab(c, to, BY_KEY_CLICK) && p.key_code == 9) keep_focus_on_tabs(c, strip);
    return true;
  }
  bool handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) override {
    if (p.cmd != ACTIVATE_CHILD) return false;
    hl_node* c = checked(he);
    hl_node* tab = tab_at(c, checked(p.he));
    if (!tab) return false;
    select_tab(c, tab, p.reason);
    return true;
  }
};

}  // namespace

behavior& tabs_behavior() {
  static tabs b;
  return b;
}

}  // namespace htmlayout::engine
