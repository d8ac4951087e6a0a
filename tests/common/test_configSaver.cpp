// The configuration writer: the mark and CR LF lines, all or nothing, a file that cannot be created, and values
// closed so that they read back whole.
#include "common/configSaver.h"
#include "common/optionList.h"
#include "common/textConfigFile.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "tests/common/configFileFixture.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/utf16Bytes.h"

#include <gtest/gtest.h>
#include <string>

using vxtest::ConfigPairs;
using vxtest::LogCapture;
using vxtest::PairRecorder;
using vxtest::utf16le;

namespace {

using vxtest::brokenConfigRule;

class configWriter : public brokenConfigRule {};

TEST_F(configWriter, writesMarkAndCrlfLinesWithKeysWidenedBySignExtension) {
  optionList list(1);
  ASSERT_TRUE(list.set("a", u"1", nullptr));
  ASSERT_TRUE(list.set("b", u"\u0416 x", nullptr));
  configSaver out;
  ASSERT_TRUE(out.open(path("t.vxc").c_str()));
  ASSERT_TRUE(out.writeMark());
  ASSERT_TRUE(out.writeOptions(list));
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(install.readFile(file("t.vxc")), utf16le(u"a=1\r\nb=\u0416 x\r\n", true));
}

TEST_F(configWriter, aFailedWriteLeavesTheOldFileWhole) {
  install.writeFile(file("t.vxc"), "old=1\r\n");
  optionList list(1);
  for (int i = 0; i < 50; ++i) list.set(("k" + std::to_string(i)).c_str(), u"v", nullptr);
  vxfs::failNext(vxfs::Op::write, path("t.vxc"), ENOSPC);
  LogCapture log;
  configSaver out;
  ASSERT_TRUE(out.open(path("t.vxc").c_str()));
  out.writeMark();
  EXPECT_FALSE(out.writeOptions(list) && out.commit());
  out.abandon();
  EXPECT_EQ(install.readFile(file("t.vxc")), "old=1\r\n");
  EXPECT_TRUE(log.hasLine("File: "));
}

TEST_F(configWriter, aFileThatCannotBeCreatedReportsFailedToOpen) {
  vxfs::failNext(vxfs::Op::open, path("t.vxc"), EACCES);
  LogCapture log;
  configSaver out;
  EXPECT_FALSE(out.open(path("t.vxc").c_str()));
  EXPECT_TRUE(log.hasLine("Failed to open file."));
  EXPECT_TRUE(log.hasReport("errorCFHandler_rename", 90));
}

TEST_F(configWriter, valuesThatWouldJoinTheNextLineOrLoseTrailingBlanksAreClosedSoTheyReadBackWhole) {
  // A final backslash would join the next line and trailing blanks would be dropped: an empty comment closes
  // the first, a U+0000 (where every reader ends the line) the second. The next line stays its own.
  struct {
    const char16_t* value;
    std::u16string written;
  } rows[] = {
      {u"C:\\dir\\", u"path=C:\\dir\\#\r\n"},
      {u"C:\\dir\\  ", std::u16string(u"path=C:\\dir\\  \0\r\n", 17)},
      {u"two  ", std::u16string(u"path=two  \0\r\n", 13)},
      {u"x\\ y", u"path=x\\ y\r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(vxfs::toUtf8(r.value));
    optionList list(1);
    ASSERT_TRUE(list.setFromFile("path", r.value, nullptr));
    ASSERT_TRUE(list.set("after", u"kept", nullptr));
    configSaver out;
    ASSERT_TRUE(out.open(path("t.vxc").c_str()));
    ASSERT_TRUE(out.writeMark());
    ASSERT_TRUE(out.writeOptions(list));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(install.readFile(file("t.vxc")), utf16le(r.written + u"after=kept\r\n", true));
    PairRecorder back;
    ASSERT_TRUE(textConfigFile::load(back, path("t.vxc").c_str(), nullptr));
    EXPECT_EQ(back.pairs, (ConfigPairs{{"path", r.value}, {"after", u"kept"}}));
  }
}

}  // namespace
