// What the engine asks of its host: data for every URI, behaviors by name, child windows for controls.
#include "pageFixture.h"

#include <cstring>

namespace {

using htmlayout::dom::element;

// The log in calls is what the tests compare, so the order of the entries matters. The engine
// hands back the pointer given to HTMLayoutSetCallback, which is how the static notify reaches its
// Host; the object must therefore stay alive as long as the page.
struct Host {
  HWND hwnd = nullptr;
  std::vector<std::string> calls;
  std::string css;             // handed over for "skin.css"
  bool attach_known = true;    // answer ATTACH_BEHAVIOR through the behavior list
  bool keep_control = true;    // take the control window back on destroy
  // Only a recognizable value to compare when the engine gives the control back; there is no
  // window behind it.
  HWND control = reinterpret_cast<HWND>(uintptr_t{0xC0});

  static intptr_t notify(unsigned msg, uintptr_t, intptr_t lParam, void* vParam) {
    auto* self = static_cast<Host*>(vParam);
    if (msg != HL_NOTIFY_MSG) return 0;
    auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
    // A mismatch becomes an extra entry, so a test that compares the whole list fails without an
    // assertion inside the callback.
    if (hdr->hwndFrom != self->hwnd) self->calls.push_back("wrong window");
    switch (hdr->code) {
      case HLN_LOAD_DATA: {
        auto* rec = reinterpret_cast<NMHL_LOAD_DATA*>(lParam);
        std::string uri = vxtest::utf8(rec->uri);
        self->calls.push_back("load " + uri);
        // The data is handed over while the engine is still waiting for the answer to this
        // request, and is passed with its length.
        if (uri == "skin.css")
          HTMLayoutDataReady(self->hwnd, rec->uri, reinterpret_cast<const uint8_t*>(self->css.data()),
                             static_cast<unsigned>(self->css.size()));
        return uri.find("http://") == 0 ? LOAD_DISCARD : LOAD_OK;
      }
      case HLN_ATTACH_BEHAVIOR: {
        auto* rec = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam);
        self->calls.push_back(std::string("attach ") + rec->behaviorName);
        // The request is logged before the lookup, so a name that is turned down or unknown still
        // shows in calls.
        if (self->attach_known)
          if (htmlayout::event_handler* h = htmlayout::behavior::find(rec->behaviorName, rec->element)) {
            // These three belong together: the shared static procedure, the handler it is to work
            // on, and the event groups that handler wants. When nothing is found the record stays
            // as it came.
            rec->elementProc = &htmlayout::event_handler::element_proc;
            rec->elementTag = h;
            rec->elementEvents = h->subscribed_to;
          }
        return 0;
      }
      case HLN_CREATE_CONTROL: {
        auto* rec = reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam);
        self->calls.push_back("create " + vxtest::utf8(element(rec->helement).attribute("type")));
        if (rec->inHwndParent != self->hwnd) self->calls.push_back("wrong parent");
        rec->outControlHwnd = self->control;
        return 0;
      }
      case HLN_DESTROY_CONTROL: {
        auto* rec = reinterpret_cast<NMHL_DESTROY_CONTROL*>(lParam);
        // The handle must be compared before the next line clears it.
        self->calls.push_back(rec->inoutControlHwnd == self->control ? "destroy ours" : "destroy other");
        if (self->keep_control) rec->inoutControlHwnd = nullptr;
        return 0;
      }
      default:
        return 0;
    }
  }
};

class HostPage : public vxtest::Page {
 protected:
  // The order matters. The handle is set first so that load does not make another one, and the
  // callback is registered before load because the engine already asks for data and behaviors
  // while loading.
  void open(const std::string& html) {
    hwnd = vxtest::fakeWindow();
    host.hwnd = hwnd;
    HTMLayoutSetCallback(hwnd, &Host::notify, &host);
    load(html);
  }
  Host host;
};

// A behavior of the console's own, registered by name like the ready-made ones.
struct counting_behavior : htmlayout::behavior {
  // The name is what a style rule such as "behavior: counting" refers to; the mask limits the
  // handler to mouse events.
  counting_behavior() : behavior(HANDLE_MOUSE, "counting") {}
  bool handle_mouse(HELEMENT, MOUSE_PARAMS& p) override {
    // The exact comparison leaves out a MOUSE_UP that carries extra flag bits such as SINKING, so
    // one click counts once. Returning false leaves the event unhandled.
    if (p.cmd == MOUSE_UP) ++clicks;
    return false;
  }
  int clicks = 0;
};

