// "x-form": a form. Enter in one of its single-line inputs presses the form's default button (the first
// `button[default]`, else the first `button[type=submit]`), as a dialog expects.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

struct xform : behavior {
  xform() : behavior(HANDLE_KEY, "x-form") {}
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    if (p.cmd != KEY_DOWN || p.key_code != 13) return false;
    hl_node* t = checked(p.target);
    if (!t || !tag_is(t, "input")) return false;
    hl_node* form = checked(he);
    hl_node* b = select_first(form, "button[default]");
    if (!b) b = select_first(form, "button[type=submit]");
    if (!b || is_disabled(b)) return false;
    return button_press(b, BY_KEY_CLICK);
  }
};

}  // namespace

behavior& xform_behavior() {
  static xform b;
  return b;
}

}  // namespace htmlayout::engine
