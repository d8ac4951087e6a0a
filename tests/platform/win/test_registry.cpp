/*
 * Checks a Windows-style registry that is kept as two text files, system.reg for the machine root
 * and user.reg for the user root. The fixture tests go through the handle calls (createKey or
 * openKey, then setValue, queryValue and the rest, then closeKey) on a temporary installation.
 * They then read the hive file itself, so both the returned values and the bytes on disk are held
 * to account. The registryParse tests need no installation: they hand text to parseHive and
 * compare the parsed keys, the reported fault or the text that printHive gives back. Several tests
 * script a failing rename, open or close to pin down what is left behind afterwards.
 */
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/modeWatch.h"
#include "tests/support/tempInstall.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds nothing to its base, which supplies `install`; it exists so that these tests run under a
// suite name of their own.
class registryTest : public vxtest::TempInstallTest {};

// The key is asked for as "SOFTWARE\varnex" and the value as "programs", while the installation
// spells them "Software\Varnex" and "Programs", so both look-ups have to ignore case.
TEST_F(registryTest, installationValuesReadBackCaseFree) {
  reg::Key k;
  ASSERT_EQ(reg::openKey(reg::hklm, std::string_view("SOFTWARE\\varnex"), reg::query, &k), reg::ok);
  // A good handle must differ from both zero and all ones, the two usual marks of "no handle" in
  // Windows code.
  EXPECT_NE(k, 0u);
  EXPECT_NE(k, ~reg::Key(0));
  char16_t buf[260] = {};
  // The size goes in as the buffer's capacity in bytes, here 520, and comes out as the number of
  // bytes the value takes.
  std::uint32_t size = sizeof buf, type = 0;
  ASSERT_EQ(reg::queryValue(k, std::string_view("programs"), &type, buf, &size), reg::ok);
  EXPECT_EQ(type, reg::sz);
  EXPECT_EQ(std::u16string(buf), vxfs::fromUtf8(install.programs()));
  // Sizes are in bytes and include the closing NUL: a path of 12 UTF-16 units gives (12 + 1) * 2 =
  // 26.
  EXPECT_EQ(size, (vxfs::fromUtf8(install.programs()).size() + 1) * 2);
  EXPECT_EQ(reg::closeKey(k), reg::ok);
  EXPECT_EQ(reg::openKeyCount(), 0u);
}

