// The selector matcher over one small page: each selector finds exactly the listed ids, in document order.
#include "pageFixture.h"

namespace {

// The ids are the expected results, so adding an element here can change several rows of the
// table. The mixed-case tlgID, the repeated id "dup" and a disabled div around an enabled input
// are each needed by a case below.
const char* kPage = R"(<html><body>
<div id=top class="pane main">
  <ul id=list><li id=l1 class=item>a</li><li id=l2 class="item sel" tlgID="00:11:22:33:44:55">b</li></ul>
  <table id=t><tr id=r1><td id=c1>x</td></tr><tr id=r2><td id=c2><div id=accesstime class=accesstime>y</div></td></tr></table>
  <button id=b1 type=checkbox checked>cb</button><button id=b2 disabled>off</button>
  <div id=box disabled><input id=in1 type=text></div>
  <div id=tab1 panel='panel-wizard3' num=3>t</div>
</div>
<p id=dup>1</p><p id=dup>2</p>
</body></html>)";

// An empty ids string means that the selector must match nothing.
struct SelectCase {
  const char* selector;
  const char* ids;  // space separated, in document order
};

// Malformed selectors such as "li[" and unknown states stand beside the valid ones: they must find
// nothing rather than fail or match everything.
const SelectCase kCases[] = {
    {"li", "l1 l2"},
    {"#l2", "l2"},
    {"li#l2", "l2"},
    {"td#l2", ""},
    {".item", "l1 l2"},
    {".item.sel", "l2"},
    {"div.pane", "top"},
    {".main", "top"},
    {"[tlgID]", "l2"},
    {"[tlgid='00:11:22:33:44:55']", "l2"},
    {"option[tlgID=\"00:11:22:33:44:55\"]", ""},
    {"li[tlgID=00:11:22:33:44:55]", "l2"},
    {"div[class=accesstime]", "accesstime"},
    {"div[panel='panel-wizard3']", "tab1"},
    {"[panel^=panel-]", "tab1"},
    {"[class~=sel]", "l2"},
    {"ul > li", "l1 l2"},
    {"div > li", ""},
    {"div li", "l1 l2"},
    {"table td div", "accesstime"},
    {"tr > td > div", "accesstime"},
    {"li + li", "l2"},
    {"button:checked", "b1"},
    {"button:disabled", "b2"},
    {":disabled", "b2 box"},
    {"input:disabled", ""},  // the container is disabled, the input's own state is not
    {"p#dup", "dup dup"},
    {"#l1, #b2", "l1 b2"},
    {"#b2, #l1", "l1 b2"},  // document order, not selector order
    {"li:first-child", "l1"},
    {"li:last-child", "l2"},
    {"*#c1", "c1"},
    {"LI", "l1 l2"},
    {"", ""},
    {"li[", ""},
    {"##x", ""},
    {"li >", ""},
    {":nosuchstate", ""},
};

using SelectorPage = vxtest::Page;

// Value-parameterized tests need a fixture with the parameter interface; the plain tests below use
// SelectorPage.
class SelectorTable : public vxtest::Page, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectorTable, FindsExactlyTheListedElements) {
  load(kPage);
  std::string got;
  for (auto& e : ui.find_all(GetParam().selector)) {
    // The separator goes before every id but the first, so the result has the form of the table's
    // strings. Repeated ids are kept: "p#dup" gives "dup dup".
    if (!got.empty()) got += ' ';
    got += vxtest::utf8(e.attribute("id"));
  }
  EXPECT_EQ(got, GetParam().ids) << GetParam().selector;
}

INSTANTIATE_TEST_SUITE_P(Selectors, SelectorTable, ::testing::ValuesIn(kCases));

TEST_F(SelectorPage, PrintfStyleSelectorsAndParentSearch) {
  load(kPage);
  htmlayout::dom::element root = ui.root();
  // The arguments are formatted into the selector before matching, here to
  // div[panel='panel-wizard3'].
  htmlayout::dom::element tab = root.find_first("div[panel='panel-wizard%s']", "3");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab.attribute("num"), u"3");
  // Becomes "#c2".
  htmlayout::dom::element cell = root.find_first("#%s%d", "c", 2);
  ASSERT_TRUE(cell);
  // The element itself counts for the parent search, and depth limits how far it looks.
  EXPECT_EQ(cell.select_parent("td").attribute("id"), u"c2");
  EXPECT_EQ(cell.select_parent("table").attribute("id"), u"t");
  // The cell counts as the first level and its row as the second, so a depth of 2 stops just short
  // of the table.
  EXPECT_FALSE(cell.select_parent("table", 2));
  EXPECT_TRUE(cell.select_parent("table", 4));
  EXPECT_TRUE(cell.test("td#c2"));
  EXPECT_FALSE(cell.test("tr"));
}

TEST_F(SelectorPage, StatePseudoClassesFollowStateChanges) {
  load(kPage);
  EXPECT_EQ(ui.count("li:current"), 0u);
  htmlayout::dom::element l1 = ui.find("#l1");
  // The first argument holds the bits to set, the second the bits to clear.
  l1.set_state(STATE_CURRENT | STATE_EXPANDED);
  EXPECT_EQ(ui.count("li:current:expanded"), 1u);
  // Sets nothing and clears only the expanded bit, so the element must still match :current
  // afterwards.
  l1.set_state(0, STATE_EXPANDED);
  EXPECT_EQ(ui.count("li:expanded"), 0u);
  EXPECT_EQ(ui.count("li:current"), 1u);
}

}  // namespace
