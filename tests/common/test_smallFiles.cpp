// Number and address files, one-line files, address scan, the first-line readers.
#include "common/ipv4Text.h"
#include "common/smallFiles.h"
#include "platform/win/files.h"
#include "tests/common/fileTestFixtures.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using vxtest::misc3Test;

TEST_F(misc3Test, numberFiles) {
  // A result of -1 stands for "no number", so a file that really holds -1 cannot be told from a
  // failure by the value. The report makes the difference between cases: an empty file gives -1
  // silently, while unreadable content gives -1 with a report. Blanks around the number are
  // accepted, but not between sign and digits, and "100000000" needs more than 32 bits in
  // hexadecimal.
  struct {
    std::string bytes;
    bool decimal;
    int value;
    bool reported;
  } cases[] = {
      {"1", true, 1, false},
      {"1\n", true, 1, false},
      {"1\r\n", true, -1, true},
      {" -12 \t", true, -12, false},
      {"1f", false, 31, false},
      {"-A", false, -10, false},
      {"- A", false, -1, true},
      {"100000000", false, -1, true},
      {"1x", true, -1, true},
      {"", true, -1, false},
      {std::string("\0"
                   "5",
                   2),
       true, -1, true},
  };
  int i = 0;
  for (auto& c : cases) {
    std::string name = "n" + std::to_string(i++);
    install.writeFile(native(name), c.bytes);
    // Reports of the previous case are dropped, since the check asks only whether there is one.
    rec.clear();
    EXPECT_EQ(readNumberFile(c.decimal, false, path(name).c_str()), c.value) << c.bytes;
    EXPECT_EQ(!rec.reports().empty(), c.reported) << c.bytes;
  }
  rec.clear();
  EXPECT_EQ(readDecimalFile(path("missing").c_str()), -1);
  EXPECT_TRUE(rec.reports().empty());
  // "2" reads the same in both bases, so one file serves both readers that build their path from a
  // format.
  install.writeFile(native("boot_type"), "2");
  EXPECT_EQ(readDecimalFileF(u"%sboot_type", path("").c_str()), 2);
  EXPECT_EQ(readHexFileF(u"%sboot_type", path("").c_str()), 2);
}

TEST_F(misc3Test, waitingNumberReadOutlastsABriefWriter) {
  install.writeFile(native("flag"), "7");
  // An open append handle plays the writer that still holds the file.
  int writer = vxfs::open(path("flag"), vxfs::OpenMode::append);
  ASSERT_GE(writer, 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    vxfs::close(writer);
  });
  EXPECT_EQ(readDecimalFileWaitF(u"%s", path("flag").c_str()), 7);
  // The thread uses the variable writer by reference, so it must have ended before that variable
  // receives a new handle below.
  release.join();
  EXPECT_TRUE(rec.reports().empty());
  // Without waiting, a file held by a writer reads as no number.
  writer = vxfs::open(path("flag"), vxfs::OpenMode::append);
  EXPECT_EQ(readDecimalFile(path("flag").c_str()), -1);
  vxfs::close(writer);
}

TEST_F(misc3Test, addressFilesAndScan) {
  install.writeFile(native("ip"), "192.0.2.7\r\n");
  install.writeFile(native("bad"), "192.0.2.700\n");
  // The literal is split because a 1 directly after \xFE would be read as another digit of the
  // escape. The leading FF FE marks UTF-16 text, which the address reader refuses without a
  // report.
  install.writeFile(native("wide"), "\xFF\xFE"
                                    "1\0");
  std::uint32_t ip = 0;
  EXPECT_TRUE(readIPFile(path("ip").c_str(), &ip));
  EXPECT_EQ(ip, 0x070200C0u);
  EXPECT_FALSE(readIPFile(path("wide").c_str(), &ip));
  EXPECT_FALSE(readIPFile(path("missing").c_str(), &ip));
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_FALSE(readIPFile(path("bad").c_str(), &ip));
  // Text that is present but no address is reported; the missing file before it was not.
  EXPECT_EQ(rec.reports().size(), 1u);

  std::uint32_t v = 0;
  EXPECT_TRUE(scanIPv4("10.1.2.3 trailing", &v));
  EXPECT_EQ(v, 0x0A010203u);
  EXPECT_TRUE(scanIPv4("300.1.2.3", &v));  // numbers above 255 are not refused
  EXPECT_FALSE(scanIPv4("10.1.2", &v));
  EXPECT_FALSE(scanIPv4(nullptr, &v));
}

