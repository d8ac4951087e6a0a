#include "common/fileio.h"
#include "common/staleTemporaries.h"
#include "platform/win/files.h"
#include "tests/support/netTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kHourNs = 3600LL * 1000 * 1000 * 1000;

class staleTemporariesTest : public nettest::InstallTest {
 protected:
  // A file last written an hour ago (or now).
  void plant(const std::string& path, bool old = true) {
    install.writeFile(path, "half");
    if (old) {
      ASSERT_TRUE(vxfs::setLastWriteTime(vxfs::consolePath(path), vxfs::nowNs() - kHourNs));
    }
  }
};

// Only the replacing writes' temporaries go, and only those no live writer may still hold: a young one, a file
// that only looks alike, a folder or a link of such a name stay.
TEST_F(staleTemporariesTest, onlyOldTemporariesOfTheWritersGo) {
  const std::string folder = terminal("00.1A.2B.3C.4D.5E");
  const struct {
    const char* name;
    bool old;
    bool goes;
  } cases[] = {
      {".config.vxc.0123456789abcdef.tmp", true, true},
      {".ip.00000000000000ff.tmp", true, true},
      {".config.vxc.1111111111111111.tmp", false, false},  // a writer may be in the middle of it
      {".config.vxc.0123456789ABCDEF.tmp", true, false},
      {"config.vxc.0123456789abcdef.tmp", true, false},
      {".config.vxc.tmp", true, false},
      {"config.vxc", true, false},
  };
  for (const auto& c : cases) plant(folder + c.name, c.old);
  install.makeFolder(folder + ".dir.0123456789abcdef.tmp");
  ASSERT_EQ(::symlink((folder + "config.vxc").c_str(), (folder + ".link.0123456789abcdef.tmp").c_str()), 0);

  EXPECT_EQ(removeStaleTemporaries(vxfs::consolePath(folder), 60LL * 1000 * 1000 * 1000), 2);
  for (const auto& c : cases) EXPECT_EQ(install.exists(folder + c.name), !c.goes) << c.name;
  EXPECT_TRUE(install.exists(folder + ".dir.0123456789abcdef.tmp"));
  EXPECT_TRUE(install.exists(folder + ".link.0123456789abcdef.tmp"));
}

// At start every place the writers use is swept, and one line tells how many went and where.
TEST_F(staleTemporariesTest, theStartSweepsEveryPlaceAndTellsItOnce) {
  plant(terminal("00.1A.2B.3C.4D.5E") + ".config.vxc.0123456789abcdef.tmp");
  plant(terminal("00.1A.2B.3C.4D.5F") + ".host.0123456789abcdef.tmp");
  plant(dhcp() + ".066.str.0123456789abcdef.tmp");
  plant(install.folder(8) + ".all.vxc.0123456789abcdef.tmp");
  plant(install.registryFolder() + ".system.reg.0123456789abcdef.tmp");
  plant(install.folder(11) + ".office.vxc.0123456789abcdef.tmp");  // not a place the writers use

  EXPECT_EQ(removeStaleTemporariesAtStart(), 5);
  EXPECT_EQ(linesWith("Temporary files left by interrupted writes removed: 5 (2 in terminal folders, 1 in " +
                      vxfs::nativePath(fileio::folder(fileio::dhcp).str()) + ", 1 in " +
                      vxfs::nativePath(fileio::folder(fileio::everyone).str()) + ", 1 beside the registry hives)."),
            1);
  EXPECT_FALSE(install.exists(dhcp() + ".066.str.0123456789abcdef.tmp"));
  EXPECT_TRUE(install.exists(install.folder(11) + ".office.vxc.0123456789abcdef.tmp"));

  // Nothing left: no line.
  EXPECT_EQ(removeStaleTemporariesAtStart(), 0);
  EXPECT_EQ(linesWith("Temporary files left by interrupted writes removed"), 1);
}

}  // namespace
