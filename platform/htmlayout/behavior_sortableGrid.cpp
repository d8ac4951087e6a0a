// "sortable-grid": a grid whose header cells sort the body rows by that column's text; a second click on
// the same column reverses the order. The sorted cell carries sort="asc" or sort="desc".
#include "platform/htmlayout/engine.h"

#include <algorithm>

namespace htmlayout::engine {

bool grid_mouse(hl_node* table, MOUSE_PARAMS& p, bool sortable);
bool grid_key(hl_node* table, KEY_PARAMS& p);
bool grid_method(hl_node* table, METHOD_PARAMS& p);
void grid_attached(hl_node* table);
bool is_header_row(const hl_node* row);

void grid_sort_by(hl_node* table, hl_node* cell) {
  int column = element_index(cell);
  const std::u16string* was = attr(cell, "sort");
  bool desc = was && *was == u"asc";
  for (hl_node* c : element_children(cell->parent))
    if (c != cell) set_attribute(c, "sort", nullptr);
  set_attribute(cell, "sort", desc ? u"desc" : u"asc");
  // Rows are sorted inside their own section (the tbody, or the table itself).
  hl_node* body = select_first(table, "tbody");
  hl_node* holder = body ? body : table;
  std::vector<hl_node*> rows;
  for (hl_node* r : element_children(holder))
    if (tag_is(r, "tr") && !is_header_row(r)) rows.push_back(r);
  auto key = [&](hl_node* r) {
    std::vector<hl_node*> cells = element_children(r);
    return column >= 0 && static_cast<size_t>(column) < cells.size() ? inner_text(cells[column]) : std::u16string();
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](hl_node* a, hl_node* b) { return desc ? key(b) < key(a) : key(a) < key(b); });
  size_t k = 0;
  for (hl_node*& c : holder->children)
    if (!c->is_text && tag_is(c, "tr") && !is_header_row(c)) c = rows[k++];
  record_children(holder);
}

namespace {

struct sortable_grid : behavior {
  sortable_grid() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_METHOD_CALL, "sortable-grid") {}
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override { return grid_mouse(checked(he), p, true); }
  void attached(HELEMENT he) override { grid_attached(checked(he)); }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override { return grid_key(checked(he), p); }
  bool handle_method_call(HELEMENT he, METHOD_PARAMS& p) override { return grid_method(checked(he), p); }
};

}  // namespace

behavior& sortable_grid_behavior() {
  static sortable_grid b;
  return b;
}

}  // namespace htmlayout::engine
