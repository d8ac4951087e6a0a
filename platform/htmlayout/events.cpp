// Event delivery: two phases along the path from the root to the target (sinking, then bubbling), window
// handlers outside the root on both sides, the HANDLED mark, posted events, host notifications, focus,
// and the set-up of elements that enter a page.
#include "platform/htmlayout/engine.h"
#include "platform/htmlayout/input.h"
#include "platform/win/msgwin.h"

#include <deque>

namespace htmlayout::engine {
namespace {

std::deque<hl_posted>& posted_queue() {
  static std::deque<hl_posted> q;
  return q;
}

unsigned* cmd_of(unsigned group, void* params) {
  switch (group) {
    case HANDLE_MOUSE:
    case HANDLE_KEY:
    case HANDLE_FOCUS:
    case HANDLE_SCROLL:
    case HANDLE_BEHAVIOR_EVENT:
      return static_cast<unsigned*>(params);  // every one of these records starts with its code
    default: return nullptr;
  }
}

bool run_posted(const hl_posted& e) {
  hl_node* target = by_id(e.target);
  if (!target || !document_of(target)) return false;  // its element left the page meanwhile
  send_behavior_event(target, e.code, e.source ? by_id(e.source) : nullptr, e.reason);
  return true;
}

bool call(const hl_handler& h, hl_node* he, unsigned group, void* params) {
  if (!h.proc || !(h.subscription & group)) return false;
  return h.proc(h.tag, handle(he), group, params);
}

// Keeps the path alive while handlers run: they may delete or replace any of it.
struct hold {
  explicit hold(std::vector<hl_node*>& v) : nodes(v) {
    for (hl_node* n : nodes) ++n->refs;
  }
  ~hold() {
    for (hl_node* n : nodes) {
      --n->refs;
      release_if_orphan(n);
    }
  }
  std::vector<hl_node*>& nodes;
};

void initial_states(hl_node* n) {
  // One pass over the attributes: every element of a new list comes through here.
  bool disabled = false, readonly = false, checked = false, selected = false;
  for (const auto& a : n->attrs) {
    const std::string& k = a.first;
    if (k.size() == 8 && ascii_iequal(k, "disabled")) disabled = true;
    else if (k.size() == 8 && ascii_iequal(k, "readonly")) readonly = true;
    else if (k.size() == 7 && ascii_iequal(k, "checked")) checked = true;
    else if (k.size() == 8 && ascii_iequal(k, "selected")) selected = true;
  }
  if (disabled) n->states |= STATE_DISABLED;
  if (readonly) n->states |= STATE_READONLY;
  if (checked && (tag_is(n, "button") || tag_is(n, "input"))) n->states |= STATE_CHECKED;
  if (selected && tag_is(n, "option")) n->states |= STATE_CURRENT | STATE_CHECKED;
  if (is_input(n)) {
    if (tag_is(n, "input")) {
      const std::u16string* v = attr(n, "value");
      n->text = v ? *v : std::u16string();
    } else {
      // The written content becomes the value; the element keeps no children, so that the value is
      // the only text the mirror shows.
      n->text.clear();
      for (hl_node* k : n->children)
        if (k->is_text) n->text += k->text;
      std::vector<hl_node*> kids = std::move(n->children);
      n->children.clear();
      subtree_changed(n);
      for (hl_node* k : kids) {
        k->parent = nullptr;
        release_if_orphan(k);
      }
    }
    if (n->text.empty()) n->states |= STATE_EMPTY;
  }
  if (tag_is(n, "input") || tag_is(n, "button") || tag_is(n, "select") || tag_is(n, "textarea") ||
      tag_is(n, "plaintext") || (tag_is(n, "widget") && attr(n, "type")) || (tag_is(n, "a") && attr(n, "href")))
    n->states |= STATE_FOCUSABLE;
}

void setup(hl_document* d, hl_node* n) {
  if (n->is_text) return;
  bool first = !n->attached;
  if (first) {
    n->attached = true;
    initial_states(n);
    n->control = control_for(n);
  }
  children_snapshot kids(n);
  for (hl_node* k : kids) setup(d, k);
  // Controls set up after their children: a select's caption needs its options.
  if (n->control) n->control->attached(handle(n));
  (void)d;
}

}  // namespace

void enter_page(hl_document* d, hl_node* n) {
  node_hold keep(n);  // the host's loads may take it out of the page meanwhile
  size_t rules = d->behavior_rules.size();
  ++d->loading;
  load_resources(d, n);
  setup(d, n);
  --d->loading;
  // New style rules may concern any element of the page, not only the new ones.
  apply_behaviors(d, d->behavior_rules.size() != rules && d->root ? d->root : n);
}

void leave_page(hl_document* d, hl_node* n) {
  if (n->is_text) return;
  if (n->control) n->control->detached(handle(n));
  for (hl_node* k : n->children) leave_page(d, k);
}

intptr_t notify(hl_document* d, unsigned code, void* record) {
  if (!d || !d->notify) return 0;
  auto* hdr = static_cast<HL_NMHDR*>(record);  // every notification record starts with the header
  hdr->hwndFrom = d->hwnd;
  hdr->idFrom = 0;
  hdr->code = code;
  return d->notify(HL_NOTIFY_MSG, 0, reinterpret_cast<intptr_t>(record), d->notify_param);
}

bool dispatch(hl_node* target, unsigned group, void* params) {
  hl_document* d = document_of(target);
  if (!d || !target || target->is_text) return false;
  std::vector<hl_node*> path;
  for (hl_node* p = target; p; p = p->parent) path.insert(path.begin(), p);
  hold keep(path);
  ++d->dispatch_depth;
  unsigned* cmd = cmd_of(group, params);
  bool handled = false;
  HWND hwnd = d->hwnd;

  if (!cmd) {
    // Timer ticks and method calls have no phases: the element's own handlers, then the window's.
    std::vector<hl_handler> hs = target->handlers;
    for (const hl_handler& h : hs)
      if (call(h, target, group, params)) handled = true;
    if (!handled && group != HANDLE_METHOD_CALL && document_of(hwnd) == d) {
      std::vector<hl_handler> ws = d->window_handlers;
      for (const hl_handler& h : ws)
        if (call(h, path.front(), group, params)) handled = true;
    }
    if (document_of(hwnd) == d) --d->dispatch_depth;
    return handled;
  }

  const unsigned base = *cmd & ~static_cast<unsigned>(SINKING | HANDLED);
  auto run = [&](const std::vector<hl_handler>& hs, hl_node* he, unsigned phase) {
    for (const hl_handler& h : hs) {
      *cmd = base | phase | (handled ? HANDLED : 0);
      if (call(h, he, group, params)) handled = true;
    }
  };
  run(std::vector<hl_handler>(d->window_handlers), path.front(), SINKING);
  for (hl_node* n : path) run(std::vector<hl_handler>(n->handlers), n, SINKING);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    run(std::vector<hl_handler>((*it)->handlers), *it, 0);
    // A control answers its keys where it stands, as a desktop engine's own behaviors do: a focused button
    // takes Enter and Space, a list its arrows, before a container or the window sees the key, and they see
    // it marked handled.
    if (group == HANDLE_KEY && !handled && (*it)->control && document_of(*it) == d) {
      *cmd = base;
      if ((*it)->control->handle_key(handle(*it), *static_cast<KEY_PARAMS*>(params))) handled = true;
    }
  }
  // The page may have been destroyed by a handler; the window handlers then have nothing to see.
  if (document_of(hwnd) == d) run(std::vector<hl_handler>(d->window_handlers), path.front(), 0);
  *cmd = base | (handled ? HANDLED : 0);
  if (document_of(hwnd) == d) --d->dispatch_depth;
  return handled;
}