TEST_F(registryTest, typedValuesKeepTheirRawBytesAcrossTheFile) {
  reg::Key k;
  ASSERT_EQ(reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), &k), reg::ok);
  const std::uint32_t dw = 0x12345678;
  // Holds a zero byte, bytes above 0x7F and the codes of the quote and the backslash, which would
  // come back changed if binary data were stored as text.
  const std::uint8_t bin[] = {0, 1, 0xFE, 0xFF, 0x22, 0x5C};
  // The literal adds its own NUL, so the array is a, 0, b, 0, 0: five units, 10 bytes.
  const char16_t multi[] = u"a\0b\0";          // REG_MULTI_SZ: two texts and the closing NUL
  const char16_t odd[] = u"x\"y\\z";           // quotes and backslashes need escaping in the text form
  const std::uint8_t badSz[] = {'a', 0, 'b'};  // odd length: must survive as raw bytes
  ASSERT_EQ(reg::setValue(k, std::string_view("posX"), reg::dword, &dw, 4), reg::ok);
  ASSERT_EQ(reg::setValue(k, std::string_view("blob"), reg::binary, bin, sizeof bin), reg::ok);
  ASSERT_EQ(reg::setValue(k, std::string_view("list"), reg::multiSz, multi, sizeof multi), reg::ok);
  ASSERT_EQ(reg::setValue(k, std::string_view("text"), reg::sz, odd, sizeof odd), reg::ok);
  ASSERT_EQ(reg::setValue(k, std::string_view("raw"), reg::sz, badSz, sizeof badSz), reg::ok);
  // A null pointer with length 0 is a valid value: it must be stored and found again, not taken
  // for a missing one.
  ASSERT_EQ(reg::setValue(k, std::string_view("empty"), reg::binary, nullptr, 0), reg::ok);
  reg::closeKey(k);

  // From here the test looks at the file on disk and not at what the registry code may hold in
  // memory.
  std::string file = install.readFile(install.registryFolder() + "user.reg");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the file
  // begins with the header line.
  EXPECT_EQ(file.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Varnex\\RARodove]"), std::string::npos);
  EXPECT_NE(file.find("\"posX\"=dword:12345678"), std::string::npos);
  // On disk the line reads "text"="x\"y\\z": quote and backslash each get a backslash before them.
  EXPECT_NE(file.find("\"text\"=\"x\\\"y\\\\z\""), std::string::npos);

  // What each query must return. The first row asks for "POSX" although "posX" was written, so
  // value names are matched without regard to case here too.
  struct {
    const char* name;
    std::uint32_t type;
    const void* bytes;
    std::uint32_t size;
  } cases[] = {
      {"POSX", reg::dword, &dw, 4},
      {"blob", reg::binary, bin, sizeof bin},
      {"list", reg::multiSz, multi, sizeof multi},
      {"text", reg::sz, odd, sizeof odd},
      {"raw", reg::sz, badSz, sizeof badSz},
      {"empty", reg::binary, nullptr, 0},
  };
  ASSERT_EQ(reg::openKey(reg::hkcu, std::string_view("software\\VARNEX\\rarodove"), reg::query, &k), reg::ok);
  for (auto& c : cases) {
    std::uint8_t buf[64];
    std::uint32_t size = sizeof buf, type = 0;
    ASSERT_EQ(reg::queryValue(k, std::string_view(c.name), &type, buf, &size), reg::ok) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // Stops the test on a wrong size, because the comparison below reads c.size bytes from both
    // sides.
    ASSERT_EQ(size, c.size) << c.name;
    // The "empty" row has a null pointer, which memcmp must not be given even with length 0.
    if (c.size) {
      EXPECT_EQ(std::memcmp(buf, c.bytes, c.size), 0) << c.name;
    }
  }
  reg::closeKey(k);

  // The user's settings file is private.
  struct stat st {};
  ASSERT_EQ(::stat((install.registryFolder() + "user.reg").c_str(), &st), 0);
  // The mask 077 keeps the permission bits of group and others; the result is 0 when neither has
  // any.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// Every copy of either hive, and every temporary file it is written to, is private from its creation on, the
