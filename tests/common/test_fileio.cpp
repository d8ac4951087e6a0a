// The folder table, the registry numbers, mailslot creation and the temporary working folder.
#include "common/fileio.h"
#include "common/vxcLogSetup.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the folder table, registry numbers, mailslots, temporary folder and path helpers against a
// throwaway installation, whose registry and folders the tests may damage freely. The folder table
// is process-wide and stays as first read, so the fixture resets it before and after a test;
// registry values therefore have to be changed before init() is called. Expected failures are
// checked through a recorder, as "source:line" places. Those numbers are part of the expectation,
// so moving a reporting line in the tested source means changing them here too.
class fileioTest : public vxtest::TempInstallTest {
 protected:
  void SetUp() override { fileio::resetForTests(); }
  void TearDown() override { fileio::resetForTests(); }

  // Writes a text value under the installation key; an empty name addresses the key's unnamed
  // value. The size is in bytes and includes the terminating zero, so "abc" is stored as (3 + 1) *
  // 2 = 8 bytes.
  void setInstallText(const char16_t* name, const std::u16string& text) {
    reg::Key k;
    // A failed assertion here leaves this helper only; the calling test runs on with the old
    // value.
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
    reg::setValue(k, std::u16string_view(name), reg::sz, text.c_str(), std::uint32_t((text.size() + 1) * 2));
    reg::closeKey(k);
  }
  // The result of the deletion is ignored, so dropping a value that is already missing is no
  // error.
  void dropInstallValue(const char16_t* name) {
    reg::Key k;
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
    reg::deleteValue(k, std::u16string_view(name));
    reg::closeKey(k);
  }
};

TEST_F(fileioTest, tableFromTheInstallationKey) {
  ASSERT_TRUE(fileio::init());
  EXPECT_TRUE(fileio::initialised());
  std::u16string programs = vxfs::fromUtf8(install.programs()), data = vxfs::fromUtf8(install.data());
  EXPECT_EQ(fileio::folder(fileio::programs).str(), programs);  // already ends in "/": no second separator
  // Derived folders are joined with a backslash even where the programs folder uses slashes, so
  // "/x/" becomes "/x/bin\". The comparisons are on exact text, so mixed separators are expected
  // here.
  EXPECT_EQ(fileio::folder(fileio::bin).str(), programs + u"bin\\");
  EXPECT_EQ(fileio::folder(fileio::skin).str(), programs + u"bin\\skin\\");
  EXPECT_EQ(fileio::folder(fileio::tftpdroot).str(), programs + u"tftpdroot\\");
  EXPECT_EQ(fileio::folder(fileio::terminals).str(), data + u"terminals\\");
  EXPECT_EQ(fileio::folder(fileio::server).str(), data + u"server\\");
  // Every folder of the table is the one the fixture made.
  for (int i = 0; i < fileio::folderCount; ++i) EXPECT_EQ(vxfs::stat(fileio::folder(i).str()), vxfs::Kind::folder) << i;
  // Index 21 cannot be one of the entries checked above, since those exist on disk; it gives an
  // empty string.
  EXPECT_TRUE(fileio::folder(21).empty());

  // The console log goes to the logs folder from now on.
  char path[1024];
  // The log path comes back in native form, so it is compared with the fixture's own folder name
  // and not with the console form held in the table.
  ASSERT_TRUE(vxcLogPath(path, sizeof path));
  EXPECT_EQ(std::string(path), install.folder(fileio::logs) + "vxc.log");

  // A second call reads nothing: the changed value is not seen.
  setInstallText(u"Programs", u"/elsewhere");
  EXPECT_TRUE(fileio::init());
  EXPECT_EQ(fileio::folder(fileio::programs).str(), programs);
}

// Walks the forms the programs value may take. A missing final separator is added, while "\" and
// "/" both count as one: "D:\P" gives "D:\P\", but "D:\P/" stays as it is. An empty value still
// counts as present, so it becomes "\" and the unnamed value is not consulted.
TEST_F(fileioTest, programsFolderFormsAndFallbacks) {
  struct {
    const char16_t* programs;   // null: value missing
    const char16_t* byDefault;  // the key's unnamed value, null: missing
    bool ok;
    const char16_t* folder0;
    const char16_t* folder3;
  } cases[] = {
      {u"D:\\P", nullptr, true, u"D:\\P\\", u"D:\\P\\bin\\skin\\"},
      {u"D:\\P\\", nullptr, true, u"D:\\P\\", u"D:\\P\\bin\\skin\\"},
      {u"D:\\P/", nullptr, true, u"D:\\P/", u"D:\\P/bin\\skin\\"},
      {u"", nullptr, true, u"\\", u"\\bin\\skin\\"},
      {nullptr, u"/opt/varnex", true, u"/opt/varnex\\", u"/opt/varnex\\bin\\skin\\"},
      {nullptr, nullptr, false, u"", u""},
  };
  for (auto& c : cases) {
    // Without this reset a case would see the table built by the case before it.
    fileio::resetForTests();
    // Both values are set or dropped in every round, because the registry keeps what the previous
    // case wrote.
    if (c.programs) setInstallText(u"Programs", c.programs);
    else dropInstallValue(u"Programs");
    if (c.byDefault) setInstallText(u"", c.byDefault);
    else dropInstallValue(u"");
    // With both values missing init() fails and the two folders read as empty strings.
    EXPECT_EQ(fileio::init(), c.ok);
    EXPECT_EQ(fileio::folder(fileio::programs).str(), c.folder0);
    EXPECT_EQ(fileio::folder(fileio::skin).str(), c.folder3);
  }
}

