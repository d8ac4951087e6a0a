// Skin files read whole, and the project's skin: its behaviors, its list settings menu, its images.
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

// The name is appended with no separator and no change to it, so a name with its own subfolder
// passes through as it is. This works only because the folder string already ends in a backslash,
// which the last check pins.
TEST_F(uiPageTest, SkinPathIsTheFolderFollowedDirectlyByTheName) {
  EXPECT_EQ(skinFilePath(u"main-tabs.css"), fileio::folder(fileio::skin) + u"main-tabs.css");
  EXPECT_EQ(skinFilePath(u"x\\y.png"), fileio::folder(fileio::skin) + u"x\\y.png");
  EXPECT_EQ(fileio::folder(fileio::skin).str().back(), u'\\');
}

TEST_F(uiPageTest, SkinFilesAreReadWholeAsBytes) {
  struct readCase {
    const char* name;
    std::string bytes;
  };
  // The length is given because the text holds a null byte after its first 11 bytes, where a plain
  // C string would end. The 16 bytes take in the literal's own terminating null, so the data also
  // ends in one.
  std::string binary("\xEF\xBB\xBF/* \xD0\xA8 */\0\r\n\xFF", 16);
  // The sizes include nothing at all, exactly 4096 bytes and 8209 bytes, 17 past two blocks of
  // 4096, so a reader that drops or repeats a partial last block is caught.
  const readCase cases[] = {
      {"empty.css", ""},
      {"small.css", "a { color: red; }\n"},
      {"block.css", std::string(4096, 'b')},
      {"blocks.css", std::string(4096 * 2 + 17, 'c')},
      {"binary.css", binary},
  };
  for (const readCase& c : cases) writeSkin(c.name, c.bytes);
  for (const readCase& c : cases) {
    EXPECT_EQ(readSkinFile(vxfs::fromUtf8(c.name).c_str()), c.bytes) << c.name;
  }
  // A missing file gives the same empty result as empty.css, so a caller cannot tell the two apart
  // by the text.
  EXPECT_EQ(readSkinFile(u"missing.css"), "");
  // Covers all the reads above, the missing file included: none of them may raise a report.
  EXPECT_EQ(uiReports(), 0);
}

TEST_F(uiPageTest, SkinFileThatCannotBeReadGivesNothingRatherThanPartOfIt) {
  install.makeFolder(skin() + "folder.css/");
  EXPECT_EQ(readSkinFile(u"folder.css"), "");
  writeSkin("locked.css", "a{}");
  // Set after the file is written, so that the open made by the read is the one that fails. The
  // file has content, so an empty result can only come from the failure.
  vxfs::failNext(vxfs::Op::open, vxfs::consolePath(skin() + "locked.css"), EACCES);
  EXPECT_EQ(readSkinFile(u"locked.css"), "");
}

TEST_F(uiPageTest, ShippedSkinGivesTheTabsAndTheListTheirBehaviors) {
  // The skin goes in before the document is loaded and the page built, since the clicks below
  // depend on the behaviors it gives.
  installBuiltSkin();
  loadMainDocument();
  buildMainPage();

  ASSERT_TRUE(ui.click("div.strip > div[panel=panel-dhcp]"));
  EXPECT_TRUE(ui.has_attribute("div#main_tabs > div[name=panel-dhcp]", "selected"));
  // Checks that the selection is exclusive: choosing one panel must not leave the other selected.
  EXPECT_FALSE(ui.has_attribute("div#main_tabs > div[name=panel-templates]", "selected"));
  EXPECT_TRUE(ui.has_state("div.strip > div[panel=panel-dhcp]", STATE_CURRENT));

  ASSERT_TRUE(ui.context_click("widget#terminals_widget"));
  EXPECT_TRUE(ui.has_state("menu#list_context", STATE_POPUP));
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(ui.has_state("menu#list_context", STATE_POPUP));
}

TEST_F(uiPageTest, TheListSettingsMenuOpensOnItsButtonAndEscapeClosesIt) {
  loadMainDocument();
  buildMainPage();
  ASSERT_TRUE(ui.click("button#menu_terminals"));
  EXPECT_TRUE(ui.has_state("menu.checkmenu", STATE_POPUP));
  EXPECT_TRUE(ui.exists("menu.checkmenu button#showMAC"));
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(ui.has_state("menu.checkmenu", STATE_POPUP));
}

