// The list box: `widget type=select` with one current option. A click, a press of the secondary button (before
// the context menu opens) or a key of the list (listKeys.cpp) make an option current and checked and announces
// SELECT_SELECTION_CHANGED (target the option, source the widget); a double click announces TABLE_ROW_DBL_CLICK
// for the option.
#include "platform/htmlayout/engine.h"

#include <unordered_map>
#include <vector>

namespace htmlayout::engine {
namespace {

bool owns(hl_node* widget, hl_node* option) {
  for (hl_node* p = option->parent; p; p = p->parent) {
    if (p == widget) return true;
    if (tag_is(p, "widget") || tag_is(p, "select")) return false;
  }
  return false;
}

// The options a widget owns, in document order: those below it with no other widget or select between. A
// plain walk: the list of a thousand terminals is some 35000 nodes, and this runs on every click of a row.
void collect_options(hl_node* n, std::vector<hl_node*>& out) {
  for (hl_node* k : n->children) {
    if (k->is_text) continue;
    if (tag_is(k, "option")) out.push_back(k);
    else if (tag_is(k, "widget") || tag_is(k, "select")) continue;
    collect_options(k, out);
  }
}

// The options of the widgets asked last, by serial (never given twice), while their subtrees stand.
struct options_memo {
  uint32_t version = 0;
  std::vector<hl_node*> options;
};
std::unordered_map<uint64_t, options_memo> g_options;

// A copy: the caller may change states (and so the page) while it goes through them.
std::vector<hl_node*> options_of(hl_node* widget) {
  auto found = g_options.find(widget->serial);
  if (found != g_options.end() && found->second.version == widget->subtree_version) return found->second.options;
  if (found == g_options.end() && g_options.size() >= 16) g_options.clear();  // widgets gone leave theirs behind
  options_memo& memo = g_options[widget->serial];
  memo.version = widget->subtree_version;
  memo.options.clear();
  collect_options(widget, memo.options);
  return memo.options;
}

hl_node* option_at(hl_node* widget, hl_node* target) {
  for (hl_node* t = target; t && t != widget; t = t->parent)
    if (tag_is(t, "option") && owns(widget, t)) return t;
  return nullptr;
}

struct widget_select_ctl : event_handler {
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    hl_node* w = checked(he);
    unsigned code = p.cmd & 0xFF;
    if (p.cmd & DRAGGING) return false;
    hl_node* o = option_at(w, checked(p.target));
    if (!o) return false;
    if (code == MOUSE_UP && (p.button_state & MAIN_MOUSE_BUTTON)) return widget_choose(w, o, BY_MOUSE_CLICK);
    if (code == MOUSE_DOWN && (p.button_state & PROP_MOUSE_BUTTON)) {
      // The secondary button makes its row current first, as in a desktop list: the context menu acts on the
      // current row. Taken (no menu) when the page did not let the row become current.
      node_hold keep(o);
      widget_choose(w, o, BY_MOUSE_CLICK);
      return !document_of(o) || !(o->states & STATE_CURRENT);
    }
    if (code == MOUSE_DCLICK) return send_behavior_event(o, TABLE_ROW_DBL_CLICK, w, BY_MOUSE_CLICK);
    return false;
  }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    if ((p.cmd & 0xFF) != KEY_DOWN || !is_list_key(p.key_code)) return false;
    hl_node* w = checked(he);
    std::vector<hl_node*> opts = options_of(w);
    if (opts.empty()) return false;
    size_t cur = opts.size();
    for (size_t i = 0; i < opts.size(); ++i)
      if (opts[i]->states & STATE_CURRENT) cur = i;
    const size_t next = list_key_target(opts, cur, p.key_code, w);
    if (next < opts.size() && next != cur) {
      node_hold keep(opts[next]);
      widget_choose(w, opts[next], BY_KEY_CLICK);
      // The page may have refused the move (a save question answered Cancel): what is current then is shown.
      if (document_of(opts[next]) && !(opts[next]->states & STATE_CURRENT)) {
        for (hl_node* o : options_of(w))
          if (o->states & STATE_CURRENT) scroll_item_into_view(o);
      } else {
        scroll_item_into_view(opts[next]);
      }
    } else if (cur < opts.size()) {
      scroll_item_into_view(opts[cur]);
    }
    return true;
  }
};

}  // namespace

bool widget_choose(hl_node* widget, hl_node* option, uintptr_t reason) {
  if (!widget || !option || !owns(widget, option) || is_disabled(option)) return false;
  if ((option->states & (STATE_CURRENT | STATE_CHECKED)) == (STATE_CURRENT | STATE_CHECKED)) return true;
  for (hl_node* o : options_of(widget))
    if (o != option) set_state(o, 0, STATE_CURRENT | STATE_CHECKED);
  set_state(option, STATE_CURRENT | STATE_CHECKED, 0);
  send_behavior_event(option, SELECT_SELECTION_CHANGED, widget, reason);
  return true;
}

void option_made_current(hl_node* option) {
  for (hl_node* p = option->parent; p; p = p->parent) {
    if (tag_is(p, "select")) {
      // A dropdown: its own rules, caption included.
      for (hl_node* o : options_of(p))
        if (o != option) set_state(o, 0, STATE_CURRENT | STATE_CHECKED);
      select_update_caption(p);
      return;
    }
    if (tag_is(p, "widget")) {
      if (p->control != widget_select_control()) return;
      for (hl_node* o : options_of(p))
        if (o != option) set_state(o, 0, STATE_CURRENT | STATE_CHECKED);
      return;
    }
  }
}

event_handler* widget_select_control() {
  static widget_select_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
