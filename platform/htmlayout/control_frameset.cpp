// Framesets and their splitters. The browser moves a splitter and reports the new geometry of the frames
// (input::set_location) before the MOUSE_UP on the splitter reaches the page, which then reads the
// widths it needs. The engine itself keeps no layout, so the control only makes splitters focusable.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

struct frameset_ctl : event_handler {
  void attached(HELEMENT he) override {
    hl_node* n = checked(he);
    for (hl_node* k : n->children)
      if (!k->is_text && tag_is(k, "splitter")) k->states |= STATE_FOCUSABLE;
  }
};

}  // namespace

event_handler* frameset_control() {
  static frameset_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