bool send_behavior_event(hl_node* target, unsigned code, hl_node* source, uintptr_t reason) {
  BEHAVIOR_EVENT_PARAMS p{code, handle(target), handle(source), reason};
  return dispatch(target, HANDLE_BEHAVIOR_EVENT, &p);
}

void post_behavior_event(hl_node* target, unsigned code, hl_node* source, uintptr_t reason) {
  hl_posted e{target->id, source ? source->id : 0, code, reason};
  hl_document* d = document_of(target);
  // On a real window the event joins the window's message queue, so it keeps its order with the messages
  // posted around it and runs in whatever loop (main or modal) is current. Pages without a window (tests
  // of the engine alone) use the engine's own queue.
  if (d && vxwin::isWindow(d->hwnd) && vxwin::postTask(d->hwnd, [e] { run_posted(e); })) return;
  posted_queue().push_back(e);
}

void set_focus(hl_document* d, hl_node* n, bool by_mouse) {
  if (!d || d->focus == n) return;
  if (hl_node* old = d->focus) {
    d->focus = nullptr;
    set_state(old, 0, STATE_FOCUS);
    FOCUS_PARAMS p{FOCUS_LOST, handle(old), by_mouse, false};
    dispatch(old, HANDLE_FOCUS, &p);
  }
  if (n && document_of(n) == d) {
    d->focus = n;
    set_state(n, STATE_FOCUS, 0);
    FOCUS_PARAMS p{FOCUS_GOT, handle(n), by_mouse, false};
    dispatch(n, HANDLE_FOCUS, &p);
  }
}

}  // namespace htmlayout::engine

namespace htmlayout {

unsigned pump_posted() {
  using namespace engine;
  unsigned count = 0;
  auto& q = posted_queue();
  while (!q.empty()) {
    hl_posted e = q.front();
    q.pop_front();
    if (run_posted(e)) ++count;
  }
  return count;
}

bool has_posted() { return !engine::posted_queue().empty(); }

}  // namespace htmlayout
