// Event handlers and named behaviors. A behavior is a handler found by name; the host attaches it to the
// elements whose style names it ("behavior: NAME").
#ifndef VX_HTMLAYOUT_BEHAVIOR_HPP
#define VX_HTMLAYOUT_BEHAVIOR_HPP

#include "platform/htmlayout/htmlayout_dom.hpp"

namespace htmlayout {

struct event_handler {
  explicit event_handler(unsigned subscription = HANDLE_ALL) : subscribed_to(subscription) {}
  virtual ~event_handler() = default;

  virtual void attached(HELEMENT /*he*/) {}
  virtual void detached(HELEMENT /*he*/) {}
  virtual bool handle_mouse(HELEMENT /*he*/, MOUSE_PARAMS& /*params*/) { return false; }
  virtual bool handle_key(HELEMENT /*he*/, KEY_PARAMS& /*params*/) { return false; }
  virtual bool handle_focus(HELEMENT /*he*/, FOCUS_PARAMS& /*params*/) { return false; }
  virtual bool handle_scroll(HELEMENT /*he*/, SCROLL_PARAMS& /*params*/) { return false; }
  virtual bool handle_timer(HELEMENT /*he*/, TIMER_PARAMS& /*params*/) { return false; }
  virtual bool handle_event(HELEMENT /*he*/, BEHAVIOR_EVENT_PARAMS& /*params*/) { return false; }
  virtual bool handle_method_call(HELEMENT /*he*/, METHOD_PARAMS& /*params*/) { return false; }

  // The element procedure that routes an event group to the virtual handlers; tag is the handler.
  static bool element_proc(void* tag, HELEMENT he, unsigned evtg, void* prms);

  unsigned subscribed_to;
};

// A named behavior. Every instance links itself into one global list at construction.
struct behavior : event_handler {
  behavior(unsigned subscription, const char* name);
  ~behavior() override;

  // The handler for an element: this object by default; a behavior with per-element state returns a new
  // object that deletes itself on detach.
  virtual event_handler* attach(HELEMENT /*he*/) { return this; }

  // The registered behavior of that name, or null. The answer is the handler to attach to the element.
  static event_handler* find(const char* name, HELEMENT he);

  const char* name;
  behavior* next;
};

}  // namespace htmlayout

#endif
