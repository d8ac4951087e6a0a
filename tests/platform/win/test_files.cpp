#include "platform/win/files.h"
#include "platform/win/writeFailure.h"
#include "tests/support/modeWatch.h"
#include "tests/support/plantedLink.h"
#include "tests/support/tempInstall.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/file.h>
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

// Each mode's share lock is the one its descriptor calls for: a descriptor that only reads shares the file
// with other readers, one that can write keeps every other open out. The lock is looked at through a second
// open of the same file (for the replace modes, the temporary file the descriptor writes).
TEST_F(filesTest, eachModeTakesTheShareLockOfWhatItOpens) {
  using vxfs::OpenMode;
  const struct {
    OpenMode mode;
    const char* name;
    bool fileThere;  // the mode needs the file (or must not find it)
    bool writes;
  } modes[] = {
      {OpenMode::read, "read", true, false},
      {OpenMode::readNoLink, "readNoLink", true, false},
      {OpenMode::append, "append", true, true},
      {OpenMode::truncate, "truncate", true, true},
      {OpenMode::existing, "existing", true, true},
      {OpenMode::replace, "replace", true, true},
      {OpenMode::replacePrivate, "replacePrivate", true, true},
      {OpenMode::createNew, "createNew", false, true},
      {OpenMode::createPrivate, "createPrivate", false, true},
  };
  const std::u16string path = cdir() + u"shared";
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    ::unlink((dir() + "shared").c_str());
    if (m.fileThere) install.writeFile(dir() + "shared", "x");
    const int fd = vxfs::open(path, m.mode);
    ASSERT_GE(fd, 0) << errno;
    EXPECT_EQ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY, m.writes);
    const int other = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB) == 0, !m.writes);
    ::close(other);
    if (!m.writes) {
      const int reader = vxfs::open(path, OpenMode::read);
      EXPECT_GE(reader, 0);
      vxfs::close(reader);
    }
    vxfs::close(fd, false);
  }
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

