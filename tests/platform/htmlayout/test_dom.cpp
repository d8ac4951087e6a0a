// The DOM through the flat calls and the element wrapper: reference counts, structure changes, markup
// placement, sorting, texts and the errors of bad handles.
#include "pageFixture.h"

#include <cstring>

namespace {

using htmlayout::dom::element;
using Dom = vxtest::Page;

// Follows one reference through copy, move and reassignment of the wrapper. The counts for the ul
// go 1, 2, 2, 1.
TEST_F(Dom, HandleCountsRiseAndFallWithElementValues) {
  load("<body><ul id=u><li id=a>1</li><li id=b>2</li></ul></body>");
  // Taken after the load, so whatever the page itself holds is part of the base and later checks
  // see just the wrappers' share.
  size_t base = htmlayout::debug_total_refs();
  {
    element u = ui.find("ul#u");
    EXPECT_EQ(htmlayout::debug_ref_count(u), 1u);
    element copy = u;
    EXPECT_EQ(htmlayout::debug_ref_count(u), 2u);
    // A move hands over the reference instead of adding one. The two counted holders are now u and
    // moved, and copy holds nothing.
    element moved = std::move(copy);
    EXPECT_EQ(htmlayout::debug_ref_count(u), 2u);
    // Assigning over a wrapper gives back its old reference before the end of its life, so the ul
    // falls to 1 while li#a gains one.
    moved = ui.find("li#a");
    EXPECT_EQ(htmlayout::debug_ref_count(u), 1u);
    std::vector<element> all = ui.find_all("li");
    // The 2 stands for u and moved, and the vector adds one for each li, which makes base + 4. The
    // element li#a is counted twice, once through moved and once in the vector.
    EXPECT_EQ(htmlayout::debug_total_refs(), base + 2 + all.size());
  }
  EXPECT_EQ(htmlayout::debug_total_refs(), base);
}

TEST_F(Dom, AHeldElementOutlivesItsDeletionAndIsFreedOnRelease) {
  load("<body><div id=d><b>x</b></div></body>");
  // The count has to be read while the div is still in the page, because the last check subtracts
  // from it.
  size_t live = htmlayout::debug_live_nodes();
  HELEMENT raw = nullptr;
  {
    element d = ui.find("div#d");
    raw = d.get_handle();
    // Deleting through the raw handle leaves the wrapper's reference alone, so d still keeps the
    // node alive, though outside the page.
    ASSERT_EQ(HTMLayoutDeleteElement(raw), HLDOM_OK);
    EXPECT_FALSE(ui.exists("div#d"));
    // Deleted but held: only counting works on it.
    unsigned state = 0;
    EXPECT_EQ(HTMLayoutGetElementState(raw, &state), HLDOM_PASSIVE_HANDLE);
    EXPECT_EQ(htmlayout::debug_ref_count(raw), 1u);
  }
  // The nodes go when d leaves its scope and drops the last reference, which is why this check
  // stands after the brace.
  EXPECT_EQ(htmlayout::debug_live_nodes(), live - 3);  // div, b and the text
  // The same handle has changed its error: passive while the deleted node was held, invalid once
  // it is freed.
  EXPECT_EQ(HTMLayout_UseElement(raw), HLDOM_INVALID_HANDLE);
}

// A release without a matching HTMLayout_UseElement must fail and leave the tree as it was. If it
// were honoured, the page would lose its own hold on the root.
TEST_F(Dom, UnbalancedReleaseIsRefusedAndKeepsTheElement) {
  load("<body><i id=i>x</i></body>");
  HELEMENT root = nullptr;
  ASSERT_EQ(HTMLayoutGetRootElement(hwnd, &root), HLDOM_OK);
  EXPECT_EQ(HTMLayout_UnuseElement(root), HLDOM_OPERATION_FAILED);
  EXPECT_TRUE(ui.exists("i#i"));
}

TEST_F(Dom, BadHandlesAndArgumentsAreErrorsNotCrashes) {
  load("<body><i id=i>x</i></body>");
  HELEMENT bogus = reinterpret_cast<HELEMENT>(uintptr_t{0x10});
  unsigned u = 7;
  const HLCHAR* v = u"x";
  // The outputs start with values other than null, so the null checks below prove that the failing
  // calls cleared them.
  HELEMENT out = bogus;
  EXPECT_EQ(HTMLayoutGetElementState(nullptr, &u), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(HTMLayoutGetElementState(bogus, &u), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(HTMLayoutGetAttributeByName(bogus, "id", &v), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(HTMLayoutGetRootElement(vxtest::fakeWindow(), &out), HLDOM_INVALID_HWND);
  EXPECT_EQ(out, nullptr);
  element i = ui.find("i#i");
  // The attribute bracket is never closed, so the selector cannot be parsed. The element itself is
  // valid, which makes this a parameter error and not a handle error.
  EXPECT_EQ(HTMLayoutSelectElements(
                i, "li[", [](HELEMENT, void*) { return false; }, nullptr),
            HLDOM_INVALID_PARAMETER);
  // The i element holds one text node and no child elements, so index 5 is out of range.
  EXPECT_EQ(HTMLayoutGetNthChild(i, 5, &out), HLDOM_INVALID_PARAMETER);
  // A null pointer with a length of 3 is refused, and so is the placement mode 99 on the next
  // line.
  EXPECT_EQ(HTMLayoutSetElementHtml(i, nullptr, 3, SIH_REPLACE_CONTENT), HLDOM_INVALID_PARAMETER);
  EXPECT_EQ(HTMLayoutSetElementHtml(i, reinterpret_cast<const uint8_t*>("x"), 1, 99), HLDOM_INVALID_PARAMETER);
  // The page keeps its root.
  EXPECT_EQ(HTMLayoutDeleteElement(ui.root()), HLDOM_OPERATION_FAILED);
  EXPECT_EQ(HTMLayoutDetachElement(ui.root()), HLDOM_OPERATION_FAILED);
  EXPECT_EQ(HTMLayoutSetElementHtml(ui.root(), reinterpret_cast<const uint8_t*>("x"), 1, SOH_REPLACE),
            HLDOM_OPERATION_FAILED);
}

// A plug-in keeps raw handles without references. Once the element is gone, its handle must be refused
// even when a new element is made at once in the freed element's memory.
TEST_F(Dom, AStaleHandleIsRefusedAndNamesNoNewElement) {
  load("<body><div id=d></div></body>");
  HELEMENT stale = nullptr;
  ASSERT_EQ(HTMLayoutCreateElement("span", nullptr, &stale), HLDOM_OK);
  ASSERT_EQ(HTMLayout_UnuseElement(stale), HLDOM_OK);  // the only reference: the element is freed
  std::vector<element> made;
  // The new elements stay alive in the vector, so they cannot share memory with one another.
  // Making 64 of them gives the allocator many chances to hand out the freed block again.
  for (int i = 0; i < 64; ++i) {
    made.push_back(element::create("em"));
    ASSERT_NE(made.back().get_handle(), stale);
  }
  const char* type = nullptr;
  unsigned u = 0;
  EXPECT_EQ(HTMLayoutGetElementType(stale, &type), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(HTMLayoutGetElementUID(stale, &u), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(HTMLayout_UseElement(stale), HLDOM_INVALID_HANDLE);
  // Here the bad handle is the element to insert while the parent is valid. The tree check that
  // follows shows that the div stayed empty.
  EXPECT_EQ(HTMLayoutInsertElement(stale, ui.find("div#d"), 0), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(tree("div#d"), "div[id=d]");
}

TEST_F(Dom, HandlesOfARebuiltListAreRefusedAndIdsStayTheJournals) {
  load("<body><widget id=w type=select><option id=o1>a</option><option id=o2>b</option></widget></body>");
  // The temporary wrapper ends with this statement, so old is a bare handle that keeps nothing
  // alive.
  HELEMENT old = ui.find("option#o2");
  uint32_t old_id = htmlayout::node_id(old);
  unsigned uid = 0;
  ASSERT_EQ(HTMLayoutGetElementUID(old, &uid), HLDOM_OK);
  EXPECT_EQ(uid, old_id);
  // node_id and node_by_id are inverse for a live node. After the rebuild the old id must give
  // null instead of the new option that has the same id attribute.
  EXPECT_EQ(htmlayout::node_by_id(old_id), old);
  // Every pass frees the former options and makes new ones with the same id attributes, so o2 can
  // still be found by selector although it is another element.
  for (int i = 0; i < 8; ++i)
    ui.find("widget#w").set_html(std::string("<option id=o1>c</option><option id=o2>d</option>"));
  element now = ui.find("option#o2");
  ASSERT_TRUE(now);
  EXPECT_NE(now.get_handle(), old);
  EXPECT_NE(htmlayout::node_id(now), old_id);
  EXPECT_EQ(htmlayout::node_by_id(old_id), nullptr);
  EXPECT_EQ(htmlayout::node_by_id(htmlayout::node_id(now)), now.get_handle());
  const HLCHAR* v = nullptr;
  EXPECT_EQ(HTMLayoutGetAttributeByName(old, "id", &v), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(v, nullptr);
  // The write through the old handle must not land on the new option, so the next check reads the
  // state from the new one.
  EXPECT_EQ(HTMLayoutSetElementState(old, STATE_CURRENT, 0, false), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(now.get_state() & STATE_CURRENT, 0u);
}

// After 2^32 nodes the ids wrap around: an id still in use is skipped, a freed one is given again, and a
// handle of the freed node stays refused while the new node's handle works.
TEST_F(Dom, IdsThatWrapAroundSkipLiveNodesAndKeepStaleHandlesRefused) {
  load("<body><i id=i>x</i></body>");
  element live = ui.find("i#i");
  uint32_t live_id = htmlayout::node_id(live);
  HELEMENT gone = nullptr;
  ASSERT_EQ(HTMLayoutCreateElement("s", nullptr, &gone), HLDOM_OK);
  uint32_t gone_id = htmlayout::node_id(gone);
  ASSERT_EQ(HTMLayout_UnuseElement(gone), HLDOM_OK);

  // Far past any serial the tests reach; each jump starts another round of the 32-bit ids.
  const uint64_t round = uint64_t{1} << 40;
  htmlayout::debug_skip_serials_to(round + gone_id);
  element reused = element::create("u");
  EXPECT_EQ(htmlayout::node_id(reused), gone_id);
  // Id and handle are separate checks: the id has come back, yet the handle must differ, or the
  // stale one would now name the new element.
  EXPECT_NE(reused.get_handle(), gone);
  const char* type = nullptr;
  EXPECT_EQ(HTMLayoutGetElementType(gone, &type), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(HTMLayoutGetElementType(reused, &type), HLDOM_OK);
  EXPECT_STREQ(type, "u");

  // Twice the round keeps this jump ahead of the first one. The low 32 bits equal live_id, which
  // the i element still uses, so the new node has to get another id.
  htmlayout::debug_skip_serials_to(2 * round + live_id);
  element after = element::create("u");
  EXPECT_NE(htmlayout::node_id(after), live_id);
  EXPECT_EQ(htmlayout::node_by_id(live_id), live.get_handle());
  EXPECT_EQ(live.get_element_type(), std::string("i"));
}

// Forged values: small numbers, node ids, addresses near a real handle and scattered bits. Each is
// refused with an error (none names an element and none crashes).
TEST_F(Dom, ForgedHandlesAreRefused) {
  load("<body><i id=i>x</i><b id=b>y</b></body>");
  element i = ui.find("i#i");
  uintptr_t real = reinterpret_cast<uintptr_t>(i.get_handle());
  std::vector<uintptr_t> forged = {1,
                                   2,
                                   0x10,
                                   0x1000,
                                   htmlayout::node_id(i),
                                   htmlayout::node_id(ui.find("b#b")),
                                   real + 1,
                                   real - 1,
                                   real + 0x100,
                                   real ^ 0x8000000000000000ULL,
                                   ~uintptr_t{0}};
  // A fixed seed gives the same 2000 values on every run, so a failure can be repeated. It must
  // not be zero, because the shift and xor steps would then yield zero forever.
  uint64_t x = 0x2545F4914F6CDD1DULL;
  for (int k = 0; k < 2000; ++k) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    forged.push_back(static_cast<uintptr_t>(x));
  }
  for (uintptr_t f : forged) {
    HELEMENT he = reinterpret_cast<HELEMENT>(f);
    unsigned state = 0;
    EXPECT_EQ(HTMLayoutGetElementState(he, &state), HLDOM_INVALID_HANDLE) << std::hex << f;
    // An id of 0 is the answer for a handle that names no node.
    EXPECT_EQ(htmlayout::node_id(he), 0u);
  }
}

// One case: the placement mode and the tree expected under the outer div afterwards.
struct HtmlPlacement {
  unsigned where;
  const char* tree;
};

class SetHtml : public vxtest::Page, public ::testing::WithParamInterface<HtmlPlacement> {};

// The markup is aimed at the inner b, but the tree is printed from its parent, so that modes
// acting outside the b show up too.
TEST_P(SetHtml, PutsTheMarkupWhereAsked) {
  load("<body><div id=p><b id=t>old</b></div></body>");
  const std::string html = "<i>n</i>";
  ASSERT_EQ(HTMLayoutSetElementHtml(ui.find("b#t"), reinterpret_cast<const uint8_t*>(html.data()),
                                    static_cast<unsigned>(html.size()), GetParam().where),
            HLDOM_OK);
  EXPECT_EQ(tree("div#p"), GetParam().tree);
}

// The SIH modes change the content of b#t and keep the element. The SOH modes work beside it or in
// its place: SOH_REPLACE leaves i as the single child of the div, and b is gone.
INSTANTIATE_TEST_SUITE_P(Modes, SetHtml,
                         ::testing::Values(HtmlPlacement{SIH_REPLACE_CONTENT, "div[id=p]{b[id=t]{i{\"n\"}}}"},
                                           HtmlPlacement{SIH_INSERT_AT_START, "div[id=p]{b[id=t]{i{\"n\"} \"old\"}}"},
                                           HtmlPlacement{SIH_APPEND_AFTER_LAST, "div[id=p]{b[id=t]{\"old\" i{\"n\"}}}"},
                                           HtmlPlacement{SOH_REPLACE, "div[id=p]{i{\"n\"}}"},
                                           HtmlPlacement{SOH_INSERT_BEFORE, "div[id=p]{i{\"n\"} b[id=t]{\"old\"}}"},
                                           HtmlPlacement{SOH_INSERT_AFTER, "div[id=p]{b[id=t]{\"old\"} i{\"n\"}}"}));

// The markup handed to set_html may live in the content it replaces.
TEST_F(Dom, ContentMayBeReplacedByMarkupItHoldsItself) {
  // The entities decode to plain text, so the inner text of p reads as <b id=n>new</b>, ready to
  // be parsed as markup.
  load("<body><div id=d><p id=p>&lt;b id=n&gt;new&lt;/b&gt;</p></div></body>");
  const uint8_t* text = nullptr;
  ASSERT_EQ(HTMLayoutGetElementInnerText(ui.find("p#p"), &text), HLDOM_OK);
  // The pointer obtained from p is still in use while the div's content, p included, is being
  // replaced. The markup must therefore be consumed or copied before the old nodes are freed.
  ASSERT_EQ(HTMLayoutSetElementHtml(ui.find("div#d"), text,
                                    static_cast<unsigned>(std::strlen(reinterpret_cast<const char*>(text))),
                                    SIH_REPLACE_CONTENT),
            HLDOM_OK);
  EXPECT_EQ(tree("div#d"), "div[id=d]{b[id=n]{\"new\"}}");
}

TEST_F(Dom, APageMayBeReplacedByMarkupItHoldsItself) {
  load("<body><p id=p>&lt;body&gt;&lt;i id=n&gt;next&lt;/i&gt;&lt;/body&gt;</p></body>");
  const uint8_t* text = nullptr;
  ASSERT_EQ(HTMLayoutGetElementInnerText(ui.find("p#p"), &text), HLDOM_OK);
  // The same hazard for a whole page: the load tears down the tree that the source text was
  // obtained from.
  ASSERT_TRUE(HTMLayoutLoadHtml(hwnd, text, static_cast<unsigned>(std::strlen(reinterpret_cast<const char*>(text)))));
  EXPECT_EQ(rootTree(), "html{body{i[id=n]{\"next\"}}}");
}

TEST_F(Dom, CreateInsertDetachAndReinsert) {
  load("<body><ul id=u><li>a</li><li>c</li></ul></body>");
  element u = ui.find("ul#u");
  element b = element::create("li", u"b");
  ASSERT_TRUE(b);
  EXPECT_EQ(htmlayout::debug_ref_count(b), 1u);  // the wrapper's only
  // Index 1 puts the new item between a and c, which the index, parent and sibling checks confirm
  // from the element's own side.
  ASSERT_TRUE(u.insert(b, 1));
  EXPECT_EQ(tree("ul#u"), "ul[id=u]{li{\"a\"} li{\"b\"} li{\"c\"}}");
  EXPECT_EQ(b.index(), 1u);
  EXPECT_EQ(b.parent(), u);
  EXPECT_EQ(b.next_sibling().text(), u"c");
  EXPECT_EQ(b.prev_sibling().text(), u"a");
  // Detaching takes b out of the list but leaves it alive through the wrapper's reference, so it
  // can be put back with its text intact.
  ASSERT_TRUE(b.detach());
  EXPECT_EQ(tree("ul#u"), "ul[id=u]{li{\"a\"} li{\"c\"}}");
  ASSERT_TRUE(u.append(b));
  EXPECT_EQ(tree("ul#u"), "ul[id=u]{li{\"a\"} li{\"c\"} li{\"b\"}}");
  // An element cannot go inside itself.
  EXPECT_FALSE(b.insert(u, 0));
  // Element indexes skip text nodes.
  EXPECT_EQ(u.children_count(), 3u);
}

TEST_F(Dom, SortUsesTheComparatorOnTheGivenRangeOnly) {
  load(
      "<body><table id=t><tr><th>name</th></tr><tr><td>b</td></tr><tr><td>C</td></tr><tr><td>a</td></tr></table></body>");
  struct by_first_cell : element::comparator {
    // Compares the text of the first cell after folding A-Z to lower case, on copies, so the cells
    // stay unchanged. Without the folding "C" (67) would sort before "a" (97).
    int compare(const element& a, const element& b) override {
      std::u16string x = a.child(0).text(), y = b.child(0).text();
      for (auto* s : {&x, &y})
        for (auto& c : *s)
          if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      return x < y ? -1 : x > y ? 1 : 0;
    }
  } cmp;
  element t = ui.find("table#t");
  // Sorting starts at child 1, so the header row keeps its place. With it included, "name" would
  // end up last, after "C".
  ASSERT_TRUE(t.sort(cmp, 1));
  EXPECT_EQ(tree("table#t"), "table[id=t]{tr{th{\"name\"}} tr{td{\"a\"}} tr{td{\"b\"}} tr{td{\"C\"}}}");
}

TEST_F(Dom, InnerTextOfInputsIsTheValueAndPlaintextHoldsItsText) {
  load("<body><input id=i value='v1'><plaintext id=p>line1\nline2</plaintext><div id=d>a<br>b <i>c</i></div></body>");
  EXPECT_EQ(ui.text("input#i"), u"v1");
  EXPECT_EQ(ui.text("plaintext#p"), u"line1\nline2");
  // The br turns into a line break, while the inline i runs on in the same line.
  EXPECT_EQ(ui.text("div#d"), u"a\nb c");
  element i = ui.find("input#i");
  i.set_text(u"new");
  EXPECT_EQ(ui.text("input#i"), u"new");
  EXPECT_EQ(i.attribute("value"), u"v1");  // the attribute is the initial value only
  element d = ui.find("div#d");
  // set_text stores the characters without parsing them: the tree shows one text node, and reading
  // it back as HTML gives the escaped form.
  d.set_text(u"<b>not markup</b>");
  EXPECT_EQ(tree("div#d"), "div[id=d]{\"<b>not markup</b>\"}");
  EXPECT_EQ(d.get_html(false), "&lt;b&gt;not markup&lt;/b&gt;");
}

TEST_F(Dom, AttributesKeepOrderAndNamesCompareWithoutCase) {
  load("<body><option id=o tlgID=AA>x</option></body>");
  element o = ui.find("option#o");
  EXPECT_EQ(o.attribute("tlgid"), u"AA");
  // The name differs from the markup only in case, so this changes the existing attribute. The
  // count is then 3: id, tlgID and z, with the spelling of the markup kept.
  o.set_attribute("TLGID", u"BB");
  o.set_attribute("z", u"1");
  ASSERT_EQ(o.get_attribute_count(), 3u);
  EXPECT_EQ(o.get_attribute_name(1), "tlgID");
  EXPECT_EQ(std::u16string(o.get_attribute(1u)), u"BB");
  o.remove_attribute("id");
  // Removing id moves the later attributes down by one, so tlgID goes from index 1 to 0. Positions
  // must not be kept across a removal.
  EXPECT_EQ(o.get_attribute_name(0), "tlgID");
  EXPECT_EQ(o.get_attribute("id"), nullptr);
}

TEST_F(Dom, StatesSetAndClearInOneCall) {
  load("<body><button id=b checked disabled>x</button></body>");
  element b = ui.find("button#b");
  EXPECT_EQ(b.get_state() & (STATE_CHECKED | STATE_DISABLED), unsigned(STATE_CHECKED | STATE_DISABLED));
  // The first argument holds the bits to set and the second the bits to clear. Checked and
  // disabled came from the markup and go in the same call that sets current.
  b.set_state(STATE_CURRENT, STATE_DISABLED | STATE_CHECKED);
  EXPECT_EQ(b.get_state() & (STATE_CHECKED | STATE_DISABLED | STATE_CURRENT), unsigned(STATE_CURRENT));
}

TEST_F(Dom, LoadingAnotherPageReleasesTheOldTree) {
  load("<body><div><b>1</b><b>2</b></div></body>");
  size_t live = htmlayout::debug_live_nodes();
  load("<body><div><b>1</b><b>2</b></div></body>");
  // Both pages have the same markup, so equal counts mean that the first tree was freed in full. A
  // leak would show as a higher number.
  EXPECT_EQ(htmlayout::debug_live_nodes(), live);
  close();
  EXPECT_LT(htmlayout::debug_live_nodes(), live);
}

}  // namespace

namespace {

TEST_F(Dom, ACallbackMayDeleteWhatTheSelectionWalks) {
  load("<body><ul id=u><li id=a><b>1</b></li><li id=b><b>2</b></li><li id=c><b>3</b></li></ul></body>");
  struct deleter : htmlayout::dom::callback {
    int seen = 0;
    bool on_element(HELEMENT he) override {
      ++seen;
      // The wrapper takes a reference, so the li survives the removal of its list for the rest of
      // the callback.
      element e(he);
      // The sibling has to be fetched before the list is destroyed, while the two are still
      // linked.
      element next = e.next_sibling();
      e.parent().destroy();  // the whole list, while the walk is inside it
      // This li went out of the page with the list, so it is destroyed a second time here, on a
      // node that the wrapper still holds.
      if (next) next.destroy();
      return false;
    }
  } d;
  ui.root().find_all(&d, "li");
  // The first li is certain to be visited. How many of the others are still reported after the
  // list is gone is left open.
  EXPECT_GE(d.seen, 1);
  EXPECT_FALSE(ui.exists("ul#u"));
  EXPECT_FALSE(ui.exists("li"));
}

}  // namespace
