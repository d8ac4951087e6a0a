// Each intrinsic control and ready-made behavior driven the way a user drives it.
#include "pageFixture.h"

namespace {

using htmlayout::dom::element;

// Records the bubbling behavior events a window sees: "CODE target<-source".
class Controls : public vxtest::Page {
 protected:
  void load(const std::string& html) {
    Page::load(html);
    HTMLayoutWindowAttachEventHandler(hwnd, &Controls::proc, this, HANDLE_BEHAVIOR_EVENT);
    events.clear();
  }
  static std::string name(HELEMENT he) {
    if (!he) return "null";
    element e(he);
    const char16_t* id = e.get_attribute("id");
    return id ? vxtest::utf8(id) : std::string(e.get_element_type());
  }
  static bool proc(void* tag, HELEMENT, unsigned, void* prms) {
    auto* self = static_cast<Controls*>(tag);
    auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    if (p.cmd & (SINKING | HANDLED)) return false;
    char code[16];
    std::snprintf(code, sizeof code, "%X", p.cmd);
    self->events.push_back(std::string(code) + " " + name(p.heTarget) + "<-" + name(p.he));
    if (self->on_event) return self->on_event(p);
    return false;
  }
  std::vector<std::string> events;
  std::function<bool(BEHAVIOR_EVENT_PARAMS&)> on_event;
};

using Strings = std::vector<std::string>;

TEST_F(Controls, CheckBoxFlipsBeforeTheClickIsAnnounced) {
  load("<body><button id=c type=checkbox>label</button></body>");
  bool checked_at_click = false;
  on_event = [&](BEHAVIOR_EVENT_PARAMS& p) {
    if (p.cmd == BUTTON_CLICK) checked_at_click = element(p.he).get_state(STATE_CHECKED);
    return false;
  };
  ASSERT_TRUE(ui.click("button#c"));
  EXPECT_TRUE(checked_at_click);
  EXPECT_EQ(events, (Strings{"2 c<-c", "0 c<-c"}));
  ASSERT_TRUE(ui.click("button#c"));
  EXPECT_FALSE(ui.has_state("button#c", STATE_CHECKED));
  EXPECT_TRUE(ui.check("button#c", true));
  EXPECT_TRUE(ui.check("button#c", true));  // already so: no click
  EXPECT_EQ(events.size(), 6u);
}

TEST_F(Controls, RadioButtonsKeepOneCheckedPerName) {
  load("<body><button id=a type=radio name=g checked>a</button><button id=b type=radio name=g>b</button>"
       "<button id=x type=radio name=other checked>x</button></body>");
  ASSERT_TRUE(ui.click("button#b"));
  EXPECT_FALSE(ui.has_state("button#a", STATE_CHECKED));
  EXPECT_TRUE(ui.has_state("button#b", STATE_CHECKED));
  EXPECT_TRUE(ui.has_state("button#x", STATE_CHECKED));
  events.clear();
  ASSERT_TRUE(ui.click("button#b"));  // checked already: still a click, no state change
  EXPECT_EQ(events, (Strings{"0 b<-b"}));
}

TEST_F(Controls, MenuButtonOpensItsMenuAndAnItemClickClosesIt) {
  load(
      "<body><button id=m type=menu>Columns<menu id=cols><li id=mac>MAC</li><li id=ip disabled>IP</li></menu></button></body>");
  ASSERT_TRUE(ui.click("button#m"));
  EXPECT_TRUE(ui.has_state("menu#cols", STATE_POPUP));
  EXPECT_EQ(events, (Strings{"8 cols<-cols"}));
  events.clear();
  EXPECT_FALSE(ui.click("li#ip"));  // disabled item
  ASSERT_TRUE(ui.click("li#mac"));
  EXPECT_EQ(events, (Strings{"9 cols<-cols", "B mac<-m"}));
  EXPECT_FALSE(ui.has_state("menu#cols", STATE_POPUP));
}

struct TypingCase {
  const char* attrs;
  const char16_t* typed;
  const char16_t* value;
};

class Typing : public Controls, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, GoesThroughFilterAndMaxlengthKeyByKey) {
  load(std::string("<body><input id=i type=text ") + GetParam().attrs + "></body>");
  ui.type("input#i", GetParam().typed);
  EXPECT_EQ(ui.text("input#i"), GetParam().value);
  // One EDIT_VALUE_CHANGED per accepted key.
  EXPECT_EQ(events.size(), std::u16string(GetParam().value).size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, Typing,
                         ::testing::Values(TypingCase{"", u"abc", u"abc"},
                                           TypingCase{"filter='0~9.'", u"10.a0.0,1", u"10.0.01"},
                                           TypingCase{"filter=a~zA~Z0~9_", u"ok_Name 1-Я", u"ok_Name1"},
                                           TypingCase{"maxlength=3", u"12345", u"123"},
                                           TypingCase{"maxLength=2 filter=0~9", u"a1b2c3", u"12"},
                                           TypingCase{"readonly", u"abc", u""}, TypingCase{"novalue=' '", u"x", u"x"},
                                           TypingCase{"", u"a\nb", u"ab"}));

TEST_F(Controls, WholeValueFromTheBrowserIsFilteredAndPushedBackWhenCut) {
  load("<body><input id=i filter=0~9 maxlength=4></body>");
  htmlayout::journal_take(hwnd);
  EXPECT_TRUE(ui.set_value("input#i", u"12"));
  // Accepted as typed, the value still goes out: the console's other pages show it too.
  auto accepted = htmlayout::journal_take(hwnd);
  ASSERT_FALSE(accepted.empty());
  EXPECT_EQ(accepted.back().kind, htmlayout::patch_kind::value);
  EXPECT_EQ(accepted.back().value, u"12");
  EXPECT_TRUE(ui.set_value("input#i", u"12x345"));
  EXPECT_EQ(ui.text("input#i"), u"1234");
  auto patches = htmlayout::journal_take(hwnd);
  ASSERT_FALSE(patches.empty());
  EXPECT_EQ(patches.back().kind, htmlayout::patch_kind::value);
  EXPECT_EQ(patches.back().value, u"1234");
  EXPECT_FALSE(ui.set_value("input#i", u"1234"));  // no change, no event
  EXPECT_EQ(events.size(), 2u);
  ASSERT_TRUE(ui.backspace("input#i", 2));
  EXPECT_EQ(ui.text("input#i"), u"12");
}

// The page sends text typed into a field that the console replaced before the page drew the change (a row
// chosen and typed at once): it goes to the one input of the same id in the window's page, never elsewhere.
TEST_F(Controls, TextForAReplacedFieldGoesToTheFieldInItsPlace) {
  struct row {
    const char* what;
    const char* after;      // the area's content once the field is replaced
    const char16_t* field;  // the id the page sends
    const char* changed;    // the input that takes the text, or "" for none
  };
  const row rows[] = {
      {"an input of the same id", "<input id=v value=4>", u"v", "input#v"},
      {"its filter still holds", "<input id=v filter=0~9 value=4>", u"v", "input#v"},
      {"no id sent", "<input id=v value=4>", u"", ""},
      {"another id", "<input id=w value=4>", u"v", ""},
      {"not an input", "<div id=v>4</div>", u"v", ""},
      {"two of that id", "<input id=v value=4><input id=v value=5>", u"v", ""},
      {"disabled", "<input id=v value=4 disabled>", u"v", ""},
  };
  auto node = [&](const char* selector) { return htmlayout::node_id(ui.find(selector)); };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    load("<body><div id=area><input id=v value=timezone></div></body>");
    const uint32_t old = node("input#v");
    ui.find("div#area").set_html(r.after);
    events.clear();
    const bool taken = htmlayout::input::text_input(hwnd, old, u"7x", r.field);
    EXPECT_EQ(taken, *r.changed != 0);
    if (*r.changed) {
      const bool filtered = std::string_view(r.after).find("filter") != std::string_view::npos;
      EXPECT_EQ(ui.text(r.changed), filtered ? u"7" : u"7x");
      EXPECT_EQ(events, Strings{"4 v<-v"}) << "EDIT_VALUE_CHANGED";
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
  // A field still in the page is never redirected, even when it takes nothing now.
  load("<body><input id=v value=3 disabled><input id=w value=1></body>");
  EXPECT_FALSE(htmlayout::input::text_input(hwnd, node("input#v"), u"7", u"w"));
  EXPECT_EQ(ui.text("input#w"), u"1");
}

TEST_F(Controls, DropdownSelectShowsTheChoiceInItsCaption) {
  load("<body><select id=s><option value=1>one</option><option selected value=2>two</option>"
       "<option disabled>off</option></select></body>");
  EXPECT_EQ(ui.text("select#s > caption"), u"two");
  ASSERT_TRUE(ui.choose_text("select#s", u"one"));
  EXPECT_EQ(ui.text("select#s > caption"), u"one");
  EXPECT_TRUE(ui.has_state("select#s > option[value='1']", STATE_CURRENT | STATE_CHECKED));
  EXPECT_FALSE(ui.has_state("select#s > option[value='2']", STATE_CURRENT));
  EXPECT_EQ(events, (Strings{"5 option<-s", "9 s<-s"}));
  EXPECT_FALSE(ui.choose_text("select#s", u"off"));
  EXPECT_EQ(ui.text("select#s > caption"), u"one");
}

TEST_F(Controls, ListWidgetKeepsOneCurrentOption) {
  load("<body><widget id=w type=select><option id=o1 selected>a</option><option id=o2>b</option>"
       "<option id=o3>c</option></widget></body>");
  EXPECT_TRUE(ui.has_state("option#o1", STATE_CURRENT | STATE_CHECKED));
  ASSERT_TRUE(ui.click("option#o2"));
  EXPECT_FALSE(ui.has_state("option#o1", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("option#o2", STATE_CURRENT | STATE_CHECKED));
  ASSERT_TRUE(ui.key(40, 0, "widget#w"));  // down
  EXPECT_TRUE(ui.has_state("option#o3", STATE_CURRENT));
  ASSERT_TRUE(ui.key(40, 0, "widget#w"));  // at the end: stays
  EXPECT_EQ(events, (Strings{"5 o2<-w", "5 o3<-w"}));
  BEHAVIOR_EVENT_PARAMS last{};
  on_event = [&](BEHAVIOR_EVENT_PARAMS& p) {
    last = p;
    return false;
  };
  ui.key(38, 0, "widget#w");
  EXPECT_EQ(last.reason, uintptr_t(BY_KEY_CLICK));
  events.clear();
  ASSERT_TRUE(ui.double_click("option#o1"));
  EXPECT_EQ(events, (Strings{"5 o1<-w", "83 o1<-w"}));
}

// The list remembers its options between clicks; every change of its content, however made, shows in the next
// key or click (End goes to the last option the list owns now).
TEST_F(Controls, ListWidgetOptionsFollowEveryChangeOfItsContent) {
  load("<body><widget id=w type=select><option id=o1 selected>a</option><option id=o2>b</option></widget>"
       "<div id=spare><option id=loose>x</option></div></body>");
  auto end = [&]() -> std::string {
    ui.key(35, 0, "widget#w");
    element cur = ui.find("widget#w").find_first("option:current");
    return cur ? name(cur) : "none";
  };
  EXPECT_EQ(end(), "o2");
  ui.find("widget#w")
      .set_html("<option id=n1>c</option><option id=n2>d</option><option id=n3>e</option>", SIH_REPLACE_CONTENT);
  EXPECT_EQ(end(), "n3");
  ui.find("widget#w").set_html("<option id=n4>f</option>", SIH_APPEND_AFTER_LAST);
  EXPECT_EQ(end(), "n4");
  ui.find("option#n4").detach();
  EXPECT_EQ(end(), "n3");
  ui.find("widget#w").append(ui.find("option#loose"));  // moved in from elsewhere
  EXPECT_EQ(end(), "loose");
  // An option deep in an option's content counts; one in a list of its own inside does not.
  ui.find("option#loose").set_html("<div><option id=deep>g</option></div>", SIH_APPEND_AFTER_LAST);
  EXPECT_EQ(end(), "deep");
  ui.find("option#loose").set_html("<select id=inner><option id=own>h</option></select>", SIH_APPEND_AFTER_LAST);
  EXPECT_EQ(end(), "deep");
  ui.find("option#deep").destroy();
  EXPECT_EQ(end(), "loose");
  ASSERT_TRUE(ui.click("option#n1"));
  EXPECT_FALSE(ui.has_state("option#loose", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("option#n1", STATE_CURRENT));
}

constexpr const char* kTabsPage =
    "<html><head><style>div.tabs { behavior: tabs } table.grid { behavior: sel-grid } "
    "table.sort { behavior: sortable-grid }</style></head><body>"
    "<div id=tabs class=tabs><div id=strip class=strip>"
    "<div id=t2 panel=panel-wizard2 num=2 selected>USB</div><div id=t1 panel=panel-wizard1 num=1>Disk</div>"
    "<div id=t3 panel=panel-wizard3 num=3 disabled>Net</div></div>"
    "<div id=p2 name=panel-wizard2 selected>two</div><div id=p1 name=panel-wizard1>one</div>"
    "<div id=p3 name=panel-wizard3>three</div></div></body></html>";

TEST_F(Controls, TabsShowThePanelNamedByTheTab) {
  load(kTabsPage);
  EXPECT_TRUE(ui.has_state("div#t2", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("div#p2", STATE_EXPANDED));
  ASSERT_TRUE(ui.click("div#t1"));
  EXPECT_TRUE(ui.has_attribute("div#t1", "selected"));
  EXPECT_FALSE(ui.has_attribute("div#t2", "selected"));
  EXPECT_TRUE(ui.has_attribute("div#p1", "selected"));
  EXPECT_FALSE(ui.has_attribute("div#p2", "selected"));
  EXPECT_TRUE(ui.has_state("div#p2", STATE_COLLAPSED));
  EXPECT_EQ(events, (Strings{"91 t1<-t1"}));
  EXPECT_FALSE(ui.click("div#t3"));  // disabled
  events.clear();
  // The wizard moves between pages by posting ACTIVATE_CHILD to the strip with the tab as source.
  HTMLayoutPostEvent(ui.find("div#strip"), ACTIVATE_CHILD, ui.find("div#t2"), SYNTHESIZED);
  EXPECT_TRUE(events.empty());
  htmlayout::pump_posted();
  EXPECT_TRUE(ui.has_attribute("div#p2", "selected"));
  EXPECT_EQ(events, (Strings{"91 t2<-t2"}));  // the ACTIVATE_CHILD itself arrives marked handled
}

// The strip is one focus stop for its tabs; Left and Right there step to the tab beside (not round, disabled
// ones and ones hidden by their style passed over), Ctrl+Tab and Ctrl+Shift+Tab from anywhere in the container go
// round. Each key that chooses a tab announces it as a click does.
TEST_F(Controls, TabsAreChosenByTheKeyboard) {
  load("<html><head><style>div.tabs { behavior: tabs }</style></head><body>"
       "<div id=tabs class=tabs><div id=strip><div id=t1 panel=p1 selected>a</div><div id=t2 panel=p2 disabled>b</div>"
       "<div id=t3 panel=p3>c</div><div id=t4 panel=p4 style=\"Display: none\">d</div></div>"
       "<div id=p1 name=p1><input id=field></div><div id=p2 name=p2></div>"
       "<div id=p3 name=p3></div><div id=p4 name=p4></div></div><input id=outside></body></html>");
  EXPECT_TRUE(ui.has_state("div#strip", STATE_FOCUSABLE));
  EXPECT_FALSE(ui.has_state("div#t1", STATE_FOCUSABLE));
  const unsigned ctrl = CONTROL_KEY_PRESSED, shift = SHIFT_KEY_PRESSED;
  struct Step {
    unsigned key, alt;
    const char* on;
    const char* current;  // the tab current after the key
    bool announced;
  };
  const Step steps[] = {
      {39, 0, "div#strip", "div#t3", true},            // Right passes over the disabled tab
      {39, 0, "div#strip", "div#t3", false},           // at the end: stays
      {37, 0, "div#strip", "div#t1", true},            // Left
      {37, 0, "div#strip", "div#t1", false},           // at the start: stays
      {39, 0, "input#field", "div#t1", false},         // an arrow in a field of a panel is the field's
      {9, ctrl, "input#field", "div#t3", true},        // Ctrl+Tab from inside the container
      {9, ctrl, "div#strip", "div#t1", true},          // round from the last to the first
      {9, ctrl | shift, "div#strip", "div#t3", true},  // and back
      {9, ctrl, "input#outside", "div#t3", false},     // outside the container: not the tabs' key
      {39, shift, "div#strip", "div#t3", false},       // a modified arrow is not a tab key
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.key) + "/" + std::to_string(s.alt) + " on " + s.on);
    events.clear();
    ASSERT_TRUE(ui.key(s.key, s.alt, s.on));
    EXPECT_TRUE(ui.has_state(s.current, STATE_CURRENT));
    EXPECT_EQ(!events.empty(), s.announced);
  }
  EXPECT_TRUE(ui.has_attribute("div#p3", "selected"));
  EXPECT_FALSE(ui.has_attribute("div#p1", "selected"));
  // A tab the page shows again by its style is chosen again.
  ASSERT_TRUE(ui.find("div#t4").set_style_attribute("display", u"block"));
  ASSERT_TRUE(ui.key(9, ctrl, "div#strip"));
  EXPECT_TRUE(ui.has_state("div#t4", STATE_CURRENT));
  ASSERT_TRUE(ui.find("div#t1").set_style_attribute("display", u"none"));
  ASSERT_TRUE(ui.key(9, ctrl, "div#strip"));
  EXPECT_TRUE(ui.has_state("div#t3", STATE_CURRENT));
}

// Ctrl+Tab from a field of the page that goes with its tab gives the focus to the strip, so that the tabs still
// take the next Ctrl+Tab; the focus in a field outside the pages stays.
TEST_F(Controls, CtrlTabKeepsTheFocusAmongTheTabs) {
  load("<html><head><style>div.tabs { behavior: tabs }</style></head><body>"
       "<div id=tabs class=tabs><div id=strip><div id=t1 panel=p1 selected>a</div><div id=t2 panel=p2>b</div></div>"
       "<div id=p1 name=p1><input id=one></div><div id=p2 name=p2><input id=two></div><input id=beside></div>"
       "</body></html>");
  const unsigned ctrl = CONTROL_KEY_PRESSED;
  ASSERT_TRUE(ui.key(9, ctrl, "input#one"));
  EXPECT_TRUE(ui.has_state("div#t2", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("div#strip", STATE_FOCUS));
  ASSERT_TRUE(ui.key(9, ctrl));
  EXPECT_TRUE(ui.has_state("div#t1", STATE_CURRENT));
  ASSERT_TRUE(ui.key(9, ctrl, "input#beside"));
  EXPECT_TRUE(ui.has_state("div#t2", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("input#beside", STATE_FOCUS));
}

TEST_F(Controls, GridRowsBecomeCurrentByClickKeyOrMethod) {
  load(
      "<html><head><style>table.grid { behavior: sel-grid }</style></head><body><table id=g class=grid>"
      "<tr id=h><th id=hc>Name</th></tr><tr id=r1><td>a</td></tr><tr id=r2><td id=c2>b</td></tr></table></body></html>");
  ASSERT_TRUE(ui.click("td#c2"));
  EXPECT_TRUE(ui.has_state("tr#r2", STATE_CURRENT));
  EXPECT_EQ(events, (Strings{"82 r2<-g"}));
  events.clear();
  htmlayout::journal_take(hwnd);
  METHOD_ROW_PARAMS m{{GRID_SELECT_ROW}, ui.find("tr#r1")};
  ASSERT_EQ(HTMLayoutCallBehaviorMethod(ui.find("table#g"), &m.base), HLDOM_OK);
  EXPECT_TRUE(ui.has_state("tr#r1", STATE_CURRENT));
  EXPECT_FALSE(ui.has_state("tr#r2", STATE_CURRENT));
  EXPECT_TRUE(events.empty());  // restoring a selection is silent
  // The row the page chose is shown (a grid that opens on its current row, below the fold).
  bool shown = false;
  for (const auto& patch : htmlayout::journal_take(hwnd))
    shown = shown || (patch.kind == htmlayout::patch_kind::scroll_into_view &&
                      patch.node == htmlayout::node_id(ui.find("tr#r1")));
  EXPECT_TRUE(shown);
  METHOD_ROW_PARAMS header{{GRID_SELECT_ROW}, ui.find("tr#h")};
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(ui.find("table#g"), &header.base), HLDOM_OK_NOT_HANDLED);
  ASSERT_TRUE(ui.key(40, 0, "table#g"));
  EXPECT_TRUE(ui.has_state("tr#r2", STATE_CURRENT));
  ASSERT_TRUE(ui.click("th#hc"));
  EXPECT_EQ(events.back(), "81 hc<-g");
}

TEST_F(Controls, SortableGridSortsByTheClickedColumn) {
  load("<html><head><style>table.sort { behavior: sortable-grid }</style></head><body><table id=g class=sort>"
       "<tr><th id=n>n</th><th id=v>v</th></tr><tr><td>b</td><td>1</td></tr><tr><td>a</td><td>3</td></tr>"
       "<tr><td>c</td><td>2</td></tr></table></body></html>");
  ASSERT_TRUE(ui.click("th#v"));
  EXPECT_EQ(tree("table#g"), "table[id=g,class=sort]{tr{th[id=n]{\"n\"} th[id=v,sort=asc]{\"v\"}} "
                             "tr{td{\"b\"} td{\"1\"}} tr{td{\"c\"} td{\"2\"}} tr{td{\"a\"} td{\"3\"}}}");
  ASSERT_TRUE(ui.click("th#v"));
  EXPECT_EQ(ui.attribute("th#v", "sort"), u"desc");
  EXPECT_EQ(ui.find("table#g").child(1).text(), u"a3");
}

TEST_F(Controls, ListsCommandsAndForms) {
  load(
      "<html><head><style>ul.ex { behavior: expandable-list } ul.co { behavior: collapsible-list } "
      "div.cmd { behavior: command } div.form { behavior: x-form }</style></head><body>"
      "<ul id=ex class=ex><li id=e1>1</li><li id=e2>2</li></ul><ul id=co class=co><li id=c1>1</li><li id=c2>2</li></ul>"
      "<div id=cmd class=cmd>go</div><div id=f class=form><input id=in><button id=ok default>OK</button></div>"
      "</body></html>");
  ASSERT_TRUE(ui.click("li#e1"));
  ASSERT_TRUE(ui.click("li#e2"));
  EXPECT_TRUE(ui.has_state("li#e1", STATE_COLLAPSED));
  EXPECT_TRUE(ui.has_state("li#e2", STATE_EXPANDED));
  ASSERT_TRUE(ui.click("li#c1"));
  ASSERT_TRUE(ui.click("li#c2"));
  EXPECT_TRUE(ui.has_state("li#c1", STATE_EXPANDED));
  EXPECT_TRUE(ui.has_state("li#c2", STATE_EXPANDED));
  ASSERT_TRUE(ui.click("li#c1"));
  EXPECT_TRUE(ui.has_state("li#c1", STATE_COLLAPSED));
  events.clear();
  ASSERT_TRUE(ui.click("div#cmd"));
  ASSERT_TRUE(ui.enter("input#in"));
  EXPECT_EQ(events, (Strings{"0 cmd<-cmd", "0 ok<-ok"}));
}

TEST_F(Controls, DragMovesTheElementBeforeTheDropIsReported) {
  load("<body><ul id=src><li id=tpl>t</li></ul><ul id=dst><li id=x>x</li></ul><div id=trash disabled>bin</div></body>");
  std::vector<std::string> seen;
  struct rec {
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      if (group != HANDLE_MOUSE) return false;
      auto& p = *static_cast<MOUSE_PARAMS*>(prms);
      if (p.cmd & SINKING) return false;
      element dragged(p.dragging);
      char buf[96];
      std::snprintf(buf, sizeof buf, "%X %s in %s", p.cmd,
                    dragged ? vxtest::utf8(dragged.attribute("id")).c_str() : "-",
                    dragged ? vxtest::utf8(dragged.parent().attribute("id")).c_str() : "-");
      static_cast<std::vector<std::string>*>(tag)->push_back(buf);
      return false;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &rec::proc, &seen, HANDLE_MOUSE);
  ASSERT_TRUE(ui.drag("li#tpl", "ul#dst", 0));
  EXPECT_EQ(seen, (Strings{"10A tpl in src", "103 tpl in dst", "9 tpl in dst", "10B tpl in dst"}));
  EXPECT_EQ(tree("ul#dst"), "ul[id=dst]{li[id=tpl]{\"t\"} li[id=x]{\"x\"}}");
  EXPECT_FALSE(ui.drag("li#x", "div#trash"));  // a disabled target takes nothing
  EXPECT_FALSE(ui.drag("ul#dst", "li#x"));     // nor can an element go into itself
}

TEST_F(Controls, ADragStartMarksTheSourceUntilItsDropAndAReleaseIsAMouseUp) {
  load(
      "<body><ul id=src><li id=a>a</li><li id=b>b</li></ul><ul id=dst><li id=x>x</li></ul>"
      "<frameset cols=\"*,*\"><div id=left></div><splitter id=split></splitter><div id=right></div></frameset></body>");
  auto node = [&](const char* selector) { return htmlayout::node_id(ui.find(selector)); };
  ASSERT_TRUE(htmlayout::input::drag_start(hwnd, node("li#a")));
  EXPECT_TRUE(ui.has_state("li#a", STATE_DRAG_SOURCE));
  ASSERT_TRUE(htmlayout::input::drag_start(hwnd, node("li#b")));  // another drag: the first one is over
  EXPECT_FALSE(ui.has_state("li#a", STATE_DRAG_SOURCE));
  // Dropped past the last item: it goes to the end.
  ASSERT_TRUE(htmlayout::input::drag_drop(hwnd, node("li#b"), node("ul#dst"), ~0u));
  EXPECT_FALSE(ui.has_state("li#b", STATE_DRAG_SOURCE));
  EXPECT_EQ(tree("ul#dst"), "ul[id=dst]{li[id=x]{\"x\"} li[id=b]{\"b\"}}");
  EXPECT_FALSE(htmlayout::input::drag_start(hwnd, 0));

  std::vector<std::string> seen;
  struct rec {
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      auto& p = *static_cast<MOUSE_PARAMS*>(prms);
      if (group != HANDLE_MOUSE || (p.cmd & SINKING)) return false;
      element target(p.target);
      static_cast<std::vector<std::string>*>(tag)->push_back(std::to_string(p.cmd) + " " +
                                                             vxtest::utf8(target.attribute("id")));
      return false;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &rec::proc, &seen, HANDLE_MOUSE);
  ASSERT_TRUE(ui.set_location("div#left", HL_RECT{0, 0, 240, 30}));
  ASSERT_TRUE(htmlayout::input::mouse_up(hwnd, node("splitter#split")));
  EXPECT_EQ(seen, (Strings{"3 split"}));
  EXPECT_EQ(ui.find("div#left").get_location().right, 240);
}

TEST_F(Controls, ScrollbarKeepsItsPositionInRange) {
  load("<body><widget id=sb type=vscrollbar min=0 max=50 page=20 value=10></widget></body>");
  ui.scroll("widget#sb", SCROLL_PAGE_PLUS);
  EXPECT_EQ(ui.attribute("widget#sb", "value"), u"30");
  ui.scroll("widget#sb", SCROLL_PAGE_PLUS);
  EXPECT_EQ(ui.attribute("widget#sb", "value"), u"50");
  ui.scroll("widget#sb", SCROLL_POS, 7);
  EXPECT_EQ(ui.attribute("widget#sb", "value"), u"7");
  ui.scroll("widget#sb", SCROLL_HOME);
  EXPECT_EQ(ui.attribute("widget#sb", "value"), u"0");
}

TEST_F(Controls, ScrollbarTakesAndGivesAllItsValuesAtOnce) {
  load("<body><widget id=sb type=vscrollbar></widget></body>");
  SCROLLBAR_VALUE_PARAMS set{};
  set.base.methodID = SCROLL_BAR_SET_VALUE;
  set.value = 70;
  set.max_value = 99;
  set.page_value = 30;
  set.step_value = 1;
  ASSERT_TRUE(ui.find("widget#sb").call_behavior_method(&set.base));
  EXPECT_EQ(ui.attribute("widget#sb", "value"), u"70");
  EXPECT_EQ(ui.attribute("widget#sb", "max"), u"99");
  EXPECT_EQ(ui.attribute("widget#sb", "page"), u"30");
  ui.scroll("widget#sb", SCROLL_PAGE_MINUS);
  SCROLLBAR_VALUE_PARAMS got{};
  got.base.methodID = SCROLL_BAR_GET_VALUE;
  ASSERT_TRUE(ui.find("widget#sb").call_behavior_method(&got.base));
  EXPECT_EQ(got.value, 40);
  EXPECT_EQ(got.min_value, 0);
  EXPECT_EQ(got.max_value, 99);
  EXPECT_EQ(got.page_value, 30);
}

}  // namespace

namespace {

TEST_F(Controls, ContextMenuFromTheStyleSheetOpensForTheClickedElement) {
  load("<html><head><style>widget#list { context-menu: selector(menu#list_menu) }</style></head><body>"
       "<widget id=list type=select><option id=o1 selected>a</option><option id=o2>b</option></widget><p id=other>x</p>"
       "<menu id=list_menu><li id=webinterface>Open</li><caption></caption><li id=hide>Hide</li></menu></body></html>");
  ASSERT_TRUE(ui.context_click("p#other"));
  EXPECT_FALSE(ui.has_state("menu#list_menu", STATE_POPUP));
  // The secondary button makes its row current before the menu opens, as in a desktop list.
  ASSERT_TRUE(ui.context_click("option#o2"));
  EXPECT_TRUE(ui.has_state("option#o2", STATE_CURRENT | STATE_CHECKED));
  EXPECT_FALSE(ui.has_state("option#o1", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("menu#list_menu", STATE_POPUP));
  EXPECT_EQ(events, (Strings{"5 o2<-list", "8 list_menu<-list_menu"}));
  // The menu is closed before its item is announced: what the item opens is never drawn over an open menu.
  events.clear();
  bool open_at_item = true;
  on_event = [&](BEHAVIOR_EVENT_PARAMS& p) {
    if (p.cmd == MENU_ITEM_CLICK) open_at_item = ui.has_state("menu#list_menu", STATE_POPUP);
    return false;
  };
  ASSERT_TRUE(ui.click("li#hide"));
  EXPECT_EQ(events, (Strings{"9 list_menu<-list_menu", "B hide<-o2"}));
  EXPECT_FALSE(open_at_item);
  // A right click on the current row opens the menu again with no new choice.
  events.clear();
  ASSERT_TRUE(ui.context_click("option#o2"));
  EXPECT_EQ(events, (Strings{"8 list_menu<-list_menu"}));
}

// A menu opened from the keyboard opens on its first item that can be chosen (a screen reader says the menu and
// that item), one opened with the pointer on none: the context menu by the Menu key or the secondary button, a
// menu button by Enter or a click. `first_off`: the menu's first item is disabled.
struct MenuOpening {
  const char* what;
  bool menu_button;
  bool by_key;
  bool first_off;
  const char* current;  // null: none
};

class MenuOpenings : public Controls, public ::testing::WithParamInterface<MenuOpening> {};

TEST_P(MenuOpenings, OpenOnTheFirstItemFromTheKeyboardOnly) {
  const MenuOpening& c = GetParam();
  const std::string items = std::string("<li id=first") + (c.first_off ? " disabled" : "") +
                            ">Open</li><caption></caption><li id=second>Hide</li>";
  load("<html><head><style>widget#list { context-menu: selector(menu#list_menu) }</style></head><body>"
       "<widget id=list type=select><option id=o1 selected>a</option></widget><menu id=list_menu>" +
       items + "</menu><button id=m type=menu>Columns<menu id=cols>" + items + "</menu></button></body></html>");
  const char* menu = c.menu_button ? "menu#cols" : "menu#list_menu";
  if (c.menu_button) ASSERT_TRUE(c.by_key ? ui.enter("button#m") : ui.click("button#m"));
  else ASSERT_TRUE(ui.context_click("widget#list", c.by_key));
  ASSERT_TRUE(ui.has_state(menu, STATE_POPUP)) << c.what;
  const std::string at = std::string(menu) + " > ";
  for (const char* item : {"li#first", "li#second"}) {
    const bool want = c.current && std::string(c.current) == item;
    EXPECT_EQ(ui.has_state(at + item, STATE_CURRENT), want) << c.what << ": " << item;
  }
  // The first arrow goes on from there.
  ASSERT_TRUE(ui.key(40, 0, c.menu_button ? "button#m" : "widget#list"));
  EXPECT_TRUE(ui.has_state(at + (c.current ? "li#second" : "li#first"), STATE_CURRENT)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Controls, MenuOpenings,
                         ::testing::Values(MenuOpening{"the Menu key", false, true, false, "li#first"},
                                           MenuOpening{"the Menu key, the first item disabled", false, true, true,
                                                       "li#second"},
                                           MenuOpening{"the secondary button", false, false, false, nullptr},
                                           MenuOpening{"Enter on a menu button", true, true, false, "li#first"},
                                           MenuOpening{"a click on a menu button", true, false, false, nullptr}));

// A menu, however it was opened, takes the arrows, Home, End and Enter of its page before the list it was
// opened on: the arrows go round it past disabled items and separators, Enter runs the current item as its click
// does (the menu closed first) and, with none current, only closes it; with the menu closed the list has its
// keys again.
TEST_F(Controls, AnOpenMenuTakesTheKeysOfItsPage) {
  load("<html><head><style>widget#list { context-menu: selector(menu#list_menu) }</style></head><body>"
       "<widget id=list type=select><option id=o1 selected>a</option><option id=o2>b</option>"
       "<option id=o3>c</option></widget><menu id=list_menu><li id=open>Open</li><caption></caption>"
       "<li id=off disabled>Off</li><li id=hide>Hide</li></menu></body></html>");
  ASSERT_TRUE(ui.context_click("widget#list"));
  ASSERT_TRUE(ui.has_state("menu#list_menu", STATE_POPUP));
  EXPECT_FALSE(ui.has_state("li#open", STATE_CURRENT));  // no item chosen until a key chooses one
  const std::pair<unsigned, const char*> moves[] = {
      {40, "li#open"}, {40, "li#hide"}, {40, "li#open"}, {38, "li#hide"}, {36, "li#open"}, {35, "li#hide"},
  };
  for (auto [key, current] : moves) {
    ASSERT_TRUE(ui.key(key, 0, "widget#list"));
    EXPECT_TRUE(ui.has_state(current, STATE_CURRENT)) << key << " " << current;
  }
  EXPECT_TRUE(ui.has_state("option#o1", STATE_CURRENT));  // the list behind did not move
  bool open_at_item = true;
  on_event = [&](BEHAVIOR_EVENT_PARAMS& p) {
    if (p.cmd == MENU_ITEM_CLICK) open_at_item = ui.has_state("menu#list_menu", STATE_POPUP);
    return false;
  };
  events.clear();
  ASSERT_TRUE(ui.enter("widget#list"));
  EXPECT_EQ(events, (Strings{"9 list_menu<-list_menu", "B hide<-list"}));
  EXPECT_FALSE(open_at_item);
  // Opened again it has no item chosen: Enter closes it and runs nothing.
  ASSERT_TRUE(ui.context_click("widget#list"));
  EXPECT_FALSE(ui.has_state("li#hide", STATE_CURRENT));
  events.clear();
  ASSERT_TRUE(ui.enter("widget#list"));
  EXPECT_EQ(events, (Strings{"9 list_menu<-list_menu"}));
  ASSERT_TRUE(ui.key(40, 0, "widget#list"));
  EXPECT_TRUE(ui.has_state("option#o2", STATE_CURRENT));
}

// A right click whose row the page does not let become current (a question the user cancelled put the old
// row back) opens no menu: the menu would act on a row the user did not click.
TEST_F(Controls, ARowThatDoesNotBecomeCurrentOpensNoContextMenu) {
  load("<html><head><style>widget#list { context-menu: selector(menu#list_menu) }</style></head><body>"
       "<widget id=list type=select><option id=o1 selected>a</option><option id=o2>b</option></widget>"
       "<menu id=list_menu><li id=hide>Hide</li></menu></body></html>");
  on_event = [&](BEHAVIOR_EVENT_PARAMS& p) {
    if (p.cmd == SELECT_SELECTION_CHANGED) ui.find("option#o1").set_state(STATE_CURRENT | STATE_CHECKED, 0);
    return false;
  };
  ASSERT_TRUE(ui.context_click("option#o2"));
  EXPECT_TRUE(ui.has_state("option#o1", STATE_CURRENT));
  EXPECT_FALSE(ui.has_state("menu#list_menu", STATE_POPUP));
}

// A grid's row is selected by the secondary button too, and a click anywhere else closes an open menu; a menu
// button's own click still toggles its menu, and a click inside a menu leaves it open.
TEST_F(Controls, AClickElsewhereClosesAnOpenMenu) {
  load(
      "<html><head><style>table#t { behavior: grid; context-menu: selector(menu#row_menu) }</style></head><body>"
      "<table id=t><tr><th>h</th></tr><tr id=r1><td>1</td></tr><tr id=r2><td>2</td></tr></table>"
      "<p id=other>x</p><button id=m type=menu>m<menu id=cols><caption id=inside>c</caption><li id=mac>MAC</li></menu></button>"
      "<menu id=row_menu><li id=act>Act</li></menu></body></html>");
  ASSERT_TRUE(ui.context_click("tr#r2"));
  EXPECT_TRUE(ui.has_state("tr#r2", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("menu#row_menu", STATE_POPUP));
  events.clear();
  ASSERT_TRUE(ui.click("p#other"));
  EXPECT_FALSE(ui.has_state("menu#row_menu", STATE_POPUP));
  EXPECT_EQ(events, (Strings{"9 row_menu<-row_menu"}));

  ASSERT_TRUE(ui.click("button#m"));
  EXPECT_TRUE(ui.has_state("menu#cols", STATE_POPUP));
  // Another right click closes it and opens its own menu.
  ASSERT_TRUE(ui.context_click("tr#r1"));
  EXPECT_FALSE(ui.has_state("menu#cols", STATE_POPUP));
  EXPECT_TRUE(ui.has_state("menu#row_menu", STATE_POPUP));
  ASSERT_TRUE(ui.click("p#other"));
  ASSERT_TRUE(ui.click("button#m"));
  ASSERT_TRUE(ui.click("caption#inside"));
  EXPECT_TRUE(ui.has_state("menu#cols", STATE_POPUP));
  ASSERT_TRUE(ui.click("button#m"));
  EXPECT_FALSE(ui.has_state("menu#cols", STATE_POPUP));
}

}  // namespace

namespace {

TEST_F(Controls, SplitterReleaseSeesTheGeometryTheBrowserReported) {
  load(
      "<body><frameset cols='200,*'><div id=col_table>list</div><splitter id=splitter /><div>panes</div></frameset></body>");
  int width = -1;
  struct on_up {
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      auto& p = *static_cast<MOUSE_PARAMS*>(prms);
      if (group != HANDLE_MOUSE || p.cmd != MOUSE_UP) return false;
      element t(p.target);
      if (t.attribute("id") != u"splitter") return false;
      HL_RECT r = t.select_parent("frameset").find_first("div#col_table").get_location(ROOT_RELATIVE | CONTENT_BOX);
      *static_cast<int*>(tag) = r.right - r.left;
      return true;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &on_up::proc, &width, HANDLE_MOUSE);
  ASSERT_TRUE(ui.set_location("div#col_table", HL_RECT{0, 0, 345, 700}));
  ASSERT_TRUE(ui.click("splitter#splitter"));
  EXPECT_EQ(width, 345);
  EXPECT_FALSE(ui.set_location("div#none", HL_RECT{}));
}

}  // namespace

namespace {

TEST_F(Controls, APageMakingAnOptionCurrentLeavesOneCurrentOptionAndNoEvent) {
  load("<body><widget id=w type=select><option id=o1 selected>a</option><option id=o2>b</option></widget>"
       "<select id=s><option id=s1>x</option><option id=s2>y</option></select></body>");
  ui.find("option#o2").set_state(STATE_CURRENT | STATE_CHECKED);
  EXPECT_FALSE(ui.has_state("option#o1", STATE_CURRENT));
  EXPECT_TRUE(ui.has_state("option#o2", STATE_CURRENT | STATE_CHECKED));
  ui.find("option#s2").set_state(STATE_CURRENT | STATE_CHECKED);
  EXPECT_FALSE(ui.has_state("option#s1", STATE_CURRENT));
  EXPECT_EQ(ui.text("select#s > caption"), u"y");
  EXPECT_TRUE(events.empty());
}

}  // namespace

namespace {

TEST_F(Controls, ASelectWhoseOptionsAreRewrittenKeepsItsCaption) {
  load("<body><select id=s><option>a</option></select></body>");
  ui.find("select#s").set_html(std::string("<option>x</option><option selected>y</option>"));
  EXPECT_EQ(ui.count("select#s > caption"), 1u);
  EXPECT_EQ(ui.text("select#s > caption"), u"y");
  ui.find("select#s").set_text(u"");
  EXPECT_EQ(ui.count("select#s > caption"), 1u);
  EXPECT_EQ(ui.text("select#s > caption"), u"");
}

}  // namespace

namespace {

TEST_F(Controls, ChangingTheClassChangesTheNamedBehavior) {
  load("<html><head><style>div.cmd { behavior: command }</style></head><body><div id=d>x</div></body></html>");
  ASSERT_TRUE(ui.click("div#d"));
  EXPECT_TRUE(events.empty());
  ui.find("div#d").set_attribute("class", u"cmd");
  ASSERT_TRUE(ui.click("div#d"));
  EXPECT_EQ(events, (Strings{"0 d<-d"}));
  ui.find("div#d").set_attribute("class", u"plain");
  ASSERT_TRUE(ui.click("div#d"));
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