TEST_F(misc3Test, oneLineFilesReplaceTheOldContentWhole) {
  EXPECT_TRUE(writeLineFile(path("WOLport").c_str(), "%d", 9));
  EXPECT_EQ(install.readFile(native("WOLport")), "9\n");
  // 300 characters exceed the line buffer, which keeps 255, so a longer line is cut and the call
  // still returns true.
  std::string longText(300, 'x');
  EXPECT_TRUE(writeLineFile(path("long").c_str(), "%s", longText.c_str()));
  EXPECT_EQ(install.readFile(native("long")), std::string(255, 'x'));  // no room for the "\n"
  // With the write failing for lack of space, the earlier "9\n" must survive: the old file may not
  // be emptied before the new content is complete.
  vxfs::failNext(vxfs::Op::write, path("WOLport"), ENOSPC);
  EXPECT_FALSE(writeLineFile(path("WOLport").c_str(), "%d", 10));
  EXPECT_EQ(install.readFile(native("WOLport")), "9\n");
}

}  // namespace

namespace {

using vxtest::foundationFilesTest;

TEST_F(foundationFilesTest, firstLineReaders) {
  install.writeFile(native("ip"), "192.168.100.200\r\n");
  install.writeFile(native("long"), "0123456789abcdefghij");
  install.writeFile(native("one"), "7");
  install.writeFile(native("empty"), "");
  install.writeFile(native("breakFirst"), "\nrest");
  install.writeFile(native("bel"), "host\x07junk");
  // The length 12 is given because the text contains zero bytes: 2 for the mark and 5 characters
  // of 2 bytes each. Without it the string would end at the first zero.
  install.writeFile(native("wide"), std::string("\xFF\xFE"
                                                "a\0b\0c\0\r\0\n\0",
                                                12));
  install.writeFile(native("wideNoMark"), std::string("x\0y\0", 4));
  install.writeFile(native("oneByte"), "z");

  // An empty file is a failure, but a file that starts with a line break is a success with an
  // empty line, so callers must check the result and not the text. The 20 characters of "long" are
  // cut to 15 plus the closing zero, and the control character 0x07 ends a line as a break does.
  struct {
    const char* file;
    bool ok;
    const char* text;
  } narrow16[] = {
      {"ip", true, "192.168.100.200"},
      {"long", true, "0123456789abcde"},
      {"one", true, "7"},
      {"empty", false, ""},
      {"breakFirst", true, ""},
      {"bel", true, "host"},
      {"wide", false, ""},
      {"missing", false, ""},
  };
  for (auto& c : narrow16) {
    char line[16];
    EXPECT_EQ(readFirstLine16(path(c.file).c_str(), line), c.ok) << c.file;
    // The buffer has no starting value, so its text is compared only after a successful read.
    if (c.ok) {
      EXPECT_STREQ(line, c.text) << c.file;
    }
  }
  char line64[64];
  ASSERT_TRUE(readSmallFileLine(path("long").c_str(), line64));
  EXPECT_STREQ(line64, "0123456789abcdefghij");

  struct {
    const char* file;
    bool ok;
    const char16_t* text;
  } wide[] = {{"wide", true, u"abc"}, {"wideNoMark", true, u"xy"}, {"oneByte", false, u""}, {"empty", false, u""}};
  // One byte is less than a single UTF-16 unit, so "oneByte" fails like the empty file, while text
  // without a mark is still read as UTF-16.
  for (auto& c : wide) {
    char16_t line[64];
    EXPECT_EQ(readFirstLineWide(path(c.file).c_str(), line), c.ok) << c.file;
    if (c.ok) {
      EXPECT_EQ(std::u16string(line), c.text) << c.file;
    }
  }
  EXPECT_TRUE(rec.reports().empty());  // a missing file is not reported
}

}  // namespace
