#include "platform/win/files.h"
#include "tests/support/modeWatch.h"
#include "tests/support/plantedLink.h"
#include "tests/support/tempInstall.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class filesTest : public vxtest::TempInstallTest {
 protected:
  std::string dir() const { return install.root() + "f/"; }
  std::u16string cdir() const { return vxtest::TempInstall::console(dir()); }
  void SetUp() override { install.makeFolder(dir()); }
};

TEST(filesText, pathsConvertInOnePlace) {
  EXPECT_EQ(vxfs::nativePath(u"\\opt\\varnex\\bin\\спец.so"), "/opt/varnex/bin/\xD1\x81\xD0\xBF\xD0\xB5\xD1\x86.so");
  EXPECT_EQ(vxfs::consolePath("/a/b/"), u"\\a\\b\\");
  EXPECT_EQ(vxfs::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(vxfs::fromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(vxfs::fromUtf8("a\xFF"
                           "b"),
            u"a\uFFFDb");
}

// The name a replacing write gives its temporary file is told apart from every name it does not make.
TEST(filesText, replacementTemporaryNames) {
  const struct {
    const char16_t* name;
    const char16_t* target;  // null: not such a name
  } cases[] = {
      {u".config.vxc.0123456789abcdef.tmp", u"config.vxc"},
      {u".003.ip.fedcba9876543210.tmp", u"003.ip"},
      {u"..0123456789abcdef.tmp", nullptr},             // no target name
      {u"config.vxc.0123456789abcdef.tmp", nullptr},    // no leading dot
      {u".config.vxc.0123456789ABCDEF.tmp", nullptr},   // the writer's digits are lower case
      {u".config.vxc.0123456789abcde.tmp", nullptr},    // 15 digits
      {u".config.vxc.0123456789abcdef0.tmp", nullptr},  // 17 digits
      {u".config.vxc.0123456789abcdef.tmp~", nullptr},
      {u".config.vxc.0123456789abcdeg.tmp", nullptr},
      {u".config.vxc0123456789abcdef.tmp", nullptr},  // no dot before the digits
  };
  for (const auto& c : cases) {
    std::u16string target;
    EXPECT_EQ(vxfs::isReplacementTemporaryName(c.name, &target), c.target != nullptr) << vxfs::toUtf8(c.name);
    if (c.target) {
      EXPECT_EQ(target, c.target) << vxfs::toUtf8(c.name);
    }
  }
  // What the writers make is such a name.
  vxtest::TempInstall install;
  const std::string dir = install.root() + "t/";
  install.makeFolder(dir);
  const int fd = vxfs::open(vxtest::TempInstall::console(dir + "x.txt"), vxfs::OpenMode::replace);
  ASSERT_GE(fd, 0);
  std::vector<vxfs::DirEntry> entries;
  ASSERT_TRUE(vxfs::list(vxtest::TempInstall::console(dir), u"*", entries));
  ASSERT_EQ(entries.size(), 1u);
  std::u16string target;
  EXPECT_TRUE(vxfs::isReplacementTemporaryName(entries[0].name, &target));
  EXPECT_EQ(target, u"x.txt");
  vxfs::close(fd, false);
}

TEST(filesMask, windowsMasks) {
  struct {
    const char16_t* mask;
    const char16_t* name;
    bool match;
  } cases[] = {
      {u"*", u"anything", true},
      {u"*.*", u"no_dot", true},
      {u"?.?.??", u"6.2.79", true},
      {u"?.?.??", u"6.2.7", true},
      {u"?.?.??", u"16.2.79", false},
      {u"*.vxc", u"CONFIG.VXC", true},
      {u"?.?.??", u"6.2.7x", true},
      {u"?.?.??", u"6.2.799", false},
      {u"?.?.??", u"6.2", false},
      {u"?.?.??", u"6..79", true},
      {u"??.txt", u"a.txt", true},
      {u"??.txt", u"abc.txt", false},
      {u"file?", u"file", true},
      {u"file??", u"file1", true},
      {u"file?", u"file12", false},
      {u"a?b", u"ab", false},
      {u"a?b", u"a.b", true},
      {u"a?.b", u"a.b", true},
      {u"a?.b", u"a..b", true},
      {u"a?.b", u"ax.b", true},
      {u"*.vxc", u"config.vxc.broken", false},
      {u"??.??.??.??.??.??", u"aa.bb.cc.dd.ee.ff", true},
      {u"a*b*c", u"aXXbYYc", true},
      {u"a*b*c", u"aXXbYY", false},
  };
  for (auto& c : cases) EXPECT_EQ(vxfs::maskMatches(c.mask, c.name), c.match) << vxfs::toUtf8(c.mask);
}

TEST_F(filesTest, listingIsSortedCaseFreeAndNeverCallsALinkAFolder) {
  for (const char* n : {"b.vxc", "A.vxc", "c", "_x", "Z"}) install.writeFile(dir() + n, "x");
  install.makeFolder(dir() + "sub");
  ASSERT_EQ(::symlink("/", (dir() + "link").c_str()), 0);
  std::vector<vxfs::DirEntry> all;
  ASSERT_TRUE(vxfs::list(cdir(), u"*", all));
  std::vector<std::u16string> names;
  for (auto& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.vxc", u"b.vxc", u"c", u"link", u"sub", u"Z", u"_x"}));
  EXPECT_TRUE(all[4].isDir);
  EXPECT_FALSE(all[3].isDir);
  EXPECT_TRUE(all[3].isLink);
  ASSERT_TRUE(vxfs::list(cdir(), u"*.VXC", all));
  EXPECT_EQ(all.size(), 2u);
  errno = 0;
  EXPECT_FALSE(vxfs::list(cdir() + u"missing", u"*", all));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(filesTest, shareLocksExcludeWritersFromReadersAndEachOther) {
  std::u16string f = cdir() + u"facts";
  int w = vxfs::open(f, vxfs::OpenMode::append);
  ASSERT_GE(w, 0);
  errno = 0;
  EXPECT_EQ(vxfs::open(f, vxfs::OpenMode::read), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(vxfs::open(f, vxfs::OpenMode::truncate), -1);
  ASSERT_TRUE(vxfs::close(w));
  int r1 = vxfs::open(f, vxfs::OpenMode::read), r2 = vxfs::open(f, vxfs::OpenMode::read);
  EXPECT_GE(r1, 0);
  EXPECT_GE(r2, 0);  // readers share
  EXPECT_EQ(vxfs::open(f, vxfs::OpenMode::append), -1);
  vxfs::close(r1);
  vxfs::close(r2);
}

TEST_F(filesTest, truncateDoesNotEmptyAFileItCannotLock) {
  install.writeFile(dir() + "t", "keep");
  std::u16string f = cdir() + u"t";
  int r = vxfs::open(f, vxfs::OpenMode::read);
  ASSERT_GE(r, 0);
  EXPECT_EQ(vxfs::open(f, vxfs::OpenMode::truncate), -1);
  vxfs::close(r);
  EXPECT_EQ(install.readFile(dir() + "t"), "keep");
}

TEST_F(filesTest, replaceCommitsWholeOrNotAtAll) {
  install.writeFile(dir() + "config.vxc", "old");
  ::chmod((dir() + "config.vxc").c_str(), 0640);
  std::u16string f = cdir() + u"config.vxc";

  int fd = vxfs::open(f, vxfs::OpenMode::replace);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(vxfs::write(fd, "new text", 8), 8);
  EXPECT_EQ(install.readFile(dir() + "config.vxc"), "old");  // readers see the old file until the commit
  ASSERT_TRUE(vxfs::close(fd, true));
  EXPECT_EQ(install.readFile(dir() + "config.vxc"), "new text");
  struct stat st {};
  ::stat((dir() + "config.vxc").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept

  // A failed write is never committed, and leaves no temporary file behind.
  fd = vxfs::open(f, vxfs::OpenMode::replace);
  vxfs::failNext(vxfs::Op::write, f, ENOSPC);
  errno = 0;
  EXPECT_EQ(vxfs::write(fd, "half", 4), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(vxfs::close(fd, true));
  EXPECT_EQ(install.readFile(dir() + "config.vxc"), "new text");

  fd = vxfs::open(f, vxfs::OpenMode::replace);
  vxfs::write(fd, "dropped", 7);
  EXPECT_TRUE(vxfs::close(fd, false));
  EXPECT_EQ(install.readFile(dir() + "config.vxc"), "new text");
  std::vector<vxfs::DirEntry> all;
  vxfs::list(cdir(), u"*", all);
  EXPECT_EQ(all.size(), 1u);

  EXPECT_TRUE(vxfs::writeFileAtomic(f, "abc", 3));
  EXPECT_EQ(install.readFile(dir() + "config.vxc"), "abc");
}

// A private replacement is its owner's alone from its creation on, whatever the file it replaces allowed.
TEST_F(filesTest, privateReplaceIsOwnerOnlyWhileWrittenAndAfter) {
  std::u16string f = cdir() + u"key.vxc";
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "replacing a readable file" : "a new file");
    if (existed) {
      install.writeFile(dir() + "key.vxc", "old");
      ::chmod((dir() + "key.vxc").c_str(), 0644);
    }
    int fd = vxfs::open(f, vxfs::OpenMode::replacePrivate);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(vxfs::write(fd, "secret", 6), 6);
    ASSERT_TRUE(vxfs::close(fd, true));
    ASSERT_EQ(::stat((dir() + "key.vxc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(install.readFile(dir() + "key.vxc"), "secret");
    ::unlink((dir() + "key.vxc").c_str());
  }
}

// No replacement is made open and narrowed later: whoever opened it in between would read all written after.
TEST_F(filesTest, aReplacementIsNeverMoreOpenThanTheFileItBecomes) {
  struct row {
    const char* what;
    vxfs::OpenMode mode;
    int oldMode;  // -1: no file there yet
    unsigned finalMode;
  } rows[] = {
      {"a new private file", vxfs::OpenMode::replacePrivate, -1, 0600},
      {"a private file over a readable one", vxfs::OpenMode::replacePrivate, 0644, 0600},
      {"an ordinary replacement of a private file", vxfs::OpenMode::replace, 0600, 0600},
      {"an ordinary replacement keeps a wider mode", vxfs::OpenMode::replace, 0640, 0640},
  };
  const std::string file = dir() + "key.vxc";
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ::unlink(file.c_str());
    if (r.oldMode >= 0) {
      install.writeFile(file, "old");
      ::chmod(file.c_str(), mode_t(r.oldMode));
    }
    vxtest::ModeWatch watch(dir());
    ASSERT_TRUE(watch.ok());
    const int fd = vxfs::open(cdir() + u"key.vxc", r.mode);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    if (r.finalMode == 0600) {
      EXPECT_EQ(st.st_mode & 0777, 0600u) << "while it is written";
    }
    ASSERT_EQ(vxfs::write(fd, "secret", 6), 6);
    ASSERT_TRUE(vxfs::close(fd, true));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, r.finalMode);
    if (r.finalMode == 0600) {
      EXPECT_TRUE(watch.changedAfterCreation().empty()) << "made open, then narrowed";
    }
  }
}

// A mode that writes to the path itself, or reads a private file, refuses a symbolic link there: nothing is
// written, emptied or created at its target. The replace modes put their file in the link's place instead.
TEST_F(filesTest, modesThatUseThePathItselfRefuseALinkThere) {
  const struct {
    const char* name;
    vxfs::OpenMode mode;
  } refusing[] = {
      {"append", vxfs::OpenMode::append},
      {"truncate", vxfs::OpenMode::truncate},
      {"existing", vxfs::OpenMode::existing},
      {"createNew", vxfs::OpenMode::createNew},
      {"createPrivate", vxfs::OpenMode::createPrivate},
      {"readNoLink", vxfs::OpenMode::readNoLink},
  };
  for (const auto& m : refusing) {
    for (vxtest::LinkTo to : vxtest::allLinkKinds) {
      vxtest::PlantedLink link(dir() + "f", to);
      SCOPED_TRACE(std::string(m.name) + ", " + link.kind());
      errno = 0;
      const int fd = vxfs::open(cdir() + u"f", m.mode);
      if (fd >= 0) {
        vxfs::write(fd, "x", 1);
        vxfs::close(fd, true);
      }
      EXPECT_LT(fd, 0);
      EXPECT_EQ(errno, m.mode == vxfs::OpenMode::createNew || m.mode == vxfs::OpenMode::createPrivate ? EEXIST : ELOOP);
      EXPECT_EQ(link.passedThrough(), "");
    }
  }
  // Without a link: existing opens only a file that is there and keeps its bytes; createPrivate makes a private one.
  EXPECT_LT(vxfs::open(cdir() + u"g", vxfs::OpenMode::existing), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(install.exists(dir() + "g"));
  install.writeFile(dir() + "g", "kept");
  int fd = vxfs::open(cdir() + u"g", vxfs::OpenMode::existing);
  ASSERT_GE(fd, 0);
  EXPECT_LT(vxfs::open(cdir() + u"g", vxfs::OpenMode::read), 0);  // its lock is exclusive
  EXPECT_EQ(errno, EBUSY);
  vxfs::close(fd);
  EXPECT_EQ(install.readFile(dir() + "g"), "kept");
  fd = vxfs::open(cdir() + u"h", vxfs::OpenMode::createPrivate);
  ASSERT_GE(fd, 0);
  vxfs::close(fd);
  struct stat st {};
  ASSERT_EQ(::stat((dir() + "h").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A replacement takes the link's place and leaves its target alone; a plain read still follows a link.
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    vxtest::PlantedLink link(dir() + "f", to);
    SCOPED_TRACE(link.kind());
    if (to == vxtest::LinkTo::aFile) {
      std::string bytes;
      EXPECT_TRUE(vxfs::readFile(cdir() + u"f", bytes));
      EXPECT_EQ(bytes, vxtest::PlantedLink::theirBytes);
    }
    ASSERT_TRUE(vxfs::writeFileAtomic(cdir() + u"f", "ours", 4, true));
    EXPECT_EQ(vxfs::stat(cdir() + u"f"), vxfs::Kind::file);
    EXPECT_EQ(install.readFile(dir() + "f"), "ours");
    ::unlink((dir() + "f").c_str());
    ASSERT_EQ(::symlink(link.target().c_str(), (dir() + "f").c_str()), 0);  // for passedThrough's look
    EXPECT_EQ(link.passedThrough(), "");
  }
}

TEST_F(filesTest, faultInjectionHitsOnlyTheNextOperationOnThatPath) {
  install.writeFile(dir() + "a", "1");
  std::u16string a = cdir() + u"a", b = cdir() + u"b";
  struct {
    vxfs::Op what;
    bool (*run)(const std::u16string&, const std::u16string&);
  } cases[] = {
      {vxfs::Op::open,
       [](const std::u16string& p, const std::u16string&) {
         int fd = vxfs::open(p, vxfs::OpenMode::read);
         if (fd >= 0) vxfs::close(fd);
         return fd >= 0;
       }},
      {vxfs::Op::map,
       [](const std::u16string& p, const std::u16string&) {
         vxfs::Mapping m;
         bool ok = vxfs::map(p, m);
         vxfs::unmap(m);
         return ok;
       }},
      {vxfs::Op::rename,
       [](const std::u16string& p, const std::u16string& q) {
         return vxfs::renameNoReplace(p, q) && vxfs::renameNoReplace(q, p);
       }},
  };
  for (auto& c : cases) {
    vxfs::failNext(c.what, a, EACCES);
    errno = 0;
    EXPECT_FALSE(c.run(a, b));
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(c.run(a, b));  // only once
  }
  vxfs::failNext(vxfs::Op::remove, a);
  EXPECT_FALSE(vxfs::removeFile(a));
  EXPECT_TRUE(vxfs::removeFile(a));
}

TEST_F(filesTest, renameNoReplaceKeepsTheTarget) {
  install.writeFile(dir() + "from", "new");
  install.writeFile(dir() + "to", "old");
  errno = 0;
  EXPECT_FALSE(vxfs::renameNoReplace(cdir() + u"from", cdir() + u"to"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(install.readFile(dir() + "to"), "old");
  EXPECT_TRUE(vxfs::replace(cdir() + u"from", cdir() + u"to"));
  EXPECT_EQ(install.readFile(dir() + "to"), "new");
}

TEST_F(filesTest, removeTreeNeverFollowsLinksAndRefusesDangerousPaths) {
  std::string outside = install.root() + "outside/";
  install.writeFile(outside + "precious", "x");
  install.writeFile(dir() + "t/a/b/file", "x");
  ASSERT_EQ(::symlink(outside.c_str(), (dir() + "t/a/link").c_str()), 0);
  EXPECT_TRUE(vxfs::removeTree(cdir() + u"t\\"));
  EXPECT_FALSE(install.exists(dir() + "t"));
  EXPECT_TRUE(install.exists(outside + "precious"));

  for (std::u16string bad :
       {std::u16string(), std::u16string(u"\\"), cdir() + u"t\\..\\..", cdir() + std::u16string(300, u'x')}) {
    errno = 0;
    EXPECT_FALSE(vxfs::removeTree(bad)) << vxfs::toUtf8(bad);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_TRUE(install.exists(dir()));
}

TEST_F(filesTest, mappingHoldsTheShareLock) {
  install.writeFile(dir() + "m", "line\r\n");
  vxfs::Mapping m;
  ASSERT_TRUE(vxfs::map(cdir() + u"m", m));
  ASSERT_EQ(m.size, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data), m.size), "line\r\n");
  EXPECT_EQ(vxfs::open(cdir() + u"m", vxfs::OpenMode::truncate), -1);
  vxfs::unmap(m);
  int fd = vxfs::open(cdir() + u"m", vxfs::OpenMode::truncate);
  EXPECT_GE(fd, 0);
  vxfs::close(fd);

  ASSERT_TRUE(vxfs::map(cdir() + u"m", m));  // now empty
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(m.size, 0u);
  vxfs::unmap(m);
}

TEST_F(filesTest, folderTimes) {
  std::int64_t t = 0;
  ASSERT_TRUE(vxfs::setLastWriteTime(cdir(), 1000000000LL * 1600000000));
  ASSERT_TRUE(vxfs::lastWriteTime(cdir(), t));
  EXPECT_EQ(t, 1000000000LL * 1600000000);
  ASSERT_TRUE(vxfs::setLastWriteTime(cdir(), -1));
  ASSERT_TRUE(vxfs::lastWriteTime(cdir(), t));
  EXPECT_GT(t, 1000000000LL * 1700000000);
}

}  // namespace
