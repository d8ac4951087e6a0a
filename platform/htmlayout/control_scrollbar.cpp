// `widget type=vscrollbar` (and hscrollbar): keeps its position in the `value` attribute between `min`
// and `max` (page size `page`, step `step`). Scroll events reach the page's handlers first; an unhandled one
// moves the position as the command says. The owner of what scrolls sets all values at once with the
// SCROLL_BAR_SET_VALUE method, and the browser draws the bar from the attributes.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

int number(const hl_node* n, const char* name, int fallback) {
  const std::u16string* v = attr(n, name);
  if (!v || v->empty()) return fallback;
  long long x = 0;
  bool neg = false;
  size_t i = 0;
  if ((*v)[0] == u'-') neg = true, i = 1;
  for (; i < v->size(); ++i) {
    char16_t c = (*v)[i];
    if (c < u'0' || c > u'9') return fallback;
    x = x * 10 + (c - u'0');
    if (x > 1'000'000'000) return fallback;
  }
  return static_cast<int>(neg ? -x : x);
}

struct scrollbar_ctl : event_handler {
  bool handle_scroll(HELEMENT he, SCROLL_PARAMS& p) override {
    hl_node* n = checked(he);
    int lo = number(n, "min", 0), hi = number(n, "max", 100), page = number(n, "page", 10);
    int v = number(n, "value", lo);
    switch (p.cmd & 0xFF) {
      case SCROLL_HOME: v = lo; break;
      case SCROLL_END: v = hi; break;
      case SCROLL_STEP_PLUS: v += 1; break;
      case SCROLL_STEP_MINUS: v -= 1; break;
      case SCROLL_PAGE_PLUS: v += page; break;
      case SCROLL_PAGE_MINUS: v -= page; break;
      case SCROLL_POS: v = p.pos; break;
      default: return false;
    }
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    set_number(n, "value", v);
    return true;
  }
  bool handle_method_call(HELEMENT he, METHOD_PARAMS& p) override {
    hl_node* n = checked(he);
    if (!n) return false;
    auto& values = reinterpret_cast<SCROLLBAR_VALUE_PARAMS&>(p);
    if (p.methodID == SCROLL_BAR_GET_VALUE) {
      values.min_value = number(n, "min", 0);
      values.max_value = number(n, "max", 100);
      values.page_value = number(n, "page", 10);
      values.step_value = number(n, "step", 1);
      values.value = number(n, "value", values.min_value);
      return true;
    }
    if (p.methodID != SCROLL_BAR_SET_VALUE) return false;
    // Attributes that keep their value send nothing to the browser.
    set_number(n, "min", values.min_value);
    set_number(n, "max", values.max_value);
    set_number(n, "page", values.page_value);
    set_number(n, "step", values.step_value);
    set_number(n, "value", values.value);
    return true;
  }

  static void set_number(hl_node* n, const char* name, int v) {
    std::u16string text = utf8_to_utf16(std::to_string(v));
    const std::u16string* now = attr(n, name);
    if (now && *now == text) return;
    set_attribute(n, name, text.c_str());
  }
};

}  // namespace

event_handler* scrollbar_control() {
  static scrollbar_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
