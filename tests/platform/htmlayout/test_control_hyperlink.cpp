// Links: a click asks the host to load the address.
#include "hostPageFixture.h"

namespace {

using vxtest::HostPage;

// The console's handlers mark every link click handled and still expect the address at the loader.
TEST_F(HostPage, ALinkClickAsksTheHostToLoadTheUriWhetherOrNotAHandlerTookIt) {
  open("<body><a id=help href='http://example.invalid/help'>help</a></body>");
  host.calls.clear();
  ASSERT_TRUE(ui.click("a#help"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load http://example.invalid/help"}));
  host.calls.clear();
  struct take {
    static bool proc(void*, HELEMENT, unsigned group, void* prms) {
      return group == HANDLE_BEHAVIOR_EVENT && static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd == HYPERLINK_CLICK;
    }
  };
  HTMLayoutWindowAttachEventHandler(hwnd, &take::proc, nullptr, HANDLE_BEHAVIOR_EVENT);
  ASSERT_TRUE(ui.click("a#help"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load http://example.invalid/help"}));
}

}  // namespace