// first one included: the machine hive holds the installation's secrets (the key files' pass phrase, salt and
// digest byte), the user's hive the user's settings. A hive that was open to others is private after a write.
TEST_F(registryTest, neitherHiveIsEverOpenToOthers) {
  // Each root with the file that stores it; both go through the same steps.
  const struct {
    reg::Key root;
    const char* file;
  } hives[] = {{reg::hklm, "system.reg"}, {reg::hkcu, "user.reg"}};
  for (const auto& h : hives) {
    SCOPED_TRACE(h.file);
    const std::string hive = install.registryFolder() + h.file;
    ::unlink(hive.c_str());
    // The old hive is unlinked first and the watch is set up before createKey, so that the
    // creation of the new file falls within the watched time.
    vxtest::ModeWatch watch(install.registryFolder());
    ASSERT_TRUE(watch.ok());
    reg::Key k;
    ASSERT_EQ(reg::createKey(h.root, std::string_view("Software\\Varnex\\Private"), &k), reg::ok);
    // Two rounds, so that the mode is checked again when a write replaces a hive that is already
    // there.
    for (std::uint32_t n : {1u, 2u}) {
      ASSERT_EQ(reg::setValue(k, std::string_view("n"), reg::dword, &n, 4), reg::ok);
      // The final mode alone would not show a file that was created open and narrowed a moment
      // later; the watch names such files, so the set has to be empty.
      EXPECT_EQ(watch.changedAfterCreation(), std::set<std::string>()) << "write " << n << ": made open, then narrowed";
      struct stat st {};
      ASSERT_EQ(::stat(hive.c_str(), &st), 0);
      // st_mode also carries the file type, so it is masked down to the permission bits before it
      // is compared.
      EXPECT_EQ(st.st_mode & 0777, 0600u) << "write " << n;
    }
    // Opens the hive to group and others by hand. The next write must bring 0600 back and not
    // carry 0644 over to the new text.
    ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
    const std::uint32_t three = 3;
    ASSERT_EQ(reg::setValue(k, std::string_view("n"), reg::dword, &three, 4), reg::ok);
    EXPECT_EQ(watch.changedAfterCreation(), std::set<std::string>());
    struct stat st {};
    ASSERT_EQ(::stat(hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "after a copy open to others";
    reg::closeKey(k);
  }

  // A hive folder that is missing is made for its owner alone.
  const std::string fresh = install.root() + "fresh/hives";
  ::setenv("VARNEX_REGISTRY", fresh.c_str(), 1);
  reg::Key k;
  // The variable now names a path of two missing levels, "fresh" and "fresh/hives", and createKey
  // has to make both before it can store the key.
  ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
  reg::closeKey(k);
  ::setenv("VARNEX_REGISTRY", (install.registryFolder()).c_str(), 1);
  // The outer folder is checked as well: restricting only the innermost one would leave "fresh"
  // with whatever the umask allows.
  for (const std::string& folder : {install.root() + "fresh", fresh}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(registryTest, failuresGiveTheWindowsErrorNumbers) {
  reg::Key k;
  EXPECT_EQ(reg::openKey(reg::hkcu, std::string_view("Software\\Nothing"), reg::query, &k), reg::errFileNotFound);
  // k had no value before the call, so invalidKey can only come from openKey, which sets its
  // output on failure too.
  EXPECT_EQ(k, reg::invalidKey);

  // Opened for query only; the refused setValue further down depends on that.
  ASSERT_EQ(reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k), reg::ok);
  // v starts at 7 as a marker, so that a partial copy into it would show.
  std::uint32_t v = 7, size = 4;
  EXPECT_EQ(reg::queryValue(k, std::string_view("missing"), nullptr, &v, &size), reg::errFileNotFound);
  size = 4;  // "Programs" is longer than 4 bytes
  EXPECT_EQ(reg::queryValue(k, std::string_view("Programs"), nullptr, &v, &size), reg::errMoreData);
  // On errMoreData the size is raised to what the value needs, so a caller can allocate that much
  // and ask again.
  EXPECT_GT(size, 4u);
  EXPECT_EQ(v, 7u);  // nothing copied
  // The handle carries the access it was opened with: a query handle cannot write, although the
  // key exists.
  EXPECT_EQ(reg::setValue(k, std::string_view("x"), reg::dword, &v, 4), reg::errAccessDenied);
  // Scripts one failing close. The error reaches the caller, yet the handle is given up, so a
  // failed close must not be tried again.
  reg::failNextClose();
  EXPECT_NE(reg::closeKey(k), reg::ok);
  EXPECT_EQ(reg::openKeyCount(), 0u);  // released all the same
  // The handle is no longer known after the first close, even though that close reported a
  // failure.
  EXPECT_EQ(reg::closeKey(k), reg::errInvalidHandle);
}

TEST_F(registryTest, writesReplaceTheHiveWholeAndSeeOtherWriters) {
  // Two handles on one key: `a` writes and `b`, opened for query, reads. Neither is reopened in
  // the test, so whatever b sees has to come from the current hive and not from a copy made when
  // it was opened.
  reg::Key a, b;
  ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &a), reg::ok);
  ASSERT_EQ(reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &b), reg::ok);
  std::uint32_t one = 1;
  ASSERT_EQ(reg::setValue(a, std::string_view("httpboot"), reg::dword, &one, 4), reg::ok);
  std::uint32_t v = 0, size = 4;
  // Handle b finds the value that was written through a after b had been opened.
  EXPECT_EQ(reg::queryValue(b, std::string_view("HTTPBOOT"), nullptr, &v, &size), reg::ok);
  EXPECT_EQ(v, 1u);

  // Another program edits the hive file: the next read sees it.
  std::string path = install.registryFolder() + "system.reg";
  std::string text = install.readFile(path);
  // Appends a second section for a key the file already has; its value has to join that key.
  // hex(7) is the text form of REG_MULTI_SZ, and the six bytes are the character "1", its NUL and
  // the list's closing NUL, two bytes each.
  text += "[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n\"BindIP\"=hex(7):31,00,00,00,00,00\r\n";
  install.writeFile(path, text);
  std::uint8_t buf[16];
  size = sizeof buf;
  std::uint32_t type = 0;
  // Handle b was opened before the outside edit, so the changed file must be noticed by the query
  // itself.
  EXPECT_EQ(reg::queryValue(b, std::string_view("BindIP"), &type, buf, &size), reg::ok);
  EXPECT_EQ(type, reg::multiSz);
  EXPECT_EQ(size, 6u);

  // A failed write leaves the file as it was.
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(path));
  std::uint32_t two = 2;
  // The rename is the step that puts the new text in the hive's place. When it fails, setValue
  // reports errWriteFault and the old file, with httpboot still 1, stays in force.
  EXPECT_EQ(reg::setValue(a, std::string_view("httpboot"), reg::dword, &two, 4), reg::errWriteFault);
  size = 4;
  EXPECT_EQ(reg::queryValue(b, std::string_view("httpboot"), nullptr, &v, &size), reg::ok);
  EXPECT_EQ(v, 1u);
  reg::closeKey(a);
  reg::closeKey(b);
}