// The check runs one way: each wanted name must be in the folder, while extra files there pass.
TEST_F(uiPageTest, ShippedSkinHasEveryImageItAndThePagesName) {
  const std::string folder = builtSkinFolder();
  ASSERT_FALSE(folder.empty());
  std::set<std::string> names;
  std::vector<vxfs::DirEntry> entries;
  ASSERT_TRUE(vxfs::list(vxfs::consolePath(folder), u"*", entries));
  for (const auto& e : entries) names.insert(vxfs::toUtf8(e.name));

  std::set<std::string> wanted = {
      "common-body.css",
      "command-button.css",
      "main-button.css",
      "main-select.css",
      "main-tabs.css",
      "video.css",
      "main-logging.css",
      "utility-main.css",
      "std-menu.css",
      "config-main.css",
      "config-templates.css",
      "config-connections.css",
      "terminals_list_new.css",
      "terminals.png",
      "tools.png",
      "BOOT_USB.png",
      "BOOT_pi.png",
      "edit-undo.png",
      "edit-cut.png",
      "edit-copy.png",
      "edit-paste.png",
      "terminal_for_list.png",
      "x86.png",
      "uefi.png",
      "pi.png",
      "pi_64.png",
      "windows.png",
      "cdrom.png",
      "usb.png",
      "group.png",
      "config.png",
      "config_broken.png",
      "config_none.png",
      "template.png",
      "connections.png",
  };
  // Group 1 is the name without quotes or the space before them: url( "usb.png" ) gives usb.png.
  const std::regex url(R"(url\(\s*['"]?([^'")]+)['"]?\s*\))");
  for (const auto& name : names) {
    // The size test comes first because size() - 4 would wrap on a shorter name and compare would
    // throw.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".css") != 0) continue;
    std::string css;
    ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(folder + name), css));
    // Names join the fixed list in a set, so an image used by several sheets is checked once.
    // Sheet comments are not stripped here, so a url() inside one counts too.
    for (std::sregex_iterator it(css.begin(), css.end(), url), end; it != end; ++it) wanted.insert((*it)[1]);
  }
  for (const auto& name : wanted) EXPECT_TRUE(names.count(name)) << name;
}

// The skin's sheets serve the main page too: a :has() that searched all of an element's descendants would walk
// the thousand terminal rows whenever that element is restyled (and the page restyles it after each change
// under it). Each relative selector of a :has() starts at a child or the next sibling.
TEST_F(uiPageTest, ShippedSkinLooksOnlyAtChildrenOrTheNextSiblingInHas) {
  const std::string folder = builtSkinFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<vxfs::DirEntry> entries;
  ASSERT_TRUE(vxfs::list(vxfs::consolePath(folder), u"*.css", entries));
  int seen = 0;
  for (const auto& e : entries) {
    const std::string name = vxfs::toUtf8(e.name);
    std::string css;
    ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(folder + name), css));
    for (size_t c = css.find("/*"); c != std::string::npos; c = css.find("/*", c)) {
      const size_t end = css.find("*/", c + 2);
      css.erase(c, end == std::string::npos ? std::string::npos : end + 2 - c);
    }
    // Moving on by one character, not past the argument, also finds a :has( nested in another.
    for (size_t at = css.find(":has("); at != std::string::npos; at = css.find(":has(", at + 1)) {
      // The argument up to its closing parenthesis, cut at its top-level commas.
      size_t i = at + 5;
      int depth = 0;
      std::string part;
      std::vector<std::string> parts;
      // Commas inside inner parentheses do not split: "> a:is(b, c), + d" gives "> a:is(b, c)" and
      // " + d".
      for (; i < css.size() && !(depth == 0 && css[i] == ')'); ++i) {
        if (css[i] == '(') ++depth;
        if (css[i] == ')') --depth;
        if (depth == 0 && css[i] == ',') {
          parts.push_back(part);
          part.clear();
        } else {
          part += css[i];
        }
      }
      // No comma follows the last selector, so it is added here. An empty argument yields one
      // empty part, which fails below.
      parts.push_back(part);
      for (const std::string& p : parts) {
        const size_t first = p.find_first_not_of(" \t\r\n");
        ++seen;
        EXPECT_TRUE(first != std::string::npos && (p[first] == '>' || p[first] == '+'))
            << name << ": " << css.substr(at, i + 1 - at);
      }
    }
  }
  // Without this the test would pass having checked nothing, for instance if no sheet were listed.
  EXPECT_GT(seen, 0);
}

}  // namespace
