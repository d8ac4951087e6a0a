// The selector matcher over one small page: each selector finds exactly the listed ids, in document order.
#include "pageFixture.h"

namespace {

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

struct SelectCase {
  const char* selector;
  const char* ids;  // space separated, in document order
};

const SelectCase kSelectCases[] = {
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

class SelectorTable : public vxtest::Page, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectorTable, FindsExactlyTheListedElements) {
  load(kPage);
  std::string got;
  for (auto& e : ui.find_all(GetParam().selector)) {
    if (!got.empty()) got += ' ';
    got += vxtest::utf8(e.attribute("id"));
  }
  EXPECT_EQ(got, GetParam().ids) << GetParam().selector;
}

INSTANTIATE_TEST_SUITE_P(Selectors, SelectorTable, ::testing::ValuesIn(kSelectCases));

TEST_F(SelectorPage, PrintfStyleSelectorsAndParentSearch) {
  load(kPage);
  htmlayout::dom::element root = ui.root();
  htmlayout::dom::element tab = root.find_first("div[panel='panel-wizard%s']", "3");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab.attribute("num"), u"3");
  htmlayout::dom::element cell = root.find_first("#%s%d", "c", 2);
  ASSERT_TRUE(cell);
  // The element itself counts for the parent search, and depth limits how far it looks.
  EXPECT_EQ(cell.select_parent("td").attribute("id"), u"c2");
  EXPECT_EQ(cell.select_parent("table").attribute("id"), u"t");
  EXPECT_FALSE(cell.select_parent("table", 2));
  EXPECT_TRUE(cell.select_parent("table", 4));
  EXPECT_TRUE(cell.test("td#c2"));
  EXPECT_FALSE(cell.test("tr"));
}

TEST_F(SelectorPage, StatePseudoClassesFollowStateChanges) {
  load(kPage);
  EXPECT_EQ(ui.count("li:current"), 0u);
  htmlayout::dom::element l1 = ui.find("#l1");
  l1.set_state(STATE_CURRENT | STATE_EXPANDED);
  EXPECT_EQ(ui.count("li:current:expanded"), 1u);
  l1.set_state(0, STATE_EXPANDED);
  EXPECT_EQ(ui.count("li:expanded"), 0u);
  EXPECT_EQ(ui.count("li:current"), 1u);
}

// Lookups by id come from an index of the page's ids; every change of the tree or of an id must show in the
// next lookup, whichever way it was made.
TEST_F(SelectorPage, IdLookupsFollowEveryChangeOfTheTree) {
  load(kPage);
  htmlayout::dom::element root = ui.root();
  auto ids = [&](const char* selector) {
    std::string got;
    for (auto& e : ui.find_all(selector)) got += vxtest::utf8(e.attribute("class", u"-")) + ' ';
    return got;
  };
  ASSERT_TRUE(root.find_first("#l1"));
  // An id set, changed and removed.
  ui.find("#b1").set_attribute("id", u"renamed");
  EXPECT_FALSE(root.find_first("#b1"));
  EXPECT_TRUE(root.find_first("button#renamed"));
  ui.find("#renamed").remove_attribute("id");
  EXPECT_FALSE(root.find_first("#renamed"));
  // Markup added before, inside and after, and a subtree replaced.
  ui.find("#list").set_html("<li id=l9 class=new>n</li>", SIH_INSERT_AT_START);
  EXPECT_EQ(ids("#l9"), "new ");
  ui.find("#top").set_html("<p id=dup class=first>0</p>", SIH_INSERT_AT_START);
  EXPECT_EQ(ids("p#dup"), "first - - ");  // document order: the new one comes first
  ui.find("#t").set_html("<tr><td id=c1 class=fresh>z</td></tr>", SIH_REPLACE_CONTENT);
  EXPECT_EQ(ids("#c1"), "fresh ");
  EXPECT_FALSE(root.find_first("#c2"));
  // Elements made, inserted, cloned, detached and deleted.
  htmlayout::dom::element made = htmlayout::dom::element::create("span");
  made.set_attribute("id", u"made");
  EXPECT_FALSE(root.find_first("#made"));  // not in the page yet
  ui.find("#box").append(made);
  EXPECT_TRUE(root.find_first("#made"));
  htmlayout::dom::element copy = ui.find("#made").clone();
  ui.find("#top").append(copy);
  EXPECT_EQ(ui.count("#made"), 2u);
  copy.detach();
  EXPECT_EQ(ui.count("#made"), 1u);
  ui.find("#box").destroy();
  EXPECT_FALSE(root.find_first("#made"));
  EXPECT_FALSE(root.find_first("#in1"));
  // Freed elements give their memory to the next ones: the old ids do not come back with it.
  for (int i = 0; i < 4; ++i) {
    htmlayout::dom::element next = htmlayout::dom::element::create("i");
    next.set_attribute("id", u"next");
    ui.find("#top").append(next);
  }
  EXPECT_EQ(ui.count("#next"), 4u);
  EXPECT_FALSE(root.find_first("#made"));
  // A subtree taken out and put back elsewhere is found where it is now.
  htmlayout::dom::element l9 = ui.find("#l9");
  l9.detach();
  EXPECT_FALSE(root.find_first("#l9"));
  ui.find("#top").insert(l9, 0);
  EXPECT_EQ(ids("#top > #l9"), "new ");
  EXPECT_EQ(ids("#list > #l9"), "");
  // A search below an element sees only its own subtree, never the element itself.
  htmlayout::dom::element list = ui.find("#list");
  EXPECT_TRUE(list.find_first("#l1"));
  EXPECT_FALSE(list.find_first("#list"));
  EXPECT_FALSE(list.find_first("#c1"));
}

// A callback may delete what the search would visit next: the search goes on with what is still there.
TEST_F(SelectorPage, AnIdSearchSurvivesACallbackThatDeletesTheNextMatch) {
  load("<body><p id=x class=a>1</p><p id=x class=b>2</p><p id=x class=c>3</p></body>");
  std::vector<std::string> seen;
  struct deleting : htmlayout::dom::callback {
    std::vector<std::string>* seen;
    bool on_element(HELEMENT he) override {
      htmlayout::dom::element e(he);
      seen->push_back(vxtest::utf8(e.attribute("class")));
      if (seen->size() == 1) e.next_sibling().destroy();
      return false;
    }
  } cb;
  cb.seen = &seen;
  ui.root().find_all(&cb, "p#x");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