TEST_F(registryTest, subKeysValuesAndDeletion) {
  reg::Key k;
  // Only the deepest path is created; the parents it needs are made along with it, as the listing
  // below shows.
  ASSERT_EQ(reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove\\Dialog"), &k), reg::ok);
  reg::closeKey(k);
  ASSERT_EQ(reg::openKey(reg::hkcu, std::string_view("Software\\Varnex"), reg::query, &k), reg::ok);
  std::vector<std::u16string> names;
  ASSERT_EQ(reg::subKeyNames(k, names), reg::ok);
  // Only direct children are listed: RARodove appears, its own child Dialog does not.
  EXPECT_EQ(names, std::vector<std::u16string>{u"RARodove"});
  reg::closeKey(k);
  ASSERT_EQ(reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::write, &k), reg::ok);
  ASSERT_EQ(reg::valueNames(k, names), reg::ok);
  // Names come in the order and spelling of the hive. The vector still held "RARodove" from the
  // call before, so valueNames has to replace the content and not append to it.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Programs", u"Data"}));
  EXPECT_EQ(reg::deleteValue(k, std::u16string_view(u"PROGRAMS")), reg::ok);
  // The value went with the deletion under another spelling just above, so there is nothing left
  // to delete, and that is an error and not a silent success.
  EXPECT_EQ(reg::deleteValue(k, std::u16string_view(u"Programs")), reg::errFileNotFound);
  reg::closeKey(k);
  // The key still has the sub-key Dialog; deleteKey takes the whole branch, so the open of Dialog
  // below fails.
  EXPECT_EQ(reg::deleteKey(reg::hkcu, std::u16string_view(u"software\\varnex\\rarodove")), reg::ok);
  EXPECT_EQ(reg::openKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove\\Dialog"), reg::query, &k),
            reg::errFileNotFound);
}

TEST(registryParse, hiveTextForms) {
  // One text with the forms a hive may hold: a comment, the default value "@", a hex list
  // continued over two lines, deletion entries for a value and for a key, and a key of the other
  // root.
  const char* text = "Windows Registry Editor Version 5.00\r\n\r\n"
                     "; a comment\r\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n"
                     "@=\"/opt/varnex/\"\r\n"
                     "\"big\"=hex:00,01,02,\\\r\n  03,04\r\n"
                     "\"gone\"=-\r\n"
                     "[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                     "\"skipped\"=dword:00000001\r\n";
  reg::Hive h;
  ASSERT_TRUE(reg::parseHive(text, u"HKEY_LOCAL_MACHINE", h));
  ASSERT_EQ(h.keys.size(), 2u);  // "Software" and "Software\Varnex"
  const reg::HiveKey& k = h.keys[1];
  EXPECT_EQ(k.path, u"Software\\Varnex");
  // The two are "@" and "big". The entry "gone"=- deletes and so does not count as a value.
  ASSERT_EQ(k.values.size(), 2u);
  // The default value, written "@" in the text, is stored under an empty name.
  EXPECT_TRUE(k.values[0].name.empty());
  // The backslash at the line's end joins the next line: 00,01,02 and 03,04 become one list of
  // five bytes.
  EXPECT_EQ(k.values[1].bytes, (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));

  // Prints the parsed hive and parses the result, to show that the writer's output is something
  // the reader takes back without loss.
  reg::Hive again;
  ASSERT_TRUE(reg::parseHive(reg::printHive(h, u"HKEY_LOCAL_MACHINE"), u"HKEY_LOCAL_MACHINE", again));
  ASSERT_EQ(again.keys.size(), 2u);
  EXPECT_EQ(again.keys[1].values[1].bytes, k.values[1].bytes);

  // In turn: no header line, a value before any key, a dword with digits that are not hexadecimal,
  // and a hex byte of one digit. The loop parses into h again, so the reference k, which points
  // into h, must not be used from here on.
  for (const char* bad : {"not a hive\r\n", "Windows Registry Editor Version 5.00\r\n\"orphan\"=dword:1\r\n",
                          "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=dword:zz\r\n",
                          "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:0\r\n"}) {
    EXPECT_FALSE(reg::parseHive(bad, u"HKEY_LOCAL_MACHINE", h)) << bad;
  }
}

