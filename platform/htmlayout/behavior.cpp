// Routing of an element procedure call to an event_handler's virtual handlers, and the global list of
// named behaviors.
#include "platform/htmlayout/engine.h"

#include <cstring>

namespace htmlayout {
namespace {
// Keeps the list head in a function-local static, so it is ready on first use even when a behavior
// is constructed during static initialization. The reference lets the constructor and destructor
// rewrite the head in place.
behavior*& first_behavior() {
  static behavior* head = nullptr;
  return head;
}
}  // namespace

bool event_handler::element_proc(void* tag, HELEMENT he, unsigned evtg, void* prms) {
  auto* self = static_cast<event_handler*>(tag);
  // Every handled case dereferences prms, so null is turned away before the switch.
  if (!self || !prms) return false;
  switch (evtg) {
    case HANDLE_INITIALIZATION:
      if (static_cast<INITIALIZATION_PARAMS*>(prms)->cmd == BEHAVIOR_DETACH) self->detached(he);
      else self->attached(he);
      return true;
    case HANDLE_MOUSE: return self->handle_mouse(he, *static_cast<MOUSE_PARAMS*>(prms));
    case HANDLE_KEY: return self->handle_key(he, *static_cast<KEY_PARAMS*>(prms));
    case HANDLE_FOCUS: return self->handle_focus(he, *static_cast<FOCUS_PARAMS*>(prms));
    case HANDLE_SCROLL: return self->handle_scroll(he, *static_cast<SCROLL_PARAMS*>(prms));
    case HANDLE_TIMER: return self->handle_timer(he, *static_cast<TIMER_PARAMS*>(prms));
    case HANDLE_BEHAVIOR_EVENT: return self->handle_event(he, *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    case HANDLE_METHOD_CALL: return self->handle_method_call(he, *static_cast<METHOD_PARAMS*>(prms));
    default: return false;
  }
}

// The initializer copies the old head into next before the body replaces it, so the newest
// behavior comes first and, among duplicate names, is the one find reaches.
behavior::behavior(unsigned subscription, const char* behavior_name)
    : event_handler(subscription), name(behavior_name), next(first_behavior()) {
  first_behavior() = this;
}

behavior::~behavior() {
  // p addresses the link that leads to the current entry, so removing the head needs no special
  // case: in A, B, C, removing B writes C into A's next.
  for (behavior** p = &first_behavior(); *p; p = &(*p)->next)
    if (*p == this) {
      *p = next;
      break;
    }
}

event_handler* behavior::find(const char* name, HELEMENT he) {
  if (!name) return nullptr;
  for (behavior* b = first_behavior(); b; b = b->next)
    if (b->name && std::strcmp(b->name, name) == 0) return b->attach(he);
  return nullptr;
}

}  // namespace htmlayout
