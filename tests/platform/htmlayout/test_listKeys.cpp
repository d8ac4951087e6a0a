// The keys of lists and grids, for every kind of list the engine has: which item each key makes current,
// pages measured by the browser or not, disabled items passed over, and the current item scrolled into view.
#include "pageFixture.h"

namespace {

using htmlayout::dom::element;

struct ListKind {
  const char* name;
  const char* style;  // the page's style sheet
  const char* open;   // the list's opening markup (id l)
  const char* close;
  const char* item;  // the item's tag and its cell: item i is `<TAG id=iN>...`
  const char* item_close;
};

const ListKind kKinds[] = {
    {"list_widget", "", "<widget id=l type=select>", "</widget>", "<option", "</option>"},
    {"grid", "table { behavior: grid }", "<table id=l><tr><th>h</th></tr>", "</table>", "<tr", "</tr>"},
    {"sel_grid", "table { behavior: sel-grid }", "<table id=l><tr><th>h</th></tr>", "</table>", "<tr", "</tr>"},
    {"sortable_grid", "table { behavior: sortable-grid }", "<table id=l><tr><th>h</th></tr>", "</table>", "<tr",
     "</tr>"},
};

// Thirty items, the eleventh (i10) current; `disabled` lists the items written disabled.
std::string listPage(const ListKind& k, std::initializer_list<int> disabled = {}) {
  std::string html = std::string("<html><head><style>") + k.style + "</style></head><body>" + k.open;
  const bool grid = std::string(k.item) == "<tr";
  for (int i = 0; i < 30; ++i) {
    html += std::string(k.item) + " id=i" + std::to_string(i);
    for (int d : disabled)
      if (d == i) html += " disabled";
    if (i == 10 && !grid) html += " selected";
    html += ">";
    html += grid ? "<td>" + std::to_string(i) + "</td>" : std::to_string(i);
    html += k.item_close;
  }
  return html + k.close + "</body></html>";
}

class ListKeys : public vxtest::Page, public ::testing::WithParamInterface<ListKind> {
 protected:
  void loadList(std::initializer_list<int> disabled = {}) {
    load(listPage(GetParam(), disabled));
    // A grid's rows have no markup for the current one: the page restores it as pages do.
    if (std::string(GetParam().item) == "<tr") {
      METHOD_ROW_PARAMS m{{GRID_SELECT_ROW}, ui.find("tr#i10")};
      ASSERT_EQ(HTMLayoutCallBehaviorMethod(ui.find("#l"), &m.base), HLDOM_OK);
    }
    htmlayout::journal_take(hwnd);
  }
  std::string current() {
    for (int i = 0; i < 30; ++i)
      if (ui.has_state("#i" + std::to_string(i), STATE_CURRENT)) return "i" + std::to_string(i);
    return "none";
  }
  // The browser measured the list's visible part and an item: five items a view.
  void measure() {
    htmlayout::input::set_location(hwnd, htmlayout::node_id(ui.find("#l")), HL_RECT{0, 0, 200, 100});
    htmlayout::input::set_location(hwnd, htmlayout::node_id(ui.find("#i10")), HL_RECT{0, 40, 200, 60});
  }
  // The nodes the last key asked the browser to scroll into view.
  std::vector<std::string> scrolled() {
    std::vector<std::string> out;
    for (const auto& p : htmlayout::journal_take(hwnd))
      if (p.kind == htmlayout::patch_kind::scroll_into_view)
        out.push_back(vxtest::utf8(element(htmlayout::node_by_id(p.node)).attribute("id")));
    return out;
  }
};

TEST_P(ListKeys, EachKeyMovesTheCurrentItemAndScrollsItIntoView) {
  struct Case {
    const char* key;
    unsigned code;
    bool measured;
    const char* want;
  };
  const Case cases[] = {
      {"down", 40, false, "i11"},
      {"up", 38, false, "i9"},
      {"home", 36, false, "i0"},
      {"end", 35, false, "i29"},
      {"page down, measured", 34, true, "i14"},  // five a view: a page is four items further
      {"page up, measured", 33, true, "i6"},
      {"page down, unmeasured", 34, false, "i19"},  // ten a view
      {"page up, unmeasured", 33, false, "i1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    loadList();
    if (c.measured) measure();
    ASSERT_TRUE(ui.key(c.code, 0, "#l"));
    EXPECT_EQ(current(), c.want);
    EXPECT_EQ(scrolled(), std::vector<std::string>{c.want});
    close();
  }
}

TEST_P(ListKeys, KeysStopAtTheEndsAndPassOverDisabledItems) {
  loadList({11, 12, 0});
  ASSERT_TRUE(ui.key(40, 0, "#l"));
  EXPECT_EQ(current(), "i13");
  ASSERT_TRUE(ui.key(38, 0, "#l"));
  EXPECT_EQ(current(), "i10");
  ASSERT_TRUE(ui.key(36, 0, "#l"));  // the first item is disabled: the first one enabled
  EXPECT_EQ(current(), "i1");
  ASSERT_TRUE(ui.key(38, 0, "#l"));  // at the top: stays, and is shown
  EXPECT_EQ(current(), "i1");
  EXPECT_EQ(scrolled(), (std::vector<std::string>{"i13", "i10", "i1", "i1"}));
  ASSERT_TRUE(ui.key(34, 0, "#l"));
  ASSERT_TRUE(ui.key(34, 0, "#l"));
  ASSERT_TRUE(ui.key(34, 0, "#l"));
  ASSERT_TRUE(ui.key(34, 0, "#l"));
  EXPECT_EQ(current(), "i29");
}

TEST_P(ListKeys, AClickedItemFocusesTheListSoThatTheKeysOfNoElementMoveIt) {
  loadList();
  ASSERT_TRUE(ui.click("#i3"));
  EXPECT_TRUE(ui.has_state("#l", STATE_FOCUS | STATE_FOCUSABLE));
  ASSERT_TRUE(ui.key(40));
  EXPECT_EQ(current(), "i4");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListKeys, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
