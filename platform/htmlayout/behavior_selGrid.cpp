// "sel-grid": the grid that pages use for option lists: one current row, chosen by a click, the arrow
// keys or the method GRID_SELECT_ROW (no event then, so restoring a selection does not look like a click).
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {

bool grid_mouse(hl_node* table, MOUSE_PARAMS& p, bool sortable);
bool grid_key(hl_node* table, KEY_PARAMS& p);
bool grid_method(hl_node* table, METHOD_PARAMS& p);
void grid_attached(hl_node* table);

namespace {

struct sel_grid : behavior {
  sel_grid() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_METHOD_CALL, "sel-grid") {}
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override { return grid_mouse(checked(he), p, false); }
  void attached(HELEMENT he) override { grid_attached(checked(he)); }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override { return grid_key(checked(he), p); }
  bool handle_method_call(HELEMENT he, METHOD_PARAMS& p) override { return grid_method(checked(he), p); }
};

}  // namespace

behavior& sel_grid_behavior() {
  static sel_grid b;
  return b;
}

}  // namespace htmlayout::engine