// Behaviors live for the program, as the pages that use them may.
counting_behavior& counting_instance() {
  static counting_behavior b;
  // The instance is shared by the tests, so clicks left by an earlier one must be cleared. Call
  // this before opening a page that names the behavior.
  b.clicks = 0;
  return b;
}

TEST_F(HostPage, StyleSheetsComeFromTheHostAndNameTheBehaviors) {
  counting_behavior& counting = counting_instance();
  host.css = "/* skin */ @font-face { font-family: x; src: url(fontello.ttf) } "
             "div.tabs { behavior:tabs; } #c { behavior: counting } .plain { color: red }";
  open("<html><head><link rel=stylesheet href=skin.css><style src='x.css'>p { behavior: unknown }</style></head>"
       "<body><img src=logo.png><div id=c class=plain>c</div><p id=p>x</p><div class=tabs></div></body></html>");
  // The font inside skin.css is asked for before x.css, and all loads come before the first
  // attach. The attaches follow the order of the elements, not of the rules, and .plain asks for
  // nothing because it names no behavior.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load skin.css", "load fontello.ttf", "load x.css", "load logo.png",
                                                 "attach counting", "attach unknown", "attach tabs"}));
  ASSERT_TRUE(ui.click("div#c"));
  EXPECT_EQ(counting.clicks, 1);
  // An unknown name attaches nothing and is no error.
  ASSERT_TRUE(ui.click("p#p"));
}

TEST_F(HostPage, AHostThatAnswersNothingLeavesTheElementWithoutBehavior) {
  counting_behavior& counting = counting_instance();
  host.attach_known = false;
  // With attach_known false the host logs the name but leaves the record empty, so the click below
  // reaches no handler.
  open("<html><head><style>#c { behavior: counting }</style></head><body><div id=c>c</div></body></html>");
  ASSERT_TRUE(ui.click("div#c"));
  EXPECT_EQ(counting.clicks, 0);
}

TEST_F(HostPage, SpecificSelectorsWinAndLaterRulesWinTies) {
  counting_instance();
  open("<html><head><style>div { behavior: none } div.a { behavior: tabs } #c.a { behavior: counting } "
       "div.a { behavior: grid }</style></head><body><div id=c class=a>c</div><div id=d class=a>d</div></body></html>");
  // Element c matches every rule and the id selector wins. For d the two div.a rules tie, so the
  // later "grid" beats "tabs". Only the winning name is asked for, once per element.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach counting", "attach grid"}));
}

TEST_F(HostPage, LogviewWidgetAsksTheHostForItsWindow) {
  open("<body><div id=pane><widget id=log type=logview></widget></div></body>");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"create logview"}));
  host.calls.clear();
  // Moving the widget elsewhere gives the window back and asks again.
  element log = ui.find("widget#log");
  ASSERT_TRUE(log.detach());
  ASSERT_TRUE(ui.root().find_first("body").append(log));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"destroy ours", "create logview"}));
  host.calls.clear();
  ui.find("div#pane").set_html(std::string("<p>other</p>"));
  // The widget now sits under body, so rewriting its old parent must not touch its window.
  EXPECT_TRUE(host.calls.empty());
  log.destroy();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"destroy ours"}));
}

// The console's handlers mark every link click handled and still expect the address at the loader.
TEST_F(HostPage, ALinkClickAsksTheHostToLoadTheUriWhetherOrNotAHandlerTookIt) {
  open("<body><a id=help href='http://example.invalid/help'>help</a></body>");
  // Drops whatever opening the page logged, leaving only what the click causes.
  host.calls.clear();
  ASSERT_TRUE(ui.click("a#help"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load http://example.invalid/help"}));
  host.calls.clear();
  struct take {
    static bool proc(void*, HELEMENT, unsigned group, void* prms) {
      // True marks the event as handled, and only for the link click itself.
      return group == HANDLE_BEHAVIOR_EVENT && static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd == HYPERLINK_CLICK;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &take::proc, nullptr, HANDLE_BEHAVIOR_EVENT);
  ASSERT_TRUE(ui.click("a#help"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load http://example.invalid/help"}));
}

TEST_F(HostPage, DataForAUriNobodyAskedForIsIgnored) {
  open("<body><div id=c>c</div></body>");
  std::string css = "#c { behavior: tabs }";
  EXPECT_TRUE(HTMLayoutDataReady(hwnd, u"other.css", reinterpret_cast<const uint8_t*>(css.data()),
                                 static_cast<unsigned>(css.size())));
  EXPECT_TRUE(host.calls.empty());
  // The return value tells whether the window has a page, not whether the data was used: a fresh
  // handle has none.
  EXPECT_FALSE(HTMLayoutDataReady(vxtest::fakeWindow(), u"x", nullptr, 0));
}

}  // namespace
