// Links: a click announces HYPERLINK_CLICK, then the host is asked to load the URI (HLN_LOAD_DATA with the
// link as principal), which is where it decides to open a browser tab. The host is asked even when a handler
// marked the click handled: the console's handlers answer true to every link click and still expect its
// address to reach the loader.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

struct hyperlink_ctl : event_handler {
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if ((p.cmd & 0xFF) != MOUSE_UP || (p.cmd & DRAGGING) || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    hl_node* n = checked(he);
    node_hold keep(n);
    send_behavior_event(n, HYPERLINK_CLICK, n, BY_MOUSE_CLICK);
    hl_node* live = n;
    if (!document_of(live)) return true;
    const std::u16string* href = attr(live, "href");
    if (!href) return true;
    std::u16string uri = *href;
    NMHL_LOAD_DATA rec{};
    rec.uri = uri.c_str();
    rec.dataType = HLRT_DATA_HTML;
    rec.principal = he;
    notify(document_of(live), HLN_LOAD_DATA, &rec);
    return true;
  }
};

}  // namespace

event_handler* hyperlink_control() {
  static hyperlink_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
