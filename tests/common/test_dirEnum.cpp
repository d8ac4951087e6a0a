// Folder enumerators: which entries each one chooses.
#include "common/dirEnum.h"
#include "tests/common/fileTestFixtures.h"

#include <gtest/gtest.h>

namespace {

using vxtest::foundationFilesTest;

// Runs folder enumerators over a temporary folder with one file and one subfolder and checks which
// entries they give. Each successful next() moves to an entry that name(), fullPath() and
// isDirectory() then describe. The helper here collects names until next() returns false, and it
// can be given an enumerator that has already ended.
std::vector<std::u16string> namesOf(dirEnum& e) {
  std::vector<std::u16string> out;
  while (e.next()) out.emplace_back(e.name());
  return out;
}

TEST_F(foundationFilesTest, enumeratorsChooseTheirEntries) {
  install.writeFile(native("d/a.vxc"), "x");
  install.makeFolder(native("d/b"));
  std::u16string folder = path("d");  // no trailing separator: one is added
  dirEnum all(folder.c_str(), "*");
  ASSERT_TRUE(all.next());
  EXPECT_EQ(std::u16string(all.name()), u"a.vxc");
  EXPECT_EQ(std::u16string(all.fullPath()), folder + u"\\a.vxc");
  EXPECT_FALSE(all.isDirectory());
  ASSERT_TRUE(all.next());
  EXPECT_TRUE(all.isDirectory());
  EXPECT_FALSE(all.next());
  EXPECT_EQ(namesOf(all), (std::vector<std::u16string>{u"a.vxc", u"b"}));  // starts again after false

  std::u16string withSeparator = folder + u"\\";
  filesEnum files(withSeparator.c_str(), "*");
  ASSERT_TRUE(files.next());
  EXPECT_EQ(std::u16string(files.fullPath()), folder + u"\\a.vxc");  // no second separator
  // The folder b is passed over, so the single file is the whole result.
  EXPECT_FALSE(files.next());

  dirEnum none(path("missing").c_str(), "*");
  EXPECT_FALSE(none.next());
  dirEnum noMask(folder.c_str(), nullptr);
  EXPECT_FALSE(noMask.next());
  EXPECT_TRUE(rec.reports().empty());  // enumeration failures are silent
}

}  // namespace
