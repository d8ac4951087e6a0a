// Boot-screen skins offered for boot media: plain folder names holding one of the known images.
#include "tests/support/tempInstall.h"
#include "vxc/media/graphicDirEnum.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Skin folders are laid out in a temporary install's folder 15 and walked with next() and name(),
// then the static name rule is checked without touching the disk. The dotted folder missing from
// the walk's result matches the row a.b that the rule refuses.
TEST(graphicDirEnum, listsPlainFoldersWithABootImage) {
  vxtest::TempInstall install;
  const std::string g = install.folder(15);
  install.writeFile(g + "Blue Sky/menu.png", "png");
  install.writeFile(g + "corp_2024/popup.gif", "gif");
  install.writeFile(g + "dark/wait.gif", "gif");
  install.writeFile(g + "empty/readme.txt", "no image");
  // The second hex escape ends at the s, which is no hex digit, so the two bytes form one UTF-8
  // character.
  install.writeFile(g + "r\xC3\xA9seau/menu.png", "png");  // not Latin only
  install.writeFile(g + "dots.in.name/menu.png", "png");
  install.writeFile(g + "menu.png", "a file at the top, not a folder");

  graphicDirEnum skins(install.consoleFolder(15).c_str());
  std::vector<std::u16string> found;
  while (skins.next()) found.emplace_back(skins.name());
  // Comparing vectors also checks the order of the names.
  EXPECT_EQ(found, (std::vector<std::u16string>{u"Blue Sky", u"corp_2024", u"dark"}));
}

TEST(graphicDirEnum, nameRule) {
  struct row {
    std::u16string name;
    bool plain;
  };
  const row rows[] = {
      {u"Simple", true},
      {u"with blank", true},
      {u"under_score9", true},
      {u"", false},
      {u"a-b", false},
      {u"a.b", false},
      {u"..", false},
      {u"tab\t", false},
      {std::u16string(260, u'a'), true},
      {std::u16string(261, u'a'), false},
  };
  // The length goes into the failure message, which tells the 260 and 261 rows apart.
  for (const row& r : rows) EXPECT_EQ(graphicDirEnum::isPlainName(r.name.c_str()), r.plain) << r.name.size();
}

}  // namespace
