// Whole-file reading of either encoding, the settings line reader and the terminal folder test.
#include "common/dirEnum.h"
#include "common/fileio.h"
#include "common/textFileReader.h"
#include "common/vxalloc.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "tests/support/utf16Bytes.h"

#include <gtest/gtest.h>
#include <memory>

using vxtest::utf16le;

namespace {

// Each test gets its own temporary install, a text buffer of the size the reader expects, and a
// recorder that collects reports for the whole test. The tests can therefore also check that a
// failure was silent.
class textFileReaderTest : public vxtest::TempInstallTest {
 protected:
  // Names the file for the helpers that create it, while path gives the same file in the wide form
  // the code under test takes.
  std::string native(const char* name) const { return install.root() + name; }
  std::u16string path(const char* name) const { return vxtest::TempInstall::console(native(name)); }
  std::unique_ptr<char16_t[]> buffer{new char16_t[smallTextUnits]};
  ReportRecorder rec;
};

TEST_F(textFileReaderTest, everyEncodingGivesTheSameText) {
  // A file without a mark is UTF-16 when its second byte is 0, so the text starts with a Latin letter.
  const std::u16string expected = u"key Имя=value\r\n";
  const std::string utf8 = "key \xD0\x98\xD0\xBC\xD1\x8F=value\r\n";
  struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"utf8mark", "\xEF\xBB\xBF" + utf8},
      {"utf8", utf8},
      {"utf16mark", utf16le(expected, true)},
      {"utf16", utf16le(expected, false)},
  };
  for (auto& f : files) {
    install.writeFile(native(f.name), f.bytes);
    // Marks the buffer before each read, so text left by the previous file cannot pass for a
    // result.
    buffer[0] = u'#';
    ASSERT_TRUE(readSmallTextFile(path(f.name).c_str(), buffer.get())) << f.name;
    EXPECT_EQ(std::u16string(buffer.get()), expected) << f.name;
  }
  install.writeFile(native("empty"), "");
  EXPECT_TRUE(readSmallTextFile(path("empty").c_str(), buffer.get()));
  EXPECT_EQ(buffer[0], 0);
  buffer[0] = u'#';
  EXPECT_FALSE(readSmallTextFile(path("missing").c_str(), buffer.get()));
  // A failed read empties the buffer instead of leaving the "#", so a caller that ignores the
  // result sees no stale text.
  EXPECT_EQ(buffer[0], 0);
  install.writeFile(native("bad"), "a\xFF"
                                   "b");
  ASSERT_TRUE(readSmallTextFile(path("bad").c_str(), buffer.get()));
  EXPECT_EQ(std::u16string(buffer.get()), u"a?b");
  // Neither the missing file nor the undecodable byte is reported; the result and the "?" are the
  // sole signs.
  EXPECT_TRUE(rec.reports().empty());
}

TEST_F(textFileReaderTest, largeAndOddFilesAreCut) {
  install.writeFile(native("big8"), std::string(20000, 'a'));
  ASSERT_TRUE(readSmallTextFile(path("big8").c_str(), buffer.get()));
  EXPECT_EQ(std::u16string(buffer.get()).size(), 16383u);
  install.writeFile(native("big16"), utf16le(std::u16string(20000, u'Ж'), true));
  // Being too large is not a failure: the first 16383 units are delivered and the result stays
  // true.
  ASSERT_TRUE(readSmallTextFile(path("big16").c_str(), buffer.get()));
  EXPECT_EQ(std::u16string(buffer.get()), std::u16string(16383, u'Ж'));
  auto lines = rec.lines();
  // One line for each of the two large files, in the order they were read.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("File " + vxfs::toUtf8(path("big8")) + " is too large."), std::string::npos);

  // A UTF-8 sequence cut by the limit gives "?".
  install.writeFile(native("cut"), std::string(16382, 'a') + "\xD0\x98");
  ASSERT_TRUE(readSmallTextFile(path("cut").c_str(), buffer.get()));
  EXPECT_EQ(buffer[16382], u'?');

  // Five bytes: the mark, "a" as 61 00, and a lone 62 that is dropped as half a unit. The length
  // is given because of the zero inside, and the literal is split so that the hex escape does not
  // take in the "a".
  install.writeFile(native("odd"), std::string("\xFF\xFE"
                                               "a\0b",
                                               5));
  ASSERT_TRUE(readSmallTextFile(path("odd").c_str(), buffer.get()));
  EXPECT_EQ(std::u16string(buffer.get()), u"a");
  EXPECT_EQ(rec.places(), std::vector<std::string>{"misc3:663"});
}

