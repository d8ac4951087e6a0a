// The flat interface: data handed to a page.
#include "hostPageFixture.h"

namespace {

using vxtest::HostPage;

TEST_F(HostPage, DataForAUriNobodyAskedForIsIgnored) {
  open("<body><div id=c>c</div></body>");
  std::string css = "#c { behavior: tabs }";
  // The page exists, so the call succeeds, yet the sheet is not applied: otherwise calls would
  // hold "attach tabs".
  EXPECT_TRUE(HTMLayoutDataReady(hwnd, u"other.css", reinterpret_cast<const uint8_t*>(css.data()),
                                 static_cast<unsigned>(css.size())));
  EXPECT_TRUE(host.calls.empty());
  // A new handle has no page to take data.
  EXPECT_FALSE(HTMLayoutDataReady(vxtest::fakeWindow(), u"x", nullptr, 0));
}

}  // namespace
