// The dropdown select. Its first child is a `caption` that shows the chosen option's text (empty while a
// `novalue` select has no choice); the engine makes it when the select enters a page. Choosing an option makes it current and checked, announces
// SELECT_SELECTION_CHANGED (target the option, source the select), then closes the list with
// POPUP_DISMISSED (source the select), which is where pages read the new choice.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

void collect_options(hl_node* n, std::vector<hl_node*>& out) {
  for (hl_node* k : n->children) {
    if (k->is_text) continue;
    if (tag_is(k, "option")) out.push_back(k);
    else if (tag_is(k, "optgroup")) collect_options(k, out);
  }
}

hl_node* caption_of(hl_node* select) {
  for (hl_node* k : select->children)
    if (!k->is_text && tag_is(k, "caption")) return k;
  return nullptr;
}

hl_node* current_option(const std::vector<hl_node*>& options) {
  for (hl_node* o : options)
    if (o->states & STATE_CURRENT) return o;
  return nullptr;
}

struct select_ctl : event_handler {
  void attached(HELEMENT he) override {
    hl_node* n = checked(he);
    std::vector<hl_node*> options;
    collect_options(n, options);
    // One chosen option: the last marked `selected` wins, as in a browser; none marked means the first,
    // unless the select has a `novalue` placeholder: then nothing is chosen until the user chooses.
    hl_node* cur = nullptr;
    for (hl_node* o : options)
      if (o->states & STATE_CURRENT) cur = o;
    if (!cur && !options.empty() && !attr(n, "novalue")) cur = options.front();
    for (hl_node* o : options)
      if (o != cur) o->states &= ~static_cast<uint32_t>(STATE_CURRENT | STATE_CHECKED);
    if (cur) cur->states |= STATE_CURRENT | STATE_CHECKED;
    if (!caption_of(n)) {
      hl_node* c = new_element("caption");
      c->attached = true;
      c->parent = n;
      n->children.insert(n->children.begin(), c);
      subtree_changed(n);
    }
    select_update_caption(n);
  }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    if ((p.cmd & 0xFF) != KEY_DOWN || (p.key_code != 38 && p.key_code != 40)) return false;
    hl_node* n = checked(he);
    std::vector<hl_node*> options;
    collect_options(n, options);
    hl_node* cur = current_option(options);
    for (size_t i = 0; i < options.size(); ++i) {
      if (options[i] != cur) continue;
      if (p.key_code == 38 && i > 0) return select_choose(n, options[i - 1], BY_KEY_CLICK);
      if (p.key_code == 40 && i + 1 < options.size()) return select_choose(n, options[i + 1], BY_KEY_CLICK);
    }
    return false;
  }
};

}  // namespace

void select_update_caption(hl_node* select) {
  hl_node* c = caption_of(select);
  if (!c) return;
  std::vector<hl_node*> options;
  collect_options(select, options);
  hl_node* cur = current_option(options);
  std::u16string text = cur ? inner_text(cur) : std::u16string();
  if (inner_text(c) == text) return;
  std::vector<hl_node*> kids;
  if (!text.empty()) kids.push_back(new_text(text));
  if (document_of(select)) {
    replace_children(c, std::move(kids));
  } else {
    for (hl_node* k : c->children) {
      k->parent = nullptr;
      release_if_orphan(k);
    }
    c->children.clear();
    for (hl_node* k : kids) {
      k->parent = c;
      c->children.push_back(k);
    }
    subtree_changed(c);
  }
}

bool select_choose(hl_node* select, hl_node* option, uintptr_t reason) {
  if (!select || !option || is_disabled(option)) return false;
  node_hold keep_select(select), keep_option(option);
  std::vector<hl_node*> options;
  collect_options(select, options);
  bool found = false;
  for (hl_node* o : options) found = found || o == option;
  if (!found) return false;
  bool changed = !(option->states & STATE_CURRENT);
  for (hl_node* o : options)
    if (o != option) set_state(o, 0, STATE_CURRENT | STATE_CHECKED);
  set_state(option, STATE_CURRENT | STATE_CHECKED, 0);
  select_update_caption(select);
  if (changed) send_behavior_event(option, SELECT_SELECTION_CHANGED, select, reason);
  if (document_of(select)) send_behavior_event(select, POPUP_DISMISSED, select, reason);
  return true;
}

event_handler* select_control() {
  static select_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
