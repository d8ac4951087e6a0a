// The change journal the mirror replays: one patch per change, against engine node ids, nothing for
// pages nobody shows, and subtrees that make earlier patches inside them pointless drop those.
#include "pageFixture.h"
#include "platform/htmlayout/escape.h"

namespace {

using htmlayout::patch_kind;
using htmlayout::dom::element;
using Journal = vxtest::Page;

std::string kinds(const std::vector<htmlayout::patch>& ps) {
  std::string out;
  for (auto& p : ps) {
    if (!out.empty()) out += ' ';
    switch (p.kind) {
      case patch_kind::children_replaced: out += "children"; break;
      case patch_kind::inserted: out += "inserted"; break;
      case patch_kind::removed: out += p.keep ? "removed+keep" : "removed"; break;
      case patch_kind::dropped: out += "dropped"; break;
      case patch_kind::attribute: out += "attr:" + p.name; break;
      case patch_kind::attribute_removed: out += "-attr:" + p.name; break;
      case patch_kind::style: out += "style:" + p.name; break;
      case patch_kind::state: out += "state"; break;
      case patch_kind::value: out += "value"; break;
      case patch_kind::scroll_into_view: out += "scroll"; break;
      case patch_kind::selection: out += "select"; break;
      case patch_kind::document_loaded: out += "document"; break;
    }
  }
  return out;
}

TEST_F(Journal, LoadingGivesTheWholeDocumentOnce) {
  load("<body><p>x</p></body>");
  auto ps = htmlayout::journal_take(hwnd);
  ASSERT_EQ(kinds(ps), "document");
  EXPECT_EQ(vxtest::dump(ps[0].children[0]), rootTree());
  EXPECT_TRUE(htmlayout::journal_take(hwnd).empty());
  EXPECT_FALSE(htmlayout::journal_pending(hwnd));
}

TEST_F(Journal, EachMutationIsOnePatchAgainstItsNode) {
  load("<body><ul id=u><li id=a>1</li></ul><input id=i><div id=d>t</div></body>");
  htmlayout::journal_take(hwnd);
  element u = ui.find("ul#u"), a = ui.find("li#a"), i = ui.find("input#i"), d = ui.find("div#d");
  a.set_attribute("class", u"x");
  a.set_attribute("class", u"x");  // unchanged: nothing
  a.remove_attribute("class");
  a.set_state(STATE_CHECKED);
  i.set_text(u"v");
  d.set_style_attribute("display", u"none");
  u.append(element::create("li", u"2"));
  a.scroll_to_view();
  a.destroy();
  auto ps = htmlayout::journal_take(hwnd);
  EXPECT_EQ(kinds(ps), "attr:class -attr:class state value style:display inserted scroll removed");
  EXPECT_EQ(ps[0].value, u"x");
  EXPECT_EQ(ps[2].states & STATE_CHECKED, unsigned(STATE_CHECKED));
  EXPECT_EQ(ps[3].node, htmlayout::node_id(i));
  EXPECT_EQ(ps[5].node, htmlayout::node_id(u));
  EXPECT_EQ(vxtest::dump(ps[5].children[0]), "li{\"2\"}");
}

TEST_F(Journal, ANewSubtreeDropsEarlierPatchesInsideIt) {
  load("<body><div id=w><p id=p>x</p></div><b id=keep>k</b></body>");
  htmlayout::journal_take(hwnd);
  ui.find("p#p").set_attribute("title", u"t");
  ui.find("b#keep").set_state(STATE_CURRENT);
  ui.find("p#p").set_state(STATE_CURRENT);
  ui.find("div#w").set_html(std::string("<p>new</p>"));
  auto ps = htmlayout::journal_take(hwnd);
  EXPECT_EQ(kinds(ps), "state children");
  EXPECT_EQ(ps[0].node, htmlayout::node_id(ui.find("b#keep")));
}

// A replaced content is read from the page when the journal is taken: what happened in it since is in it and
// is not sent again, and a node moved into it leaves its old place first.
TEST_F(Journal, AReplacedContentGoesOutAsItIsWhenTaken) {
  struct change {
    const char* name;
    void (*after)(htmlayout::test::Driver&);  // what happens after div#w's content is replaced
    const char* kinds;
    const char* content;  // div#w's children as the batch carries them ("" when it carries none)
  };
  const change cases[] = {
      {"nothing more", [](htmlayout::test::Driver&) {}, "children", "p{\"new\"}"},
      {"markup appended to it",
       [](htmlayout::test::Driver& ui) { ui.find("div#w").set_html(std::string("<i>2</i>"), SIH_APPEND_AFTER_LAST); },
       "children", "p{\"new\"} i{\"2\"}"},
      {"a replacement inside it",
       [](htmlayout::test::Driver& ui) { ui.find("div#w p").set_html(std::string("<b>b</b>")); }, "children",
       "p{b{\"b\"}}"},
      {"a node moved into it from elsewhere",
       [](htmlayout::test::Driver& ui) { ui.find("div#w").append(ui.find("b#keep")); }, "removed children",
       "p{\"new\"} b[id=keep]{\"k\"}"},
      {"a node moved out of it", [](htmlayout::test::Driver& ui) { ui.find("body").append(ui.find("div#w p")); },
       "children removed inserted", ""},
      {"its node removed", [](htmlayout::test::Driver& ui) { ui.find("div#w").destroy(); }, "removed", ""},
  };
  for (const change& c : cases) {
    SCOPED_TRACE(c.name);
    load("<body><div id=w><p id=p>x</p></div><b id=keep>k</b></body>");
    htmlayout::journal_take(hwnd);
    ui.find("div#w").set_html(std::string("<p>new</p>"));
    c.after(ui);
    auto ps = htmlayout::journal_take(hwnd);
    EXPECT_EQ(kinds(ps), c.kinds);
    for (const auto& p : ps) {
      if (p.kind != patch_kind::children_replaced) continue;
      std::string content;
      for (const auto& k : p.children) content += (content.empty() ? "" : " ") + vxtest::dump(k);
      if (*c.content) {
        EXPECT_EQ(content, c.content);
      }
    }
  }
}

// A node taken out of the page and held goes out with `keep`: the mirror keeps its elements aside and gets a
// reference to them when the node comes back as it left, or is told to drop them when it changed meanwhile,
// was freed, or a reader came that never had them.
TEST_F(Journal, ANodeTakenOutAndHeldIsKeptAsideUntilItComesBack) {
  struct away {
    const char* name;
    void (*before)(element&);  // after its removal, before the journal is taken
    void (*out)(element&);     // after the journal took its removal
    bool back;                 // put back into div#w after that
    const char* removal;       // the kinds of the batch that takes it out
    const char* comeback;      // the kinds of the batch after
    const char* content;       // what that batch's insertion carries ("" when it has none)
  };
  const away cases[] = {
      {"back as it left", [](element&) {}, [](element&) {}, true, "removed+keep", "inserted", "kept"},
      {"changed while out", [](element&) {}, [](element& b) { b.set_attribute("title", u"t"); }, true, "removed+keep",
       "dropped inserted", "b[id=keep,title=t]{i{\"k\"}}"},
      {"a child changed while out", [](element&) {}, [](element& b) { b.find_first("i").set_text(u"x"); }, true,
       "removed+keep", "dropped inserted", "b[id=keep]{i{\"x\"}}"},
      {"changed out of the page before the removal was taken", [](element& b) { b.set_state(STATE_CURRENT); },
       [](element&) {}, true, "removed", "inserted", "b[id=keep]{i{\"k\"}}"},
      {"a whole page written for a new reader", [](element&) {}, [](element&) { htmlayout::journal_forget_kept(); },
       true, "removed+keep", "dropped inserted", "b[id=keep]{i{\"k\"}}"},
      {"freed while out", [](element&) {}, [](element& b) { b = element(); }, false, "removed+keep", "dropped", ""},
  };
  for (const away& c : cases) {
    SCOPED_TRACE(c.name);
    load("<body><div id=w><p>x</p></div><b id=keep><i>k</i></b></body>");
    htmlayout::journal_take(hwnd);
    element b = ui.find("b#keep");
    b.detach();
    c.before(b);
    EXPECT_EQ(kinds(htmlayout::journal_take(hwnd)), c.removal);
    c.out(b);
    if (c.back) ui.find("div#w").insert(b, 0);
    auto ps = htmlayout::journal_take(hwnd);
    EXPECT_EQ(kinds(ps), c.comeback);
    for (const auto& p : ps) {
      if (p.kind == patch_kind::inserted) {
        EXPECT_EQ(vxtest::dump(p.children.at(0)), c.content);
      }
    }
    EXPECT_TRUE(htmlayout::journal_take(hwnd).empty());
  }
}

// A kept node that comes back inside a new content (the page that holds it is rebuilt) is a reference there,
// and only in the batch that brings it back; a node removed without being held is never kept.
TEST_F(Journal, AKeptNodeComesBackInsideANewContent) {
  load("<body><div id=w><widget id=list><p>1</p><p>2</p></widget></div></body>");
  htmlayout::journal_take(hwnd);
  element list = ui.find("widget#list");
  list.detach();
  ui.find("div#w").set_html(std::string("<b>tools</b>"));
  EXPECT_EQ(kinds(htmlayout::journal_take(hwnd)), "removed+keep children");
  ui.find("div#w").set_html(std::string("<i>head</i><widget id=list></widget>"));
  element fresh = ui.find("widget#list");
  ui.find("div#w").insert(list, fresh.index());
  fresh.destroy();
  auto ps = htmlayout::journal_take(hwnd);
  ASSERT_EQ(kinds(ps), "children removed");
  std::string content;
  for (const auto& k : ps[0].children) content += vxtest::dump(k) + " ";
  EXPECT_EQ(content, "i{\"head\"} kept ");
  // From now on it is a node of the page like any other.
  htmlayout::node_snapshot page;
  ASSERT_TRUE(htmlayout::document_snapshot(hwnd, page));
  EXPECT_NE(vxtest::dump(page).find("widget[id=list]{p{\"1\"} p{\"2\"}}"), std::string::npos) << vxtest::dump(page);
  ui.find("div#w").set_html(std::string("<i>head</i>"), SIH_APPEND_AFTER_LAST);
  list.detach();
  list = element();
  EXPECT_EQ(kinds(htmlayout::journal_take(hwnd)), "inserted removed");
}

// A kept node that comes back goes as a reference to what the mirror holds, without its content: what changes
// inside it in the same batch (a row of the list made again) follows that reference, whether the node comes
// back by itself or inside a new content.
TEST_F(Journal, WhatChangesInsideAKeptNodeAsItComesBackFollowsIt) {
  for (bool insideNewContent : {false, true}) {
    SCOPED_TRACE(insideNewContent);
    load("<body><div id=w><widget id=list><p id=one>1</p><p id=two>2</p></widget></div></body>");
    htmlayout::journal_take(hwnd);
    element list = ui.find("widget#list");
    list.detach();
    ui.find("div#w").set_html(std::string("<b>tools</b>"));
    htmlayout::journal_take(hwnd);
    if (insideNewContent) {
      ui.find("div#w").set_html(std::string("<i>head</i><widget id=list></widget>"));
      element fresh = ui.find("widget#list");
      ui.find("div#w").insert(list, fresh.index());
      fresh.destroy();
    } else {
      ui.find("div#w").set_html(std::string("<i>head</i>"));
      htmlayout::journal_take(hwnd);
      ui.find("div#w").insert(list, 1);
    }
    list.find_first("p#two").set_html(std::string("<u>two</u>"));
    list.find_first("p#one").set_attribute("class", u"x");
    auto ps = htmlayout::journal_take(hwnd);
    EXPECT_EQ(kinds(ps), insideNewContent ? "children removed children attr:class" : "inserted children attr:class");
    const htmlayout::patch* changed = nullptr;
    for (const auto& p : ps)
      if (p.kind == patch_kind::children_replaced && p.children.size() == 1 &&
          vxtest::dump(p.children[0]) == "u{\"two\"}")
        changed = &p;
    ASSERT_TRUE(changed) << kinds(ps);
    EXPECT_EQ(changed->node, htmlayout::node_id(list.find_first("p#two")));
  }
}

TEST_F(Journal, RepeatedStateChangesOfOneNodeKeepTheLast) {
  load("<body><b id=b>x</b></body>");
  htmlayout::journal_take(hwnd);
  element b = ui.find("b#b");
  b.set_state(STATE_CURRENT);
  b.set_state(0, STATE_CURRENT);
  b.set_state(STATE_CHECKED);
  auto ps = htmlayout::journal_take(hwnd);
  ASSERT_EQ(kinds(ps), "state");
  EXPECT_EQ(ps[0].states & (STATE_CURRENT | STATE_CHECKED), unsigned(STATE_CHECKED));
}

TEST_F(Journal, DetachedElementsChangeWithoutPatches) {
  load("<body><b id=b>x</b></body>");
  element made = element::create("div");
  htmlayout::journal_take(hwnd);
  made.set_attribute("id", u"n");
  made.set_html(std::string("<i>x</i>"));
  EXPECT_TRUE(htmlayout::journal_take(hwnd).empty());
}

TEST_F(Journal, OutsideTextEscapedIntoMarkupStaysText) {
  load("<body><div id=d></div></body>");
  std::u16string host = u"<img src=x onerror='alert(1)'>&amp;";
  std::string html = "<span title='" + vxtest::utf8(htmlayout::html_escape(host)) + "'>" +
                     vxtest::utf8(htmlayout::html_escape(host)) + "</span>";
  ui.find("div#d").set_html(html);
  EXPECT_EQ(ui.count("div#d img"), 0u);
  EXPECT_EQ(ui.text("div#d span"), host);
  EXPECT_EQ(ui.attribute("div#d span", "title"), host);
  EXPECT_EQ(htmlayout::html_escape(std::string_view("a\"b")), "a&quot;b");
}

TEST_F(Journal, ControlWindowsAreFoundByTheirNode) {
  struct host {
    static intptr_t notify(unsigned, uintptr_t, intptr_t lParam, void*) {
      auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
      if (hdr->code == HLN_CREATE_CONTROL)
        reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam)->outControlHwnd = reinterpret_cast<HWND>(uintptr_t{0xABC0});
      return 0;
    }
  };
  hwnd = vxtest::fakeWindow();
  HTMLayoutSetCallback(hwnd, &host::notify, nullptr);
  load("<body><widget id=log type=logview></widget></body>");
  EXPECT_EQ(htmlayout::control_node(reinterpret_cast<HWND>(uintptr_t{0xABC0})),
            htmlayout::node_id(ui.find("widget#log")));
  EXPECT_EQ(htmlayout::control_node(reinterpret_cast<HWND>(uintptr_t{0xABD0})), 0u);
}

}  // namespace