// The programs side is filled although init() fails, so a non-empty folder does not prove that the
// table is complete; initialised() has to be asked. The failure is silent, and the key is closed
// on this path too.
TEST_F(fileioTest, missingDataLeavesTheDataSideEmpty) {
  dropInstallValue(u"Data");
  ReportRecorder rec;
  EXPECT_FALSE(fileio::init());
  EXPECT_FALSE(fileio::initialised());
  EXPECT_FALSE(fileio::folder(fileio::bin).empty());
  EXPECT_TRUE(fileio::folder(fileio::data).empty());
  EXPECT_TRUE(fileio::folder(fileio::logs).empty());
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_EQ(reg::openKeyCount(), 0u);
}

TEST_F(fileioTest, aFailedCloseOfTheKeyFailsTheTable) {
  ReportRecorder rec;
  // Must be armed directly before init(), because it hits the next key that is closed, whichever
  // code closes it.
  reg::failNextClose();
  EXPECT_FALSE(fileio::init());
  EXPECT_EQ(rec.places(), std::vector<std::string>{"fileio:72"});
}

TEST_F(fileioTest, registryNumbers) {
  ReportRecorder rec;
  // Starts as true so that the check after the read can tell "left alone" from "set to false".
  bool found = true;
  // No console key yet: the default, and one report per read.
  EXPECT_EQ(getRegistryDword(reg::hkcu, "Software\\Varnex\\RARodove", "posX", 77, &found), 77u);
  EXPECT_TRUE(found);  // not touched when the key is missing
  EXPECT_EQ(getConsoleDword("sortColumn"), 1u);
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"fileio:105", "fileio:105"}));

  rec.clear();
  // Writing creates the missing console key, which is why the reads after it no longer report.
  setConsoleDword("sortColumn", 4);
  EXPECT_EQ(getConsoleDword("sortColumn"), 4u);
  // With the key present, a missing value is an ordinary answer: the default comes back, found
  // becomes false and nothing is reported.
  EXPECT_EQ(getRegistryDword(reg::hkcu, "Software\\Varnex\\RARodove", "missing", 9, &found), 9u);
  EXPECT_FALSE(found);
  EXPECT_EQ(getInstallDword("httpboot", 0, &found), 0u);
  EXPECT_FALSE(found);
  setInstallDword("httpboot", 1);
  EXPECT_EQ(getInstallDword("httpboot", 0, &found), 1u);
  EXPECT_TRUE(found);
  // A value larger than 4 bytes is no number.
  EXPECT_EQ(getInstallDword("Programs", 5, &found), 5u);
  EXPECT_FALSE(found);
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_EQ(reg::openKeyCount(), 0u);

  // A hive that cannot be written: the write is reported.
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(install.registryFolder() + "user.reg"));
  // The setter returns nothing to the test, so the report is the only sign that the value was not
  // saved.
  setConsoleDword("posY", 3);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"fileio:127"});
}

TEST_F(fileioTest, aMailslotNameIsHeldByOneOwner) {
  ReportRecorder rec;
  // Both start at 0, so the later comparison proves that the failed call itself stored the invalid
  // handle.
  mailslot::Handle first = 0, second = 0;
  ASSERT_TRUE(createMailslot(&first, "\\\\.\\mailslot\\VXCInstance"));
  EXPECT_FALSE(createMailslot(&second, "\\\\.\\mailslot\\VXCInstance"));
  EXPECT_EQ(second, mailslot::invalid);
  auto reports = rec.reports();
  // Asserted before indexing, since an empty list would be read out of bounds.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].line, 274);
  EXPECT_EQ(reports[0].text, "Failed to create mailslot \"\\\\.\\mailslot\\VXCInstance\". Error 183");
  mailslot::close(first);
}