// A save tells the user which of its files failed and why: the first failed write since it forgot names it,
// whatever step it was (the open, a write, the rename into place, a folder made), and what failed after it (a
// log on the same full disk) does not replace it; a read that fails is no failed write.
TEST_F(filesTest, theFirstFailedWriteSinceForgettingIsRecordedWithItsCause) {
  const std::u16string file = vxfs::consolePath(dir() + "saved");
  const std::u16string other = vxfs::consolePath(dir() + "other");
  const std::u16string folder = vxfs::consolePath(dir() + "made");
  const struct {
    const char* name;
    vxfs::Op op;  // the folder case: no Op, the folder hook
    std::u16string at;
    int error;
  } cases[] = {{"open", vxfs::Op::open, file, EACCES},
               {"write", vxfs::Op::write, file, ENOSPC},
               {"rename", vxfs::Op::rename, file, EROFS},
               {"folder", vxfs::Op::remove, folder, ENOSPC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxfs::forgetWriteFailure();
    const bool folderCase = c.at == folder;
    if (folderCase) vxfs::failNextFolder(c.at, c.error);
    else vxfs::failNext(c.op, c.at, c.error);
    vxfs::failNext(vxfs::Op::open, other, EIO);
    const bool done = folderCase ? vxfs::makeFolder(c.at) : vxfs::writeFileAtomic(c.at, "x", 1);
    EXPECT_FALSE(done);
    EXPECT_EQ(errno, c.error);
    EXPECT_FALSE(vxfs::writeFileAtomic(other, "y", 1));
    vxfs::WriteFailure failure;
    ASSERT_TRUE(vxfs::lastWriteFailure(failure));
    EXPECT_EQ(failure.path, vxfs::nativePath(c.at));
    EXPECT_EQ(failure.error, c.error);
  }
  // A read that fails is no failed write; an open that writes can be failed while reads go through.
  vxfs::forgetWriteFailure();
  vxfs::WriteFailure none;
  vxfs::failNext(vxfs::Op::open, file, EACCES);
  std::string bytes;
  EXPECT_FALSE(vxfs::readFile(file, bytes));
  EXPECT_FALSE(vxfs::lastWriteFailure(none));
  ASSERT_TRUE(vxfs::writeFileAtomic(file, "x", 1));
  vxfs::failNextWriteOpen(file, EACCES);
  EXPECT_TRUE(vxfs::readFile(file, bytes));
  EXPECT_FALSE(vxfs::writeFileAtomic(file, "y", 1));
  EXPECT_EQ(errno, EACCES);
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

// Positioned reads and writes leave the offset alone, a write goes through the fault hook, and the size is
// set with a hole where it grows.
TEST_F(filesTest, positionedReadsAndWritesAndTheSize) {
  const std::u16string path = cdir() + u"disk.img";
  const int fd = vxfs::open(path, vxfs::OpenMode::truncate);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(vxfs::setSize(fd, 4096));
  EXPECT_EQ(vxfs::writeAt(fd, "\x55\xAA", 2, 510), 2);
  EXPECT_EQ(vxfs::writeAt(fd, "end", 3, 4093), 3);
  EXPECT_EQ(vxfs::write(fd, "head", 4), 4);  // at the start: the positioned writes moved nothing
  EXPECT_TRUE(vxfs::flush(fd));
  vxfs::failNext(vxfs::Op::write, path, ENOSPC);
  errno = 0;
  EXPECT_EQ(vxfs::writeAt(fd, "x", 1, 0), -1);
  EXPECT_EQ(errno, ENOSPC);
  ASSERT_TRUE(vxfs::close(fd));
  const std::string bytes = install.readFile(dir() + "disk.img");
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("head\0", 5));
  EXPECT_EQ(bytes.substr(510, 2), "\x55\xAA");
  EXPECT_EQ(bytes.substr(4093), "end");

  const int r = vxfs::open(path, vxfs::OpenMode::read);
  ASSERT_GE(r, 0);
  char got[4] = {};
  EXPECT_EQ(vxfs::readAt(r, got, 3, 4093), 3);
  EXPECT_EQ(std::string(got, 3), "end");
  EXPECT_EQ(vxfs::readAt(r, got, 4, 4096), 0);  // past the end
  EXPECT_EQ(vxfs::read(r, got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "head");
  EXPECT_FALSE(vxfs::setSize(r, 0));  // a descriptor that only reads
  vxfs::close(r);

  EXPECT_TRUE(vxfs::flushPath(path));
  EXPECT_TRUE(vxfs::flushPath(cdir()));
  errno = 0;
  EXPECT_FALSE(vxfs::flushPath(cdir() + u"missing"));
  EXPECT_EQ(errno, ENOENT);
}

// What a path names with its links followed, its access bits, and the links themselves.
TEST_F(filesTest, linksAreFollowedResolvedReadAndMade) {
  install.writeFile(dir() + "real/file", "12345");
  ASSERT_TRUE(vxfs::makeLink(cdir() + u"real", cdir() + u"toFolder"));
  ASSERT_TRUE(vxfs::makeLink(u"toFolder\\file", cdir() + u"toFile"));  // relative, through another link
  ASSERT_TRUE(vxfs::makeLink(cdir() + u"nowhere", cdir() + u"dangling"));
  ASSERT_TRUE(vxfs::makeLink(cdir() + u"loopB", cdir() + u"loopA"));
  ASSERT_TRUE(vxfs::makeLink(cdir() + u"loopA", cdir() + u"loopB"));
  errno = 0;
  EXPECT_FALSE(vxfs::makeLink(cdir() + u"real", cdir() + u"toFile"));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_EQ(::mkfifo((dir() + "fifo").c_str(), 0600), 0);

  const struct {
    const char16_t* name;
    vxfs::Kind kind;  // links followed
    std::uint64_t size;
    const char* resolved;  // under dir(); nullptr: fails
    int error;             // errno of the failed resolve
  } cases[] = {
      {u"real\\file", vxfs::Kind::file, 5, "real/file", 0},   {u"toFile", vxfs::Kind::file, 5, "real/file", 0},
      {u"toFolder", vxfs::Kind::folder, 0, "real", 0},        {u"fifo", vxfs::Kind::other, 0, "fifo", 0},
      {u"dangling", vxfs::Kind::missing, 0, nullptr, ENOENT}, {u"loopA", vxfs::Kind::missing, 0, nullptr, ELOOP},
  };
  std::u16string root;
  ASSERT_TRUE(vxfs::resolve(cdir(), root));
  for (const auto& c : cases) {
    SCOPED_TRACE(vxfs::toUtf8(c.name));
    std::uint64_t size = 0;
    EXPECT_EQ(vxfs::statTarget(cdir() + c.name, &size), c.kind);
    if (c.kind == vxfs::Kind::file) {
      EXPECT_EQ(size, c.size);
    }
    std::u16string out;
    errno = 0;
    EXPECT_EQ(vxfs::resolve(cdir() + c.name, out), c.resolved != nullptr);
    if (c.resolved) {
      EXPECT_EQ(out, root + u"\\" + vxfs::consolePath(c.resolved));
    } else {
      EXPECT_EQ(errno, c.error);
    }
  }
  EXPECT_EQ(vxfs::stat(cdir() + u"toFolder"), vxfs::Kind::other);  // the link itself

  std::u16string text;
  ASSERT_TRUE(vxfs::linkText(cdir() + u"toFile", text));
  EXPECT_EQ(text, u"toFolder\\file");  // as written, not resolved
  ASSERT_TRUE(vxfs::linkText(cdir() + u"dangling", text));
  EXPECT_EQ(text, cdir() + u"nowhere");
  errno = 0;
  EXPECT_FALSE(vxfs::linkText(cdir() + u"real", text));
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(filesTest, accessBitsAndRunnableFiles) {
  install.writeFile(dir() + "tool", "#!/bin/sh\n");
  const std::u16string tool = cdir() + u"tool";
  unsigned mode = 0;
  ASSERT_TRUE(vxfs::setPermissions(tool, 0640));
  ASSERT_TRUE(vxfs::permissions(tool, mode));
  EXPECT_EQ(mode, 0640u);
  EXPECT_FALSE(vxfs::executable(tool));
  ASSERT_TRUE(vxfs::setPermissions(tool, 04755));
  ASSERT_TRUE(vxfs::permissions(tool, mode));
  EXPECT_EQ(mode, 04755u);
  EXPECT_TRUE(vxfs::executable(tool));
  errno = 0;
  EXPECT_FALSE(vxfs::permissions(cdir() + u"missing", mode));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(vxfs::setPermissions(cdir() + u"missing", 0600));
  EXPECT_FALSE(vxfs::executable(cdir() + u"missing"));
}

// A unique file beside a path: new each time, empty and its owner's alone, and never one that was there.
TEST_F(filesTest, aUniqueFileIsNewEmptyAndPrivate) {
  const std::u16string base = cdir() + u"image.iso";
  std::set<std::u16string> made;
  for (int i = 0; i < 8; ++i) {
    std::u16string path;
    ASSERT_TRUE(vxfs::makeUniqueFile(base, path));
    EXPECT_EQ(path.rfind(base + u".", 0), 0u);
    EXPECT_EQ(path.size(), base.size() + 7);
    EXPECT_TRUE(made.insert(path).second);
    struct stat st {};
    ASSERT_EQ(::lstat(vxfs::nativePath(path).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  std::u16string path;
  errno = 0;
  EXPECT_FALSE(vxfs::makeUniqueFile(cdir() + u"missing\\image.iso", path));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