TEST_F(textFileReaderTest, settingsLines) {
  // The mark, the comment line, the empty line and the line with just a tab give no result. The
  // other two lose their surrounding blanks, and the first also its trailing comment.
  install.writeFile(native("routers"), "\xEF\xBB\xBF# comment\r\n\r\n  192.168.0.1  # router\n\t\nlast\t ");
  textFileReader r;
  ASSERT_TRUE(r.open(path("routers").c_str()));
  std::vector<std::string> lines;
  while (r.readLine()) lines.emplace_back(r.line());
  EXPECT_EQ(lines, (std::vector<std::string>{"192.168.0.1", "last"}));
  ASSERT_TRUE(r.open(path("routers").c_str()));
  ASSERT_TRUE(r.readLine());
  std::uint32_t ip = 0;
  EXPECT_TRUE(r.parseIPv4(&ip));
  EXPECT_EQ(ip, 0x0100A8C0u);

  // A line of 4095 characters is the longest accepted. The next, one longer, makes readLine return
  // false although more text follows, so false does not always mean the end of the file.
  install.writeFile(native("limits"), std::string(4095, 'a') + "\n" + std::string(4096, 'b') + "\nnever");
  ASSERT_TRUE(r.open(path("limits").c_str()));
  ASSERT_TRUE(r.readLine());
  EXPECT_EQ(std::string(r.line()).size(), 4095u);
  EXPECT_FALSE(r.readLine());

  // The zero byte ends the line's text, so "cd" is not seen; the length of 10 keeps it in the test
  // file.
  install.writeFile(native("nul"), std::string("ab\0cd\nnext", 10));
  ASSERT_TRUE(r.open(path("nul").c_str()));
  ASSERT_TRUE(r.readLine());
  EXPECT_STREQ(r.line(), "ab");

  EXPECT_FALSE(r.open(path("missing").c_str()));
  install.writeFile(native("locked"), "x");
  vxfs::failNext(vxfs::Op::map, path("locked"), EACCES);
  EXPECT_FALSE(r.open(path("locked").c_str()));
  // Makes the next allocation fail while the file itself is readable. The reset comes straight
  // after open, so later allocations in the test work again.
  vxAllocFailAfter(0);
  EXPECT_FALSE(r.open(path("routers").c_str()));
  vxAllocFailReset();
  // After a failed open there is nothing to read, not even the line "next" left over from the last
  // file that opened.
  EXPECT_FALSE(r.readLine());
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"textConfigFile:162", "textConfigFile:183"}));
}

TEST_F(textFileReaderTest, terminalFolderWithIp) {
  // The folder table is shared state, so it is cleared and set up again for this install before
  // any folder is asked for. The reset at the end keeps this temporary folder out of later tests.
  fileio::resetForTests();
  ASSERT_TRUE(fileio::init());
  std::string terminals = install.folder(fileio::terminals);
  install.writeFile(terminals + "AA.BB.CC.DD.EE.01/ip", "192.0.2.7\r\n");
  install.makeFolder(terminals + "AA.BB.CC.DD.EE.02");                        // no ip file
  install.writeFile(terminals + "AA.BB.CC.DD.EE.03/ip", "");                  // empty
  install.writeFile(terminals + "AA.BB.CC.DD.EE.04/ip", "not an address\n");  // no address
  install.writeFile(terminals + "AA:BB:CC:DD:EE:05/ip", "192.0.2.8\n");       // ":" separators
  // A plain file with a valid name and an address as its content: the entry must be a folder
  // holding an "ip" file.
  install.writeFile(terminals + "AA.BB.CC.DD.EE.06", "192.0.2.9\n");          // a file
  dirEnum e(fileio::folder(fileio::terminals), "*");
  std::vector<std::u16string> accepted;
  while (e.next())
    if (isTerminalFolderWithIp(e)) accepted.emplace_back(e.name());
  // One entry passes, and its address ends in CRLF, so the line end does not spoil the parsing.
  // Each other entry breaks one condition, which shows that every condition is checked by itself.
  EXPECT_EQ(accepted, std::vector<std::u16string>{u"AA.BB.CC.DD.EE.01"});
  fileio::resetForTests();
}

}  // namespace