TEST_F(fileioTest, tempDirIsFreshPrivateAndNeverAPlantedLink) {
  std::string tmp = install.root() + "tmp";
  install.makeFolder(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);

  std::u16string dir = makeTempDir("varnex_iso_generator");
  // The folder is kept below a parent named after the effective user, so two users sharing one
  // TMPDIR do not meet in the same place.
  std::string base = tmp + "/varnex-" + std::to_string(::geteuid()) + "/";
  EXPECT_EQ(dir, vxtest::TempInstall::console(base + "varnex_iso_generator/"));
  struct stat st {};
  ASSERT_EQ(::lstat(base.c_str(), &st), 0);
  // Mode 0700 keeps other users from listing or entering the parent.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Leaves something from an earlier run behind: the second call must return the same path, but
  // emptied.
  install.writeFile(base + "varnex_iso_generator/old/file", "x");
  EXPECT_EQ(makeTempDir("varnex_iso_generator"), dir);
  EXPECT_FALSE(install.exists(base + "varnex_iso_generator/old"));
  EXPECT_TRUE(install.exists(base + "varnex_iso_generator"));

  // A link planted where the private folder goes is refused, and what it points at is left alone.
  ReportRecorder rec;
  std::string victim = install.root() + "victim/";
  // The victim holds a folder of the requested name, so following the link would empty it and
  // delete "keep".
  install.writeFile(victim + "varnex_tmp/keep", "x");
  std::string other = install.root() + "tmp2";
  install.makeFolder(other);
  ASSERT_EQ(::symlink(victim.c_str(), (other + "/varnex-" + std::to_string(::geteuid())).c_str()), 0);
  ::setenv("TMPDIR", other.c_str(), 1);
  EXPECT_EQ(makeTempDir("varnex_tmp"), u"");
  EXPECT_TRUE(install.exists(victim + "varnex_tmp/keep"));
  EXPECT_EQ(rec.places(), std::vector<std::string>{"utilities:771"});
  ::unsetenv("TMPDIR");
}

TEST(fileioPaths, unsafePathsAndSlashes) {
  // Separators are accepted inside a path but not at its start, and single dots but not two in a
  // row. Blanks, colons and bytes outside ASCII are refused as well.
  struct {
    const char* text;
    bool unsafe;
  } cases[] = {{"a/b_c.txt", false}, {"", false},   {"\\a", true},       {"/a", true},         {"a..b", true},
               {"a b", true},        {"a:b", true}, {"x\xC3\xA9", true}, {"(a)-[b]~.c", false}};
  for (auto& c : cases) EXPECT_EQ(isUnsafePath(c.text), c.unsafe) << c.text;
  EXPECT_FALSE(isUnsafePath(nullptr));
  char text[] = "a/b/c";
  // Converts in place, so it needs a writable array and not a literal.
  slashesToBackslashes(text);
  EXPECT_STREQ(text, "a\\b\\c");
}

TEST_F(fileioTest, dataOrTftpPath) {
  ASSERT_TRUE(fileio::init());
  char16_t path[260];
  fileio::dataOrTftpPath(path, "Templates\\x.vxc");
  EXPECT_EQ(std::u16string(path), fileio::folder(fileio::data) + u"Templates\\x.vxc");
  fileio::dataOrTftpPath(path, "6.2.79\\kernel");
  EXPECT_EQ(std::u16string(path), fileio::folder(fileio::tftpdroot) + u"6.2.79\\kernel");
  // The folder and 400 letters exceed the 260 units of the buffer: the path is cut to 259 and its
  // terminator.
  fileio::dataOrTftpPath(path, std::string(400, 'a').c_str());
  EXPECT_EQ(std::u16string(path).size(), 259u);
}

}  // namespace

TEST_F(fileioTest, filesOfAFolderAreFoundWithoutCaseWithOrWithoutAListing) {
  const std::string dir = install.root() + "t/";
  install.writeFile(dir + "IP", "10.0.0.1");
  install.writeFile(dir + "host", "a");
  // Two names that differ in case only, so a lookup ignoring case has two candidates.
  install.writeFile(dir + "HOST", "b");
  const std::u16string folder = vxtest::TempInstall::console(dir);
  const std::u16string bare = folder.substr(0, folder.size() - 1);  // without its final separator
  // The same lookups run twice, without and with a listing scope, and must agree.
  for (int listed = 0; listed < 2; ++listed) {
    SCOPED_TRACE(listed ? "one listing" : "name by name");
    std::unique_ptr<folderListingScope> scope;
    // The scope is opened on the bare name, yet the lookup with a final separator has to give the
    // same answer.
    if (listed) scope = std::make_unique<folderListingScope>(bare);
    EXPECT_EQ(pathInFolder(bare, u"ip"), folder + u"IP");
    EXPECT_EQ(pathInFolder(folder, u"ip"), folder + u"IP");
    EXPECT_EQ(pathInFolder(bare, u"host"), folder + u"host");  // the exact name first
    EXPECT_EQ(pathInFolder(bare, u"comment"), folder + u"comment");
    // "i" is merely the beginning of "IP"; a prefix must not match, so the name comes back as
    // given.
    EXPECT_EQ(pathInFolder(bare, u"i"), folder + u"i");
  }
  // A folder that does not exist yet: names as given.
  folderListingScope none(folder + u"missing");
  EXPECT_EQ(pathInFolder(folder + u"missing", u"ip"), folder + u"missing\\ip");
}
