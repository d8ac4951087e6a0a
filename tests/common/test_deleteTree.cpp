// Folder deletion: what it keeps, links it never follows, what it reports and entries whose path would be cut.
#include "common/deleteTree.h"
#include "platform/win/files.h"
#include "tests/common/fileTestFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vxtest::misc3Test;

TEST_F(misc3Test, deleteTreeKeepsWhatItIsTold) {
  install.writeFile(native("t/a/b/c/file"), "x");
  install.writeFile(native("t/a/x.vxrcpassword"), "secret");
  install.writeFile(native("t/top"), "x");
  const char16_t* keep[] = {u"x.vxrcpassword", nullptr};
  EXPECT_FALSE(deleteTree(path("t/").c_str(), false, keep));
  EXPECT_TRUE(install.exists(native("t/a/x.vxrcpassword")));
  EXPECT_FALSE(install.exists(native("t/a/b")));
  EXPECT_FALSE(install.exists(native("t/top")));
  // The kept file is no failure to report; only the folders that could not go are.
  for (auto& r : rec.reports()) EXPECT_EQ(r.text.find("x.vxrcpassword"), std::string::npos) << r.text;

  rec.clear();
  EXPECT_TRUE(deleteTree(path("t/").c_str(), false, nullptr));
  EXPECT_FALSE(install.exists(native("t")));
  EXPECT_TRUE(rec.reports().empty());
}

TEST_F(misc3Test, deleteTreeNeverFollowsALink) {
  install.writeFile(native("outside/precious"), "x");
  install.makeFolder(native("t"));
  ASSERT_EQ(::symlink(native("outside").c_str(), native("t/link").c_str()), 0);
  EXPECT_TRUE(deleteTree(path("t/").c_str(), false, nullptr));
  EXPECT_TRUE(install.exists(native("outside/precious")));
}

TEST_F(misc3Test, deleteTreeReportsWhatItCouldNotDelete) {
  install.writeFile(native("t/stuck"), "x");
  vxfs::failNext(vxfs::Op::remove, path("t/stuck"), EACCES);
  EXPECT_FALSE(deleteTree(path("t/").c_str(), false, nullptr));
  ASSERT_EQ(rec.reports().size(), 1u);
  EXPECT_EQ(rec.reports()[0].text, "Not deleted: '" + vxfs::toUtf8(path("t/stuck")) + "' err 13.");
  vxfs::failNext(vxfs::Op::remove, path("t/stuck"), EACCES);
  EXPECT_FALSE(deleteTree(path("t/").c_str(), true, nullptr));
  EXPECT_EQ(rec.reports().size(), 1u);  // quiet
  EXPECT_TRUE(deleteTree(path("t/").c_str(), true, nullptr));
}

TEST_F(misc3Test, deleteTreeLeavesEntriesWhosePathWouldBeCut) {
  // folder + name beyond 259 units: cut, the path would name the kept file "vvv...v", which must survive.
  std::string folder = "t/";
  while (path(folder).size() < 220) folder += std::string(40, 'd') + "/";
  std::size_t base = path(folder).size();
  std::string longName = std::string(259 - base, 'v') + "ictim-with-a-longer-name";
  std::string cutName = longName.substr(0, 259 - base);
  install.writeFile(native(folder + longName), "x");
  install.writeFile(native(folder + cutName), "keep me");
  std::u16string kept = vxfs::fromUtf8(cutName);
  const char16_t* keep[] = {kept.c_str(), nullptr};
  EXPECT_FALSE(deleteTree(path(folder).c_str(), false, keep));
  EXPECT_EQ(install.readFile(native(folder + cutName)), "keep me");
  EXPECT_TRUE(install.exists(native(folder + longName)));
  ASSERT_EQ(rec.reports().size(), 1u);
  EXPECT_NE(rec.reports()[0].text.find("err 36."), std::string::npos);  // ENAMETOOLONG: never tried
}

}  // namespace