namespace {

TEST_F(Journal, AppendedMarkupIsSentAsInsertionsNotAsTheWholeParent) {
  load("<body><div id=log><p>1</p><p>2</p></div></body>");
  htmlayout::journal_take(hwnd);
  ui.find("div#log").set_html(std::string("<p>3</p><p>4</p>"), SIH_APPEND_AFTER_LAST);
  auto ps = htmlayout::journal_take(hwnd);
  ASSERT_EQ(kinds(ps), "inserted inserted");
  EXPECT_EQ(ps[0].index + 1, ps[1].index);
  EXPECT_EQ(vxtest::dump(ps[1].children[0]), "p{\"4\"}");
  EXPECT_EQ(tree("div#log"), "div[id=log]{p{\"1\"} p{\"2\"} p{\"3\"} p{\"4\"}}");
}

}  // namespace

namespace {

// The caret call: the input takes the focus, the range is clamped to its value, and anything but a text
// field is refused.
TEST_F(Journal, ACaretInAnInputIsOnePatchWithItsClampedRange) {
  load("<body><input id=i value='abcd'><div id=d>t</div></body>");
  htmlayout::journal_take(hwnd);
  struct caretCase {
    unsigned start, end;
    unsigned wantStart, wantEnd;
  };
  const caretCase cases[] = {{4, 4, 4, 4}, {1, 3, 1, 3}, {9, 64, 4, 4}, {3, 1, 3, 3}};
  for (const caretCase& c : cases) {
    ASSERT_EQ(HTMLayoutSetInputSelection(ui.find("input#i"), c.start, c.end), HLDOM_OK);
    auto ps = htmlayout::journal_take(hwnd);
    ASSERT_FALSE(ps.empty());
    const htmlayout::patch& p = ps.back();
    EXPECT_EQ(p.kind, patch_kind::selection);
    EXPECT_EQ(p.node, htmlayout::node_id(ui.find("input#i")));
    EXPECT_EQ(p.index, c.wantStart) << c.start << "," << c.end;
    EXPECT_EQ(p.states, c.wantEnd) << c.start << "," << c.end;
  }
  EXPECT_TRUE(ui.has_state("input#i", STATE_FOCUS));
  EXPECT_EQ(HTMLayoutSetInputSelection(ui.find("div#d"), 0, 0), HLDOM_INVALID_PARAMETER);
  EXPECT_TRUE(htmlayout::journal_take(hwnd).empty());
}

}  // namespace
