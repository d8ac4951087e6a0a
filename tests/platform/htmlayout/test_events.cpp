// Event delivery: the order of the two phases, window handlers around the page, the HANDLED mark and the
// default action it stops, posted events, disabled elements, and posting through a real window's queue.
#include "pageFixture.h"
#include "platform/win/msgwin.h"

namespace {

using htmlayout::dom::element;
using Events = vxtest::Page;

struct Recorder {
  std::vector<std::string> log;
  std::string handle_at;  // "<who>:<code>" answers true
  std::function<void(const std::string&, BEHAVIOR_EVENT_PARAMS&)> also;

  static bool proc(void* tag, HELEMENT he, unsigned group, void* prms) {
    auto* self = static_cast<Recorder*>(tag);
    if (group != HANDLE_BEHAVIOR_EVENT) return false;
    auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    element e(he);
    std::string who = vxtest::utf8(e.attribute("id", u"?"));
    char code[32];
    std::snprintf(code, sizeof code, "%x", p.cmd);
    std::string entry = who + ":" + code;
    self->log.push_back(entry);
    if (self->also) self->also(entry, p);
    return entry == self->handle_at;
  }
};

constexpr const char* kNested = "<body id=body><div id=outer><div id=inner><button id=b>x</button></div></div></body>";

TEST_F(Events, SinksFromTheWindowToTheTargetThenBubblesBack) {
  load(kNested);
  Recorder r;
  HTMLayoutWindowAttachEventHandler(hwnd, &Recorder::proc, &r, HANDLE_BEHAVIOR_EVENT);
  for (const char* sel : {"div#outer", "div#inner", "button#b"})
    HTMLayoutAttachEventHandler(ui.find(sel), &Recorder::proc, &r);
  r.log.clear();
  ASSERT_TRUE(ui.click("button#b"));
  // The window handler sees the root element, marked "?" here (html has no id).
  std::vector<std::string> want = {"?:8000", "outer:8000", "inner:8000", "b:8000", "b:0", "inner:0", "outer:0", "?:0"};
  EXPECT_EQ(r.log, want);
}

TEST_F(Events, AHandledEventGoesOnMarkedHandled) {
  load(kNested);
  Recorder r;
  r.handle_at = "inner:8000";
  HTMLayoutWindowAttachEventHandler(hwnd, &Recorder::proc, &r, HANDLE_BEHAVIOR_EVENT);
  HTMLayoutAttachEventHandler(ui.find("div#inner"), &Recorder::proc, &r);
  ASSERT_TRUE(ui.click("button#b"));
  std::vector<std::string> want = {"?:8000", "inner:8000", "inner:10000", "?:10000"};
  EXPECT_EQ(r.log, want);
}

TEST_F(Events, HandlingTheClickStopsTheCheckBoxFromFlipping) {
  load("<body><button id=c type=checkbox>x</button></body>");
  struct stop_mouse_up {
    static bool proc(void*, HELEMENT, unsigned group, void* prms) {
      return group == HANDLE_MOUSE && static_cast<MOUSE_PARAMS*>(prms)->cmd == MOUSE_UP;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &stop_mouse_up::proc, nullptr, HANDLE_MOUSE);
  ASSERT_TRUE(ui.click("button#c"));
  EXPECT_FALSE(ui.has_state("button#c", STATE_CHECKED));
  HTMLayoutWindowDetachEventHandler(hwnd, &stop_mouse_up::proc, nullptr);
  ASSERT_TRUE(ui.click("button#c"));
  EXPECT_TRUE(ui.has_state("button#c", STATE_CHECKED));
}

TEST_F(Events, SubscriptionLimitsTheGroupsAHandlerSees) {
  load(kNested);
  std::vector<unsigned> groups;
  struct rec {
    static bool proc(void* tag, HELEMENT, unsigned group, void*) {
      static_cast<std::vector<unsigned>*>(tag)->push_back(group);
      return false;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &rec::proc, &groups, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);  // 0x102
  ui.click("button#b");
  ui.key(13, 0, "button#b");
  for (unsigned g : groups) EXPECT_TRUE(g == HANDLE_KEY || g == HANDLE_BEHAVIOR_EVENT) << g;
  EXPECT_FALSE(groups.empty());
}

// A focused control answers its own keys, as on a desktop: a button Enter and Space, a check box Space, before
// the window's Enter (a dialog's OK, which answers only a key no element took) sees them. Keys a control does
// not take reach the window. The element a key is pressed on is the focused one.
TEST_F(Events, AFocusedControlTakesItsKeysBeforeTheWindow) {
  struct Case {
    const char* element;
    unsigned key;
    const char* want;  // what ran: the clicks announced, the window's Enter, a check box's state
  };
  const Case cases[] = {
      {"button#b", 13, "click b"},         {"button#b", 32, "click b"},       {"button#c", 32, "click c, checked"},
      {"input#x", 32, "click x, checked"}, {"button#c", 13, "window enter"},  {"input#t", 13, "window enter"},
      {"widget#w", 13, "window enter"},    {"button#b", 27, "window escape"}, {"button#b", 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " key " + std::to_string(c.key));
    load("<body><button id=b>b</button><button id=c type=checkbox>c</button><input id=x type=checkbox>"
         "<input id=t><widget id=w type=select><option>1</option></widget></body>");
    struct Seen {
      std::vector<std::string> what;
      static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
        auto& what = static_cast<Seen*>(tag)->what;
        if (group == HANDLE_KEY) {
          auto& k = *static_cast<KEY_PARAMS*>(prms);
          if (k.cmd != KEY_DOWN) return false;  // as the dialogs answer: only a key no control took
          if (k.key_code == 13) what.push_back("window enter");
          if (k.key_code == 27) what.push_back("window escape");
          return k.key_code == 13 || k.key_code == 27;
        }
        auto& e = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
        if (e.cmd == BUTTON_CLICK) what.push_back("click " + vxtest::utf8(element(e.he).attribute("id")));
        return false;
      }
    } seen;
    HTMLayoutWindowAttachEventHandler(hwnd, &Seen::proc, &seen, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);
    ASSERT_TRUE(ui.key(c.key, 0, c.element));
    std::string got;
    for (const auto& w : seen.what) got += (got.empty() ? "" : ", ") + w;
    if (ui.has_state(c.element, STATE_CHECKED)) got += ", checked";
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(ui.has_state(c.element, STATE_FOCUS));
    HTMLayoutWindowDetachEventHandler(hwnd, &Seen::proc, &seen);
    close();
  }
}

TEST_F(Events, PostedEventsRunAfterTheCurrentHandlerInOrder) {
  load(kNested);
  Recorder r;
  r.also = [&](const std::string& entry, BEHAVIOR_EVENT_PARAMS& p) {
    if (entry == "b:0" && p.cmd == BUTTON_CLICK) {
      HTMLayoutPostEvent(ui.find("div#outer"), FIRST_APPLICATION_EVENT_CODE + 1, nullptr, 0);
      HTMLayoutPostEvent(ui.find("div#inner"), FIRST_APPLICATION_EVENT_CODE + 2, nullptr, 0);
      r.log.push_back("posted");
    }
  };
  HTMLayoutAttachEventHandler(ui.find("button#b"), &Recorder::proc, &r);
  HTMLayoutAttachEventHandler(ui.find("div#outer"), &Recorder::proc, &r);
  ASSERT_TRUE(ui.click("button#b"));
  std::vector<std::string> want = {"outer:8000", "b:8000",    "b:0",        "posted",   "outer:0",
                                   "outer:8101", "outer:101", "outer:8102", "outer:102"};
  EXPECT_EQ(r.log, want);
  EXPECT_FALSE(htmlayout::has_posted());
}

TEST_F(Events, APostedEventForAnElementThatLeftThePageIsDropped) {
  load(kNested);
  Recorder r;
  HTMLayoutAttachEventHandler(ui.find("div#outer"), &Recorder::proc, &r);
  HTMLayoutPostEvent(ui.find("div#inner"), FIRST_APPLICATION_EVENT_CODE, nullptr, 0);
  ui.find("div#inner").destroy();
  EXPECT_EQ(htmlayout::pump_posted(), 0u);
  EXPECT_TRUE(r.log.empty());
}

TEST_F(Events, DisabledElementsAndTheirContentsGetNoInput) {
  load(
      "<body><div id=box disabled><button id=in>x</button><input id=t></div><button id=off disabled>y</button></body>");
  Recorder r;
  HTMLayoutWindowAttachEventHandler(hwnd, &Recorder::proc, &r, HANDLE_ALL);
  EXPECT_FALSE(ui.click("button#in"));
  EXPECT_FALSE(ui.click("button#off"));
  EXPECT_FALSE(ui.type("input#t", u"a"));
  EXPECT_EQ(ui.text("input#t"), u"");
  EXPECT_TRUE(r.log.empty());
  // Enabling the container lets the button through.
  ui.find("div#box").set_state(0, STATE_DISABLED);
  EXPECT_TRUE(ui.click("button#in"));
  EXPECT_FALSE(r.log.empty());
}

TEST_F(Events, AHandlerMayReplaceThePageUnderTheEvent) {
  load(kNested);
  struct rebuild {
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      if (group != HANDLE_BEHAVIOR_EVENT || static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd != BUTTON_CLICK)
        return false;
      element body = element::root_element(*static_cast<HWND*>(tag)).find_first("body");
      body.set_html(std::string("<p id=new>rebuilt</p>"));
      return true;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &rebuild::proc, &hwnd, HANDLE_BEHAVIOR_EVENT);
  ASSERT_TRUE(ui.click("button#b"));
  EXPECT_EQ(ui.text("p#new"), u"rebuilt");
  EXPECT_FALSE(ui.exists("button#b"));
}

// With a real window, posted engine events join the window's message queue: they keep their order with
// messages posted around them and run inside a nested modal loop too.
TEST(EventsOnWindows, PostedEventsShareTheWindowQueueAndRunInNestedLoops) {
  static std::vector<std::string>* log = nullptr;
  std::vector<std::string> entries;
  log = &entries;
  vxwin::WindowClass wc;
  wc.name = u"VXEngineEventsTest";
  wc.proc = [](HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) -> vxwin::LRESULT {
    if (m == 0x8001) log->push_back("message");
    return vxwin::defWindowProc(h, m, w, l);
  };
  if (!vxwin::isClassRegistered(wc.name)) {
    ASSERT_NE(vxwin::registerClass(wc), 0);
  }
  vxwin::CreateParams cp;
  cp.className = wc.name;
  HWND w = vxwin::createWindow(cp);
  ASSERT_NE(w, nullptr);
  std::string html = "<body><div id=d>x</div></body>";
  ASSERT_TRUE(HTMLayoutLoadHtml(w, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
  struct rec {
    static bool proc(void*, HELEMENT, unsigned group, void* prms) {
      if (group == HANDLE_BEHAVIOR_EVENT &&
          static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd == FIRST_APPLICATION_EVENT_CODE) {
        log->push_back("event");
      }
      return false;
    }
  };
  HTMLayoutWindowAttachEventHandler(w, &rec::proc, nullptr, HANDLE_BEHAVIOR_EVENT);
  element d = element::root_element(w).find_first("div#d");
  vxwin::postMessage(w, 0x8001, 0, 0);
  d.post_event(FIRST_APPLICATION_EVENT_CODE);
  vxwin::postMessage(w, 0x8001, 0, 0);
  EXPECT_FALSE(htmlayout::has_posted());  // in the window's queue, not the engine's
  int rounds = 0;
  vxwin::runModalLoop([&] { return ++rounds < 10 && entries.size() < 3; });
  EXPECT_EQ(entries, (std::vector<std::string>{"message", "event", "message"}));
  d = element();
  vxwin::destroyWindow(w);
  HELEMENT root = nullptr;
  EXPECT_EQ(HTMLayoutGetRootElement(w, &root), HLDOM_INVALID_HWND);  // the page went with its window
  log = nullptr;
}

}  // namespace

namespace {

// Handlers that rebuild the page in the middle of one user action: the engine must finish the action
// on elements that are no longer in the page without touching freed memory (run under ASan).
TEST_F(Events, RebuildingThePageBetweenTheEventsOfOneActionIsSafe) {
  struct rebuild_on {
    unsigned code;
    HWND hwnd;
    int runs = 0;
    static bool proc(void* tag, HELEMENT, unsigned group, void* prms) {
      auto* self = static_cast<rebuild_on*>(tag);
      if (group != HANDLE_BEHAVIOR_EVENT || static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd != self->code) return false;
      ++self->runs;
      element::root_element(self->hwnd).find_first("body").set_html(std::string("<p id=new>x</p>"));
      return false;
    }
  };
  const struct {
    const char* page;
    unsigned code;
    const char* act;
  } cases[] = {
      {"<body><button id=b type=checkbox><span id=s>x</span></button></body>", BUTTON_STATE_CHANGED, "span#s"},
      {"<body><select id=sel><option>a</option><option id=o>b</option></select></body>", SELECT_SELECTION_CHANGED,
       "select"},
      {"<body><button id=m type=menu>m<menu><li id=i>i</li></menu></button></body>", MENU_ITEM_CLICK, "li#i"},
      {"<body><a id=a href='x.htm'><b id=s>l</b></a></body>", HYPERLINK_CLICK, "b#s"},
  };
  for (const auto& c : cases) {
    load(c.page);
    rebuild_on r{c.code, hwnd};
    HTMLayoutWindowAttachEventHandler(hwnd, &rebuild_on::proc, &r, HANDLE_BEHAVIOR_EVENT);
    if (std::string(c.act) == "select") {
      EXPECT_TRUE(ui.choose("select#sel", "option#o"));
    } else {
      if (std::string(c.act) == "li#i") ui.click("button#m");
      EXPECT_TRUE(ui.click(c.act)) << c.page;
    }
    EXPECT_EQ(r.runs, 1) << c.page;
    EXPECT_TRUE(ui.exists("p#new")) << c.page;
    HTMLayoutWindowDetachEventHandler(hwnd, &rebuild_on::proc, &r);
  }
}

}  // namespace
