// Small shared pieces of the pages: the password input and unsigned decimal text.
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

TEST_F(uiPageTest, PasswordInputIsBuiltPieceByPiece) {
  // The third argument numbers the tab order: "1" goes to the input and the enter button takes the
  // next number, 2, while the view button stays at -1, out of the order.
  EXPECT_EQ(html_passwordInput(u"", u"pass", u"1", u"pass_view", u"pass", u"pass_enter", u"Пароль", u"20"),
            u"<div style=\"flow:vertical;\"><div .div_h style=\"width:min-intrinsic;\"><div .div_h "
            u"style=\"width:min-intrinsic;background-color:white;height:1em; border:1px solid  #8380A0;\">"
            u"<input style=\"border:1px solid white\" novalue=\"Пароль\" maxLength=16 size=20 id=\"pass\"  "
            u"tabindex=1 type=\"password\" filter=' ~~' value=''></input><button id=\"pass_view\" input=\"pass\" "
            u"tabindex=-1 class=\"command viewbutton\" style=\"background-color:white;height:1em\" "
            u"title=\"Показать или скрыть пароль\"></button></div>"
            u"<button id=\"pass_enter\" tabindex=2 class=\"command enterbutton\" title=\"Ввести пароль\"></button>"
            u"</div></div>");
  // An empty sixth argument leaves the enter button out altogether. The last argument sets only
  // the visible size, so maxLength stays 16 for size 8 as it did for 20.
  const std::u16string noEnter = html_passwordInput(u"x", u"a", u"3", u"v", u"a", u"", u"", u"8");
  EXPECT_EQ(noEnter.find(u"enterbutton"), std::u16string::npos);
  EXPECT_NE(noEnter.find(u"maxLength=16 size=8"), std::u16string::npos);
}

TEST_F(uiPageTest, PasswordInputKeepsQuotesInTheValueAsText) {
  // The value goes into a single-quoted attribute and the hint into a double-quoted one, so the
  // apostrophe here and the double quote in a"b would each end their own attribute if written raw.
  const std::u16string value = u"it's \"<b>\"";
  const std::string html = "<html><body>" +
                           utf8(html_passwordInput(value, u"pw", u"1", u"pw_view", u"pw", u"", u"a\"b", u"16")) +
                           "</body></html>";
  // Parsing the markup and reading it back checks the result of the escaping, whatever form it
  // takes.
  ASSERT_TRUE(
      HTMLayoutLoadHtml(page, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
  EXPECT_EQ(ui.find("input#pw").get_value(), value);
  EXPECT_EQ(ui.attribute("input#pw", "novalue"), u"a\"b");
  // A <b> element would mean that the value had broken out into markup.
  EXPECT_EQ(ui.count("b"), 0u);
  EXPECT_TRUE(ui.exists("button#pw_view"));
}

TEST(uiText, UnsignedDecimalHasNoSignPaddingOrSeparators) {
  // Zero must still give one digit, and 4294967295 is the largest 32-bit value, with ten digits.
  const struct {
    std::uint32_t value;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {7, u"7"}, {10, u"10"}, {1000000, u"1000000"}, {4294967295u, u"4294967295"}};
  for (const auto& c : cases) {
    // Ten digits and the terminator fill this exactly.
    char16_t out[11];
    // With no zeros left in the buffer, the comparison relies on the terminator that the
    // conversion writes itself.
    std::fill(std::begin(out), std::end(out), u'#');
    uintToWideDecimal(out, c.value);
    EXPECT_EQ(std::u16string(out), c.text);
  }
}

}  // namespace
