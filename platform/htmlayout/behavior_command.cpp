// "command": any element that acts as a button. A click, Enter or Space announces BUTTON_CLICK.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

struct command : behavior {
  command() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_METHOD_CALL, "command") {}
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override {
    if (p.cmd != MOUSE_UP || !(p.button_state & MAIN_MOUSE_BUTTON)) return false;
    return press(he, BY_MOUSE_CLICK);
  }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    // Acts on key down, for 13 (Enter) or 32 (Space); other keys stay unhandled.
    if (p.cmd != KEY_DOWN || (p.key_code != 13 && p.key_code != 32)) return false;
    return press(he, BY_KEY_CLICK);
  }
  bool handle_method_call(HELEMENT he, METHOD_PARAMS& p) override {
    // Other methods return false without reaching press.
    return p.methodID == DO_CLICK && press(he, SYNTHESIZED);
  }
  // Shared end of all three inputs, which differ only in the reason passed on. A disabled element
  // sends nothing and reports the input as unhandled; otherwise the result is true whatever the
  // event's receivers return.
  static bool press(HELEMENT he, uintptr_t reason) {
    hl_node* n = checked(he);
    if (!n || is_disabled(n)) return false;
    send_behavior_event(n, BUTTON_CLICK, n, reason);
    return true;
  }
};

}  // namespace

behavior& command_behavior() {
  static command b;
  return b;
}

}  // namespace htmlayout::engine
