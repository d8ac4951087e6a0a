// The log view widget: its window comes from the host.
#include "hostPageFixture.h"

namespace {

using htmlayout::dom::element;
using vxtest::HostPage;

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
  EXPECT_TRUE(host.calls.empty());
  log.destroy();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"destroy ours"}));
}

}  // namespace
