// Picking a utility from the tools list: its page, shown only when it changes, and numbers without a page.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/stroka.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "platform/htmlayout/input.h"
#include "platform/win/files.h"
#include "tests/support/mainDocumentFixture.h"
#include "tests/support/testDriver.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilityPages.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nettest::macOf;
using vxctest::uiPageTest;

// Drives the tools page through the list of utilities and watches the div that holds the chosen
// utility's page. Text written into that div by hand acts as a probe: it survives when nothing is
// rebuilt and vanishes when a new page is put in. The second test sets the number directly,
// bypassing the list, to reach values that no option offers.
TEST_F(uiPageTest, PickingAUtilityShowsItsPageOnlyWhenItChanges) {
  console().consoleMode = toolsMode;
  loadMainDocument();
  buildMainPage();

  // Taken after the first build, so the comparison at the end shows that picking, rebuilding and
  // ignored picks leave no element reference behind.
  const size_t refs = htmlayout::debug_total_refs();
  // The shown page is not rebuilt when its own option is picked again.
  ui.find("div#utility_fill").set_text(u"marker");
  pick("option#vxrc");
  EXPECT_EQ(ui.text("div#utility_fill"), u"marker");

  pick("option#cdboot");
  EXPECT_EQ(console().currentUtility, 0);
  EXPECT_NE(ui.text("div#utility_fill").find(u"Генератор образов компакт-дисков Varnex"), std::u16string::npos);

  // An element without a number changes nothing.
  ui.find("div#utility_fill").set_text(u"marker");
  pick("b#ver_caption");
  pick("b#nothing");
  EXPECT_EQ(console().currentUtility, 0);
  EXPECT_EQ(ui.text("div#utility_fill"), u"marker");
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
}

TEST_F(uiPageTest, UtilityNumbersWithoutAPageShowError) {
  console().consoleMode = toolsMode;
  loadMainDocument();
  // Two gaps in the numbering and a negative value: each must give the error text both from the
  // builder and on the built page, with no option marked as selected.
  for (int number : {14, 18, -1}) {
    console().currentUtility = static_cast<utilityNumber>(number);
    EXPECT_EQ(buildUtilityPageHtml(), u"ERROR") << number;
    buildMainPage();
    EXPECT_EQ(ui.text("div#utility_fill"), u"ERROR") << number;
    EXPECT_EQ(ui.count("widget#utility_widget > option[selected]"), 0u);
  }
}

}  // namespace
