/*
 * Builds demo installations under temporary roots and checks what buildDemoInstall leaves on disk.
 * For the seed test, build() runs it and readTree() flattens the data folder into a map, so two
 * installations compare with one ==. The other tests fill in demoInstallOptions themselves and
 * look at folder modes, error texts, boot files and links.
 */
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/modeWatch.h"
#include "tests/support/tempInstall.h"
#include "vxc/demo/demoInstall.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Relative path -> bytes of every file under a folder.
void readTree(const std::string& base, const std::string& relative, std::map<std::string, std::string>& out) {
  // Paths are joined without a separator, so base must end in "/" and relative must be empty or
  // end in "/". A failed ASSERT leaves only the current call, and the callers go on with a partial
  // map.
  std::vector<vxfs::DirEntry> entries;
  ASSERT_TRUE(vxfs::list(vxfs::consolePath(base + relative), u"*", entries));
  for (const auto& e : entries) {
    const std::string name = relative + vxfs::toUtf8(e.name);
    if (e.isDir) {
      // A folder adds no entry of its own, so an empty folder goes unnoticed when two trees are
      // compared.
      readTree(base, name + "/", out);
    } else {
      std::string bytes;
      ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(base + name), bytes));
      out[name] = bytes;
    }
  }
}

std::map<std::string, std::string> build(const vxtest::TempInstall& install, const char* name, std::uint32_t seed) {
  demoInstallOptions how;
  how.root = install.root() + name;
  how.terminals = 12;
  how.seed = seed;
  std::string error;
  // EXPECT, not ASSERT: the fatal form returns without a value, which a function returning a map
  // cannot do.
  EXPECT_TRUE(buildDemoInstall(how, &error)) << error;
  std::map<std::string, std::string> tree;
  // Only the data folder is compared, because the hive under registry/ holds the root path and so
  // differs between "a" and "b".
  readTree(how.root + "/data/", "", tree);
  return tree;
}

TEST(demoInstall, TheSameSeedBuildsTheSameDataAndLeavesTheRegistrySettingAlone) {
  vxtest::TempInstall install;
  // Copied into a string, since a later change of the environment may invalidate the pointer
  // getenv returned.
  const std::string before = std::getenv("VARNEX_REGISTRY");
  const auto a = build(install, "a", 7);
  const auto b = build(install, "b", 7);
  const auto c = build(install, "c", 8);
  EXPECT_EQ(std::getenv("VARNEX_REGISTRY"), before);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Twelve terminals counted from zero end at 0B (11); 0C would be a thirteenth.
  EXPECT_EQ(a.count("terminals/00.1A.2B.00.00.0B/ip"), 1u);
  EXPECT_EQ(a.count("terminals/00.1A.2B.00.00.0C/ip"), 0u);
  EXPECT_EQ(a.count("everyone/default.vxc"), 1u);

  // The hive names the new installation's folders.
  const std::string hive = install.readFile(install.root() + "a/registry/system.reg");
  EXPECT_NE(hive.find("\"Data\"=\"" + install.root() + "a/data/\""), std::string::npos) << hive;
}

// The folders of private files are their owner's alone from their creation on, not made open and narrowed:
// the key files' folder and the hives' folder, whose files are private too.
TEST(demoInstall, KeysAndHivesAreInFoldersOfTheirOwnerFromTheStart) {
  vxtest::TempInstall install;
  const std::string root = install.root() + "a/";
  install.makeFolder(root + "data/");
  // Both watches start before the build, so they cover the creation of the folders as well as
  // later changes.
  vxtest::ModeWatch dataWatch(root + "data/"), rootWatch(root);
  ASSERT_TRUE(dataWatch.ok() && rootWatch.ok());
  demoInstallOptions how;
  how.root = root;
  how.terminals = 1;
  std::string error;
  ASSERT_TRUE(buildDemoInstall(how, &error)) << error;
  // A folder made 0755 and then narrowed to 0700 would pass the final mode check below; only the
  // watch tells the difference.
  EXPECT_EQ(dataWatch.changedAfterCreation(), std::set<std::string>());
  EXPECT_EQ(rootWatch.changedAfterCreation(), std::set<std::string>());
  const struct {
    std::string path;
    unsigned mode;
  } expected[] = {{root + "data/keys", 0700},
                  {root + "registry", 0700},
                  {root + "registry/system.reg", 0600},
                  {root + "registry/user.reg", 0600},
                  {root + "data/logs", 0755}};
  for (const auto& e : expected) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path.c_str(), &st), 0) << e.path;
    // The mask drops the file type bits: a folder's 040700 becomes 0700.
    EXPECT_EQ(st.st_mode & 0777, e.mode) << e.path;
  }
}

TEST(demoInstall, ARootThatCannotBeMadeIsReported) {
  demoInstallOptions how;
  std::string error;
  EXPECT_FALSE(buildDemoInstall(how, &error));
  EXPECT_EQ(error, "no root folder");
  vxtest::TempInstall install;
  // A regular file as the parent makes folder creation fail whatever rights the test runs with.
  install.writeFile(install.root() + "file", "x");
  how.root = install.root() + "file/inside";
  EXPECT_FALSE(buildDemoInstall(how, &error));
  EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
}

}  // namespace

// The versions carry the build's stand-in kernel, its protected-mode part naming the version, and its UEFI
// application; the bin folder links the loaders and tools of this machine, isohybrid among them.
TEST(demoInstall, VersionsCarryTheBuildsBootStandIns) {
  if (buildFolder().empty() || !vxfs::exists(vxfs::consolePath(buildFolder() + "tools/vxkernel")))
    GTEST_SKIP() << "the build has not made tools/vxkernel";
  vxtest::TempInstall install;
  demoInstallOptions how;
  how.root = install.root() + "a/";
  how.terminals = 1;
  std::string error;
  ASSERT_TRUE(buildDemoInstall(how, &error)) << error;
  for (const char* version : demoVersions) {
    SCOPED_TRACE(version);
    const std::string folder = how.root + "programs/tftpdroot/" + version + "/";
    const std::string kernel = install.readFile(folder + "packages/kernel");
    // Fatal, because substr throws when its offset lies past the end of a shorter file.
    ASSERT_EQ(kernel.size(), 0x600u);
    EXPECT_EQ(kernel.substr(0x202, 4), "HdrS");
    EXPECT_EQ(kernel.substr(0x1FE, 2), "\x55\xAA");
    // c_str() ends the text at the first zero byte, so padding within the 64 bytes is not
    // compared.
    EXPECT_EQ(kernel.substr(0x400, 64).c_str(), "demo kernel " + std::string(version) + "\n");
    EXPECT_EQ(install.readFile(folder + "bootx64.efi").substr(0, 2), "MZ");
  }
  if (vxfs::exists(u"/usr/bin/isohybrid")) {
    std::u16string target;
    // Reads the link's own text, so the check is on where it points, not on the tool's contents.
    EXPECT_TRUE(vxfs::linkText(vxfs::consolePath(how.root + "programs/bin/isohybrid"), target));
    EXPECT_EQ(vxfs::nativePath(target), "/usr/bin/isohybrid");
  }
}
