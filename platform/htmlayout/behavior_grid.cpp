// "grid": a table whose body rows can be made current. A click on a row (or a press of the secondary button,
// before a context menu opens) makes it current and announces TABLE_ROW_CLICK (target the row, source the table); a double click TABLE_ROW_DBL_CLICK; a click on a
// header cell TABLE_HEADER_CLICK. The keys of a list (listKeys.cpp) move the current row. The method GRID_SELECT_ROW makes
// the given row current without any event, which pages use to restore a selection.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {

bool is_header_row(const hl_node* row) {
  if (row->parent && tag_is(row->parent, "thead")) return true;
  for (const hl_node* k : row->children)
    if (!k->is_text && tag_is(k, "td")) return false;
  for (const hl_node* k : row->children)
    if (!k->is_text && tag_is(k, "th")) return true;
  return false;
}

static bool row_of_table(const hl_node* table, const hl_node* row) {
  if (!row || !tag_is(row, "tr")) return false;
  const hl_node* p = row->parent;
  if (p && (tag_is(p, "tbody") || tag_is(p, "thead") || tag_is(p, "tfoot"))) p = p->parent;
  return p == table;
}

std::vector<hl_node*> grid_rows(hl_node* table) {
  std::vector<hl_node*> rows;
  select_all(table, "tr", [&](hl_node* r) {
    if (row_of_table(table, r) && !is_header_row(r)) rows.push_back(r);
    return false;
  });
  return rows;
}

hl_node* grid_row_of(hl_node* table, hl_node* target) {
  for (hl_node* t = target; t && t != table; t = t->parent)
    if (row_of_table(table, t)) return t;
  return nullptr;
}

bool grid_select_row(hl_node* table, hl_node* row, bool notify_click, uintptr_t reason) {
  if (!row_of_table(table, row) || is_header_row(row)) return false;
  for (hl_node* r : grid_rows(table))
    if (r != row) set_state(r, 0, STATE_CURRENT | STATE_CHECKED);
  set_state(row, STATE_CURRENT | STATE_CHECKED, 0);
  if (notify_click) send_behavior_event(row, TABLE_ROW_CLICK, table, reason);
  return true;
}

// The common handling of the three grid behaviors.
bool grid_mouse(hl_node* table, MOUSE_PARAMS& p, bool sortable);
bool grid_key(hl_node* table, KEY_PARAMS& p);
bool grid_method(hl_node* table, METHOD_PARAMS& p);
void grid_attached(hl_node* table);

void grid_sort_by(hl_node* table, hl_node* header_cell);

bool grid_mouse(hl_node* table, MOUSE_PARAMS& p, bool sortable) {
  if (p.cmd == MOUSE_DOWN && (p.button_state & PROP_MOUSE_BUTTON)) {
    // The secondary button selects its row first, as in a desktop list, so that a context menu acts on it;
    // taken (no menu) when the page did not let the row become current.
    hl_node* row = grid_row_of(table, checked(p.target));
    if (!row || is_disabled(row) || is_header_row(row)) return false;
    for (hl_node* t = checked(p.target); t && t != row; t = t->parent)
      if (t->control) return false;
    node_hold keep(row);
    if (row->states & STATE_CURRENT) return false;
    grid_select_row(table, row, true, BY_MOUSE_CLICK);
    return !document_of(row) || !(row->states & STATE_CURRENT);
  }
  if (p.cmd != MOUSE_UP && p.cmd != MOUSE_DCLICK) return false;
  if (!(p.button_state & MAIN_MOUSE_BUTTON) && p.cmd == MOUSE_UP) return false;
  hl_node* target = checked(p.target);
  hl_node* row = grid_row_of(table, target);
  if (!row || is_disabled(row)) return false;
  // A control in a row (a check box) takes its own clicks, as it does before the grid sees them.
  for (hl_node* t = target; t && t != row; t = t->parent)
    if (t->control) return false;
  if (is_header_row(row)) {
    if (p.cmd != MOUSE_UP) return false;
    hl_node* cell = target;
    while (cell && cell->parent != row) cell = cell->parent;
    if (!cell) return false;
    // A handler of the click may replace the table: sort only what is still there.
    HELEMENT cell_handle = handle(cell), table_handle = handle(table);
    if (send_behavior_event(cell, TABLE_HEADER_CLICK, table, BY_MOUSE_CLICK)) return true;
    if (sortable && checked(cell_handle) && checked(table_handle)) grid_sort_by(table, cell);
    return true;
  }
  if (p.cmd == MOUSE_DCLICK) return send_behavior_event(row, TABLE_ROW_DBL_CLICK, table, BY_MOUSE_CLICK), true;
  grid_select_row(table, row, true, BY_MOUSE_CLICK);
  return true;
}

bool grid_key(hl_node* table, KEY_PARAMS& p) {
  if (p.cmd != KEY_DOWN || !is_list_key(p.key_code)) return false;
  std::vector<hl_node*> rows = grid_rows(table);
  if (rows.empty()) return false;
  size_t cur = rows.size();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->states & STATE_CURRENT) cur = i;
  const size_t next = list_key_target(rows, cur, p.key_code, table);
  if (next < rows.size() && next != cur) {
    node_hold keep(rows[next]);
    grid_select_row(table, rows[next], true, BY_KEY_CLICK);
    scroll_item_into_view(rows[next]);
  } else if (cur < rows.size()) {
    scroll_item_into_view(rows[cur]);
  }
  return true;
}

// A grid takes the keyboard as a list does: a click on a row focuses it, and so does Tab.
void grid_attached(hl_node* table) {
  if (table && !(table->states & STATE_FOCUSABLE)) set_state(table, STATE_FOCUSABLE, 0);
}

bool grid_method(hl_node* table, METHOD_PARAMS& p) {
  if (p.methodID != GRID_SELECT_ROW) return false;
  auto& mp = reinterpret_cast<METHOD_ROW_PARAMS&>(p);
  hl_node* row = checked(mp.row);
  if (!row || !grid_select_row(table, row, false, SYNTHESIZED)) return false;
  // A grid the page opens on its current row (an editor's current option) shows that row.
  scroll_item_into_view(row);
  return true;
}

namespace {

struct grid : behavior {
  grid() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_METHOD_CALL, "grid") {}
  void attached(HELEMENT he) override { grid_attached(checked(he)); }
  bool handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override { return grid_mouse(checked(he), p, false); }
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override { return grid_key(checked(he), p); }
  bool handle_method_call(HELEMENT he, METHOD_PARAMS& p) override { return grid_method(checked(he), p); }
};

}  // namespace

behavior& grid_behavior() {
  static grid b;
  return b;
}

}  // namespace htmlayout::engine