// A hive that cannot be parsed tells its line: its number in the file (a continued hex list counts from its
// first line) and its text; the last read of each root keeps the file and that line for the start-up message.
TEST(registryParse, aRefusedTextTellsItsLine) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n";
  const struct {
    const char* name;
    std::string text;
    std::size_t line;
    const char* lineText;
  } cases[] = {
      {"no header", "; nothing else\r\nnot a hive\r\n", 2, "not a hive"},
      {"header missing at the end", "; only a comment\r\n", 0, ""},
      {"bad value among good ones", head + "\"a\"=dword:00000001\r\n\"b\"=dword:zz\r\n\"c\"=\"x\"\r\n", 5,
       "\"b\"=dword:zz"},
      {"continued hex list", head + "\"a\"=hex:00,01,\\\r\n  0g\r\n\"c\"=\"x\"\r\n", 4, "\"a\"=hex:00,01,  0g"},
      {"value without a key", "Windows Registry Editor Version 5.00\n\"orphan\"=dword:1\n", 2, "\"orphan\"=dword:1"},
      {"unclosed key", head + "[HKEY_LOCAL_MACHINE\\A\r\n", 4, "[HKEY_LOCAL_MACHINE\\A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reg::Hive h;
    reg::ParseFault fault;
    // The fault pointer is optional; the tests that only need the yes or no leave it out.
    EXPECT_FALSE(reg::parseHive(c.text, u"HKEY_LOCAL_MACHINE", h, &fault));
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.text, c.lineText);
  }
}

TEST_F(registryTest, theLastFailedReadKeepsTheFileAndTheLine) {
  const std::string path = install.registryFolder() + "system.reg";
  const std::string good = install.readFile(path);
  // The bad line is followed by a good one, so that the fault must name the line that failed and
  // not simply the last one.
  install.writeFile(path, good + "\"broken\"=dword:nope\r\n\"fine\"=dword:00000001\r\n");
  reg::Key k;
  // The open itself reads the hive, so a text fault shows here already and not first at a query.
  EXPECT_EQ(reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k), reg::errInvalidData);
  reg::HiveFault fault = reg::lastReadFault(reg::hklm);
  EXPECT_TRUE(fault.failed);
  EXPECT_EQ(fault.path, path);
  // An errno of 0 says that the file could be read and the fault lies in its text; the parse part
  // then tells where.
  EXPECT_EQ(fault.error, 0);
  EXPECT_EQ(fault.parse.text, "\"broken\"=dword:nope");
  // Computes the number of the first appended line: newlines in the good text plus one. With 6
  // newlines before it, the broken line is number 7. This relies on the good text ending in a
  // newline.
  std::size_t lines = 1;
  for (char ch : good) lines += ch == '\n';
  EXPECT_EQ(fault.parse.line, lines);
  // Faults are kept per root, so the broken machine hive leaves the user's untouched.
  EXPECT_FALSE(reg::lastReadFault(reg::hkcu).failed);

  // A file that cannot be read at all gives its errno; a read that works clears the fault.
  vxfs::failNext(vxfs::Op::open, vxfs::consolePath(path), EACCES);
  // The caller gets the same errInvalidData as for a text fault; only lastReadFault tells the two
  // apart, by its errno.
  EXPECT_EQ(reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k), reg::errInvalidData);
  EXPECT_EQ(reg::lastReadFault(reg::hklm).error, EACCES);
  install.writeFile(path, good);
  ASSERT_EQ(reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k), reg::ok);
  reg::closeKey(k);
  EXPECT_FALSE(reg::lastReadFault(reg::hklm).failed);
}

