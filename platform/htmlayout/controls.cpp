// Which intrinsic control an element type gets.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {

// The tag is compared exactly, since new_element lowers it, while the type value is matched
// without regard to ASCII case: a widget with type="SELECT" still gets the list box. Null means
// the element has no intrinsic control.
event_handler* control_for(const hl_node* n) {
  if (n->is_text) return nullptr;
  const std::u16string* type = attr(n, "type");
  auto type_is = [&](const char16_t* t) { return type && ascii_iequal16(*type, t); };
  std::string_view tag = n->tag;
  if (tag == "button") return button_control();
  if (tag == "input") {
    // Other types, and a missing one, fall through to the text input.
    if (type_is(u"checkbox") || type_is(u"radio") || type_is(u"button") || type_is(u"submit")) return button_control();
    return input_control();
  }
  if (tag == "textarea" || tag == "plaintext") return input_control();
  if (tag == "select") return select_control();
  if (tag == "widget") {
    if (type_is(u"select")) return widget_select_control();
    if (type_is(u"vscrollbar") || type_is(u"hscrollbar")) return scrollbar_control();
    if (type_is(u"logview")) return logview_control();
    return nullptr;
  }
  if (tag == "popup" || tag == "menu") return popup_control();
  if (tag == "frameset") return frameset_control();
  // Only the presence of href counts, so an empty one still makes a link.
  if (tag == "a" && attr(n, "href")) return hyperlink_control();
  return nullptr;
}

// ensure_document runs this once, through a static initializer, before it makes the first page.
void register_builtin_behaviors() {
  // Referencing each behavior keeps its file in the link and registers it by name.
  command_behavior();
  expandable_list_behavior();
  collapsible_list_behavior();
  xform_behavior();
  grid_behavior();
  sortable_grid_behavior();
  sel_grid_behavior();
  tabs_behavior();
}

}  // namespace htmlayout::engine