// Temporaries of the hive's interrupted writes go; a file that only looks alike, or another hive's, stays, and
// nothing goes while another process holds the hive's lock (it may be in the middle of its write).
TEST_F(registryTest, staleTemporariesGoOnlyUnderTheHivesLock) {
  const std::string folder = install.registryFolder();
  // The pattern is a dot, the hive's file name, 16 lower-case hexadecimal digits and ".tmp". The
  // other list misses it by one point each: another hive, upper-case digits, a name that is no
  // hive, and no temporary at all.
  const char* const ours[] = {".system.reg.0123456789abcdef.tmp", ".system.reg.fedcba9876543210.tmp"};
  const char* const others[] = {".user.reg.0123456789abcdef.tmp", ".system.reg.0123456789ABCDEF.tmp",
                                ".notes.0123456789abcdef.tmp", "system.reg.bak"};
  for (const char* name : ours) install.writeFile(folder + name, "half");
  for (const char* name : others) install.writeFile(folder + name, "keep");

  // Plays the other process. An flock belongs to the open file description, so a lock held through
  // this descriptor also blocks a second open of the lock file within the same process.
  const int held = ::open((folder + "system.reg.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // While the lock is held the call gives up at once and returns 0. If it waited for the lock,
  // this test would hang, since the lock is released only further down.
  EXPECT_EQ(reg::removeStaleTemporaries(reg::hklm), 0);
  for (const char* name : ours) EXPECT_TRUE(install.exists(folder + name)) << name;
  ::close(held);

  // Closing the descriptor released the lock. The return value counts the files removed, here both
  // entries of `ours`.
  EXPECT_EQ(reg::removeStaleTemporaries(reg::hklm), 2);
  for (const char* name : ours) EXPECT_FALSE(install.exists(folder + name)) << name;
  for (const char* name : others) EXPECT_TRUE(install.exists(folder + name)) << name;
}

// An administrator's comments in a hive survive the console's writes in place: each stays with the key header
// or value line it stands before, and goes only with a value or key that is deleted.
TEST_F(registryTest, aWriteKeepsTheAdministratorsCommentsInPlace) {
  const std::string hive = install.registryFolder() + "user.reg";
  // Already in the layout the writer produces, parent keys included, so that any difference after
  // a write comes from the write alone. The blank line between two comments and the indent before
  // one of them are there to be kept too.
  const std::string edited = "; kept by the administrator, see the wiki\r\n"
                             "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                             "; the console user's settings\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Varnex]\r\n\r\n"
                             "; the window\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Varnex\\RARodove]\r\n"
                             "; sorted by IP since the audit\r\n"
                             "\"sortColumn\"=dword:00000002\r\n"
                             "; all but hidden\r\n\r\n"
                             "   ; see ticket 12\r\n"
                             "\"filterColumn\"=dword:00000001\r\n\r\n"
                             "; the old dialog's place\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Varnex\\RARodove\\Dialog]\r\n"
                             "\"posX\"=dword:00000010\r\n\r\n"
                             "; end of the settings\r\n";
  // Opens the key for writing, runs the operation if that worked, and returns the first error. k
  // starts as invalidKey and the result of closeKey is ignored, so a failed open keeps its own
  // error code.
  auto inKey = [](const char* key, const std::function<int(reg::Key)>& op) {
    reg::Key k = reg::invalidKey;
    int e = reg::openKey(reg::hkcu, std::string_view(key), reg::write, &k);
    if (e == reg::ok) e = op(k);
    reg::closeKey(k);
    return e;
  };
  // The inner lambda refers to name and value by reference, which works because inKey runs it
  // before setDword returns.
  auto setDword = [&](const char* key, const char* name, std::uint32_t value) {
    return inKey(key, [&](reg::Key k) { return reg::setValue(k, std::string_view(name), reg::dword, &value, 4); });
  };
  const char* rodove = "Software\\Varnex\\RARodove";
  // Each case makes one change and gives the single replacement it may cause in the text. A
  // deleted value or key takes the comments directly before it along: removing filterColumn also
  // removes both comment lines above it.
  const struct {
    const char* name;
    std::function<int()> write;
    std::string from, to;  // the text of the file after the write: the edited one with `from` made `to`
  } cases[] = {
      {"a value written with the value it has", [&] { return setDword(rodove, "sortColumn", 2); }, "", ""},
      {"a value with comments changed", [&] { return setDword(rodove, "sortColumn", 3); },
       "\"sortColumn\"=dword:00000002", "\"sortColumn\"=dword:00000003"},
      {"a value added after the key's last one", [&] { return setDword(rodove, "posY", 4); },
       "\"filterColumn\"=dword:00000001\r\n", "\"filterColumn\"=dword:00000001\r\n\"posY\"=dword:00000004\r\n"},
      {"a value deleted",
       [&] { return inKey(rodove, [](reg::Key k) { return reg::deleteValue(k, u"filterColumn"); }); },
       "; all but hidden\r\n\r\n   ; see ticket 12\r\n\"filterColumn\"=dword:00000001\r\n", ""},
      {"the last key deleted", [] { return reg::deleteKey(reg::hkcu, u"Software\\Varnex\\RARodove\\Dialog"); },
       "; the old dialog's place\r\n[HKEY_CURRENT_USER\\Software\\Varnex\\RARodove\\Dialog]\r\n"
       "\"posX\"=dword:00000010\r\n\r\n",
       ""},
      {"a key deleted with its values and sub-keys",
       [] { return reg::deleteKey(reg::hkcu, u"Software\\Varnex\\RARodove"); },
       edited.substr(edited.find("; the window"), edited.find("; end of") - edited.find("; the window")), ""},
      {"a key added",
       [] {
         // The new key is printed after the last key of the hive and before the closing comment,
         // which belongs to the end of the file and not to a key.
         reg::Key k = reg::invalidKey;
         const int e = reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\Other"), &k);
         reg::closeKey(k);
         return e;
       },
       "; end of the settings", "[HKEY_CURRENT_USER\\Software\\Varnex\\Other]\r\n\r\n; end of the settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the starting text back, so that the cases do not build on each other and can be
    // reordered.
    install.writeFile(hive, edited);
    ASSERT_EQ(c.write(), reg::ok);
    std::string expected = edited;
    // An empty `from` stands for a write that must leave the file byte for byte as it was.
    if (!c.from.empty()) {
      const std::size_t at = expected.find(c.from);
      // Catches a `from` that no longer occurs in the text; replace would throw on the position
      // npos.
      ASSERT_NE(at, std::string::npos);
      expected.replace(at, c.from.size(), c.to);
    }
    EXPECT_EQ(install.readFile(hive), expected);
  }
}

// What the hive does not read survives the console's writes line for line: another root's keys (the user's
// settings an administrator pasted into the machine's hive), the root itself, deletion entries of keys and of
// values, with their comments and a hex list continued over lines as the file has them; a second write changes
// nothing more. A hex list continued past the file's last line ends there.
TEST_F(registryTest, aWriteKeepsTheLinesTheHiveDoesNotRead) {
  const std::string hive = install.registryFolder() + "user.reg";
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n";
  // The hive's own keys as the writer prints them. The two parents get a header each even though
  // they hold no values, so a file that lacks them gains them at the first write.
  const std::string own = "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Varnex]\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Varnex\\RARodove]\r\n"
                          "\"sortColumn\"=dword:00000002\r\n";
  // posY joins the last own key after sortColumn, so in the expected texts this line follows
  // directly on `own`, except where a kept value of that key comes between.
  const std::string written = "\"posY\"=dword:00000004\r\n";
  // Lines the hive does not read are expected back unchanged, even the indent and the trailing
  // blank of the "Data" line, but behind the hive's own keys. A value's deletion entry stays in
  // its key and moves behind the values. The list ending in "01,02,\" has nothing to continue with
  // and is closed as 01,02.
  const struct {
    const char* name;
    std::string file;       // the hive as the administrator left it
    std::string rewritten;  // the hive after the console's write of "posY"
  } cases[] = {
      {"another root's key after the hive's own",
       head + own +
           "\r\n; pasted from the machine\r\n[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n"
           "\"Programs\"=\"/opt/varnex/\"\r\n; the old one\r\n  \"Data\"=dword:1 \r\n",
       head + own + written +
           "\r\n; pasted from the machine\r\n[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n"
           "\"Programs\"=\"/opt/varnex/\"\r\n; the old one\r\n  \"Data\"=dword:1 \r\n\r\n"},
      {"another root's key before the hive's own, with a continued hex list",
       head + "[HKEY_LOCAL_MACHINE\\Software\\Keys]\r\n\"Salt\"=hex:01,02,\\\r\n  03,04\r\n" + own,
       head + own + written + "\r\n[HKEY_LOCAL_MACHINE\\Software\\Keys]\r\n\"Salt\"=hex:01,02,\\\r\n  03,04\r\n\r\n"},
      {"the root itself and a name that only begins like it",
       head + "[HKEY_CURRENT_USER]\r\n@=\"top\"\r\n" + own + "[HKEY_CURRENT_USERS\\X]\r\n\"y\"=\"z\"\r\n",
       head + own + written +
           "\r\n[HKEY_CURRENT_USER]\r\n@=\"top\"\r\n\r\n[HKEY_CURRENT_USERS\\X]\r\n\"y\"=\"z\"\r\n\r\n"},
      {"a key's deletion entry with lines under it",
       head + own + "; gone since 5.4\r\n[-HKEY_CURRENT_USER\\Software\\Varnex\\Old]\r\n\"w\"=dword:00000001\r\n",
       head + own + written +
           "\r\n; gone since 5.4\r\n[-HKEY_CURRENT_USER\\Software\\Varnex\\Old]\r\n\"w\"=dword:00000001\r\n\r\n"},
      {"a value's deletion entry in the hive's own key",
       head + "[HKEY_CURRENT_USER\\Software\\Varnex\\RARodove]\r\n; not wanted\r\n\"filterColumn\"=-\r\n"
              "\"sortColumn\"=dword:00000002\r\n",
       head + own + written + "; not wanted\r\n\"filterColumn\"=-\r\n\r\n"},
      {"a hex list whose continuation ends the file", head + own + "\"big\"=hex:01,02,\\",
       head + own + "\"big\"=hex:01,02\r\n" + written + "\r\n"},
  };
  const std::uint32_t four = 4;
  // Uses createKey because it serves for a key that exists as well as for one that does not,
  // whatever the case's file holds.
  auto writePosY = [&] {
    reg::Key k = reg::invalidKey;
    int e = reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), &k);
    if (e == reg::ok) e = reg::setValue(k, std::string_view("posY"), reg::dword, &four, 4);
    reg::closeKey(k);
    return e;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install.writeFile(hive, c.file);
    ASSERT_EQ(writePosY(), reg::ok);
    EXPECT_EQ(install.readFile(hive), c.rewritten);
    // The same write again must give the same file: no blank line added, no kept section doubled
    // or moved once more.
    ASSERT_EQ(writePosY(), reg::ok);
    EXPECT_EQ(install.readFile(hive), c.rewritten);
  }
}

// A hand-made layout settles into the writer's at the first write and stays there: blank lines other than those
// between two comments go, comments of a name given twice move to the next line that stays, a section the hive
// does not read moves with its comments after the hive's own keys, and every comment is kept.
TEST(registryParse, commentsOfAHandMadeLayoutPrintAgainAsTheyRead) {
  // Gives the value a twice, as "a" and as "A", puts another root's section between two keys of
  // this one, and leaves out the parent key Software.
  const std::string handMade = "\r\n; first\r\n\r\n; second\r\n\r\n"
                               "Windows Registry Editor Version 5.00\r\n"
                               "; of the key\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n"
                               "; once\r\n\"a\"=dword:00000001\r\n"
                               "; twice\r\n\"A\"=dword:00000002\r\n"
                               "; of another root\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Varnex]\r\n\"b\"=dword:00000003\r\n"
                               "; inside it\r\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\Varnex\\Sub]\r\n"
                               "; last\t\r\n\r\n";
  // The later "A" with 2 wins, and both "; once" and "; twice" stand before it. The blank line
  // between the first two comments stays while those around them go. The other root's section
  // moves behind Sub together with its comment, and the header of Software is added.
  const std::string settled = "; first\r\n\r\n; second\r\n"
                              "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
                              "; of the key\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Varnex]\r\n"
                              "; once\r\n; twice\r\n\"A\"=dword:00000002\r\n\r\n"
                              "; inside it\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Varnex\\Sub]\r\n\r\n"
                              "; of another root\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Varnex]\r\n\"b\"=dword:00000003\r\n\r\n"
                              "; last\t\r\n";
  reg::Hive h;
  ASSERT_TRUE(reg::parseHive(handMade, u"HKEY_LOCAL_MACHINE", h));
  EXPECT_EQ(reg::printHive(h, u"HKEY_LOCAL_MACHINE"), settled);
  // Parsing the settled text and printing it must give the same text, which shows that the layout
  // stops changing after one write.
  ASSERT_TRUE(reg::parseHive(settled, u"HKEY_LOCAL_MACHINE", h));
  EXPECT_EQ(reg::printHive(h, u"HKEY_LOCAL_MACHINE"), settled);
}

}  // namespace
