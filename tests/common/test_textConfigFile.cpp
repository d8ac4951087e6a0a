// The text configuration format: encodings, logical lines, the key/value split, and the ".broken" rule on
// loading.
#include "common/configSaver.h"
#include "common/errorCFHandler_rename.h"
#include "common/optionList.h"
#include "common/textConfigFile.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "tests/common/configFileFixture.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/tempInstall.h"
#include "tests/support/utf16Bytes.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using vxtest::ConfigPairs;
using vxtest::LogCapture;
using vxtest::PairRecorder;
using vxtest::utf16le;

namespace {

// Takes int because a braced value above 0x7F, such as 0xEF, would be a narrowing error for a
// signed char; the cast keeps the low byte.
std::string bytesOf(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Feeds bytes through the reader; the pairs it handed over, and whether the end was reached.
std::pair<bool, ConfigPairs> parse(const std::string& data) {
  textConfigFile reader;
  PairRecorder rec;
  // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be used in
  // a function that returns one. An empty input must open successfully too.
  EXPECT_TRUE(reader.openBytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  // The null spec means the recorder is offered each pair without an option record. Whatever was
  // recorded before a failure is still returned, so callers check the flag and the pairs
  // separately.
  const bool ok = reader.feed(rec, nullptr) == textConfigFile::parseResult::ok;
  return {ok, rec.pairs};
}

// One input and the pairs it must give. There is no success flag, because every row here has to
// parse to the end, even those with undecodable bytes.
struct encodingCase {
  const char* what;
  std::string data;
  ConfigPairs expected;
};

}  // namespace

TEST(textConfigFileEncoding, everyRowOfTheDetectionTable) {
  // Undecodable input never fails the parse: each bad byte becomes one "?", so F0 9F 98 80 gives
  // four and the cut sequence E2 82 gives two. The lone 0x41 after the UTF-16 text is half a unit
  // and is dropped. Where a literal is split before "b", joining the parts would make the hex
  // escape swallow that letter.
  const std::vector<encodingCase> cases = {
      {"empty file", "", {}},
      {"only a UTF-8 mark", bytesOf({0xEF, 0xBB, 0xBF}), {}},
      {"only a UTF-16 mark", bytesOf({0xFF, 0xFE}), {}},
      {"UTF-8 mark then text", bytesOf({0xEF, 0xBB, 0xBF}) + "k=\xD0\x96", {{"k", u"\u0416"}}},
      {"UTF-16LE with mark", utf16le(u"k=\u0416\r\nx=1", true), {{"k", u"\u0416"}, {"x", u"1"}}},
      {"UTF-16LE without mark (second byte 00)", utf16le(u"k=v", false), {{"k", u"v"}}},
      {"UTF-16LE with an odd last byte", utf16le(u"k=v", true) + "\x41", {{"k", u"v"}}},
      {"one byte is 8-bit", "k", {{"k", u""}}},
      {"plain UTF-8 without mark", "name=\xC3\xA9t\xC3\xA9", {{"name", u"\u00E9t\u00E9"}}},
      {"four-byte sequence gives four \"?\"", "k=\xF0\x9F\x98\x80", {{"k", u"????"}}},
      {"8-bit code-page letter gives \"?\"", "k=caf\xE9", {{"k", u"caf?"}}},
      {"overlong C0 80 decodes to U+0000 and ends the line",
       "k=a\xC0\x80"
       "b",
       {{"k", u"a"}}},
      {"three-byte sequence cut by the end", "k=\xE2\x82", {{"k", u"??"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [ok, pairs] = parse(c.data);
    EXPECT_TRUE(ok);
    EXPECT_EQ(pairs, c.expected);
  }
}

TEST(textConfigFileEncoding, feFfFileIsReadAsEightBitQuestionMarks) {
  // FE FF followed by ASCII: not a UTF-16 mark, so the two bytes become "?" units of the key, which is
  // still ASCII and loads.
  auto [ok, pairs] = parse(bytesOf({0xFE, 0xFF}) + "k=v");
  EXPECT_TRUE(ok);
  EXPECT_EQ(pairs, (ConfigPairs{{"??k", u"v"}}));
}

// Unlike encodingCase this carries the expected result, since a bad key makes the parse fail. In
// the failing rows the bad line comes first, so no pairs are expected with them.
struct lineCase {
  const char* what;
  std::string text;
  bool ok;
  ConfigPairs expected;
};

TEST(textConfigFileLines, commentsBlanksContinuationsAndSplit) {
  // A continuation drops the blanks around the join: "a=1 \" followed by "   2" gives "12". A line
  // holding just a backslash after a continuation does not continue again, so "a" becomes "1\" and
  // "b=2" stays a pair of its own. The comment is cut after the joining, which is why a comment
  // ending in a backslash takes the next line with it. A second "=" directly after the first is
  // skipped, while one inside the value is kept.
  const std::vector<lineCase> cases = {
      {"comment after a value", "key = value # note", true, {{"key", u"value"}}},
      {"commented-out pair", "#key=value", true, {}},
      {"# inside a value starts a comment", "key=a#b", true, {{"key", u"a"}}},
      {"blanks and tabs around", "  key\t=\t value  ", true, {{"key", u"value"}}},
      {"key alone", "key", true, {{"key", u""}}},
      {"key and =", "key =", true, {{"key", u""}}},
      {"key ==", "key==", true, {{"key", u""}}},
      {"empty key", "=value", true, {{"", u"value"}}},
      {"inner = and blanks kept", "key = a = b", true, {{"key", u"a = b"}}},
      {"continuation joins without blank", "a=1 \\\n   2", true, {{"a", u"12"}}},
      {"continuation with blanks before CRLF", "a=1\\  \r\n2", true, {{"a", u"12"}}},
      {"backslash inside is text", "a=x\\y", true, {{"a", u"x\\y"}}},
      {"comment ending in backslash swallows the next line", "# x \\\nk=v", true, {}},
      {"backslash first after a continuation is text", "a=1\\\n\\\nb=2", true, {{"a", u"1\\"}, {"b", u"2"}}},
      {"continuation at the end of the text", "a=1\\", true, {{"a", u"1"}}},
      {"empty and comment lines between pairs", "a=1\r\n\r\n   \r\n# c\r\nb=2", true, {{"a", u"1"}, {"b", u"2"}}},
      {"CR-only and LF-only line ends", "a=1\rb=2\nc=3", true, {{"a", u"1"}, {"b", u"2"}, {"c", u"3"}}},
      {"other white space is text",
       "a=\x0B"
       "x",
       true,
       {{"a", u"\x0Bx"}}},
      {"key of 63 characters", std::string(63, 'k') + "=v", true, {{std::string(63, 'k'), u"v"}}},
      {"key of 64 characters", std::string(64, 'k') + "=v", false, {}},
      {"key with a letter outside ASCII", "k\xC3\xA9=v", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [ok, pairs] = parse(c.text);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(pairs, c.expected);
  }
}

// Text after the U+0000 is dropped up to the line end, and reading goes on with the next line: "y"
// vanishes but "z=1" is still found. The UTF-16 literal needs its explicit length of 12, because
// the string constructor would otherwise stop at the embedded zero. Blanks kept before the U+0000
// belong to a value; after a bare key they are still removed.
TEST(textConfigFileLines, aLineEndsAtAU0000WithTheBlanksBeforeIt) {
  // The line ends at a U+0000 and keeps the blanks before it (the writer closes trailing blanks that way).
  const std::vector<lineCase> cases = {
      {"8-bit, overlong C0 80",
       "k=a \xC0\x80"
       "b  ",
       true,
       {{"k", u"a "}}},
      {"UTF-16, a real U+0000",
       utf16le(std::u16string(u"k=x\t \0y\r\nz=1", 12), true),
       true,
       {{"k", u"x\t "}, {"z", u"1"}}},
      {"a blank after the key only",
       "k \xC0\x80"
       "v",
       true,
       {{"k", u""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [ok, pairs] = parse(c.text);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(pairs, c.expected);
  }
}

// With joining off, the backslash stays in the line and so does the blank before it, and the
// following text is a line of its own.
TEST(textConfigFileLines, withoutJoinATrailingBackslashIsText) {
  textConfigFile reader;
  const std::string text = "a=1 \\\nb";
  ASSERT_TRUE(reader.openBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(reader.nextLine(false));
  EXPECT_EQ(std::u16string(reader.currentLine()), u"a=1 \\");
  ASSERT_TRUE(reader.nextLine(false));
  EXPECT_EQ(std::u16string(reader.currentLine()), u"b");
  EXPECT_FALSE(reader.nextLine(false));
  // nextLine returns false both at the end and for a line it refuses; atEnd tells the two apart.
  EXPECT_TRUE(reader.atEnd());
}

// The "k=" counts towards the limit: 2 + 4093 = 4095 units pass and 2 + 4094 = 4096 fail. Trailing
// blanks are not counted, so a full line of 4095 units may still be followed by one.
TEST(textConfigFileLines, lengthLimitOfALogicalLine) {
  const std::string key = "k=";
  struct {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"4095 units", key + std::string(4093, 'x'), true},
      {"4096 units", key + std::string(4094, 'x'), false},
      {"4095 units and a trailing blank", key + std::string(4093, 'x') + " \r\n", true},
      {"4096 units and a trailing blank", key + std::string(4094, 'x') + " ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    textConfigFile reader;
    ASSERT_TRUE(reader.openBytes(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()));
    EXPECT_EQ(reader.nextLine(true), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(reader.atEnd());
      // The refused line stays available up to 4096 units, so a caller can still show which line
      // failed.
      EXPECT_EQ(std::u16string(reader.currentLine()).size(), 4096u);
    }
  }
}

TEST(textConfigFileLines, secondCallWithoutSpecKeepsALineTheFirstRefused) {
  // Refuses a pair offered with a spec and accepts it without one, recording which kind of call
  // came each time.
  struct picky : CL {
    std::vector<bool> calls;
    bool onLine(const char*, const char16_t*, const specRecord* spec) override {
      calls.push_back(spec != nullptr);
      return spec == nullptr;
    }
  } handler;
  const std::string text = "a=1";
  textConfigFile reader;
  ASSERT_TRUE(reader.openBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const specRecord* anySpec = reinterpret_cast<const specRecord*>(&handler);  // only compared with null
  EXPECT_EQ(reader.feed(handler, anySpec), textConfigFile::parseResult::ok);
  // The refused call with the spec is followed by one with null, and acceptance there is enough
  // for feed to return ok.
  EXPECT_EQ(handler.calls, (std::vector<bool>{true, false}));
}

TEST(textConfigFileLines, keyOf64CharactersIsReportedButANonAsciiKeyIsNot) {
  LogCapture log;
  parse(std::string(64, 'k') + "=v");
  EXPECT_TRUE(log.hasReport("textConfigFile", 419));
  // A fresh capture, so that the report from the first parse is not counted against the second.
  LogCapture log2;
  parse("k\xC3\xA9=v");
  EXPECT_TRUE(log2.reports.empty());
}

// ---- the ".broken" rule ----------------------------------------------------------------------------------

using vxtest::brokenConfigRule;

// The first line is valid and the second has a key one character too long, so the load fails
// halfway through the file. The whole original text must still reach the ".broken" file, including
// the line that was accepted.
TEST_F(brokenConfigRule, aLineThatFailsSetsTheFileAsideWithTheErrorOnTop) {
  const std::string old = "a=1\r\n" + std::string(64, 'k') + "=2\r\n";
  install.writeFile(file("config.vxc"), old);
  PairRecorder rec;
  LogCapture log;
  EXPECT_FALSE(textConfigFile::load(rec, path("config.vxc").c_str(), nullptr));

  EXPECT_FALSE(install.exists(file("config.vxc")));
  // The failing line is quoted in a comment, then come an empty line and the original text. The
  // result is UTF-16LE without a mark; it starts with "#", whose second byte is 00, so the reader
  // would still recognise the encoding.
  const std::u16string expectedText = u"# Failed to load line: " + std::u16string(64, u'k') + u"=2\r\n\r\n" +
                                      u"a=1\r\n" + std::u16string(64, u'k') + u"=2\r\n";
  EXPECT_EQ(install.readFile(file("config.vxc.broken")), utf16le(expectedText, false));
  EXPECT_TRUE(log.hasLine("WARNING! Set broken file "));
  EXPECT_TRUE(log.hasLine("File: "));
}

TEST_F(brokenConfigRule, anExistingBrokenFileGetsOneMoreErrorLineAndTheFileKeepsItsName) {
  install.writeFile(file("config.vxc"), "template\r\n");
  install.writeFile(file("config.vxc.broken"), utf16le(u"# old error\r\n\r\nx=1\r\n", false));
  // Overrides nothing, so the inherited handling does the refusing. The text "template" is a valid
  // key without a value, which means the failure comes from the handler and not from the parser.
  struct refuseAll : CL {
  } handler;
  EXPECT_FALSE(textConfigFile::load(handler, path("config.vxc").c_str(), nullptr));
  EXPECT_EQ(install.readFile(file("config.vxc")), "template\r\n");
  // The new error goes above the earlier content, and the text of the current file is not copied
  // in: "x=1" remains the one saved configuration.
  EXPECT_EQ(install.readFile(file("config.vxc.broken")),
            utf16le(u"# Failed to load line: template\r\n\r\n# old error\r\n\r\nx=1\r\n", false));
}

// The 3000 valid lines make 52,890 bytes, which is more than 100,000 once written as UTF-16. The
// bad line is the last one, so finding it at the end of the ".broken" file shows that nothing was
// cut off.
TEST_F(brokenConfigRule, aBrokenTextLongerThanTheOldBufferKeepsItsWholeText) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "option" + std::to_string(i) + "=value\r\n";
  big += "bad\xC3\xA9=1\r\n";
  install.writeFile(file("config.vxc"), big);
  PairRecorder rec;
  EXPECT_FALSE(textConfigFile::load(rec, path("config.vxc").c_str(), nullptr));
  const std::string broken = install.readFile(file("config.vxc.broken"));
  const std::string tail = utf16le(u"bad\u00E9=1\r\n", false);
  // Guards the subtraction below: with a shorter file the unsigned position would wrap round and
  // substr would throw.
  ASSERT_GT(broken.size(), tail.size());
  EXPECT_EQ(broken.substr(broken.size() - tail.size()), tail);
}

TEST_F(brokenConfigRule, aMissingFileTouchesNothing) {
  // An unrelated ".broken" file of that name must not collect "Failed to open file." lines.
  const std::string earlier = utf16le(u"# earlier\r\n\r\nx=1\r\n", false);
  install.writeFile(file("config.vxc.broken"), earlier);
  PairRecorder rec;
  LogCapture log;
  EXPECT_FALSE(textConfigFile::load(rec, path("config.vxc").c_str(), nullptr));
  // Comparing the whole content also catches an error line added on top, which a check for
  // existence would miss.
  EXPECT_EQ(install.readFile(file("config.vxc.broken")), earlier);
  EXPECT_FALSE(install.exists(file("config.vxc")));
  EXPECT_TRUE(log.hasLine("Failed to open file."));
}

TEST_F(brokenConfigRule, aFileHeldForAMomentIsRetriedNotSetAside) {
  install.writeFile(file("config.vxc"), "a=1\r\n");
  // A single mapping failure is queued, so a later attempt inside the same load succeeds and the
  // caller sees a normal result.
  vxfs::failNext(vxfs::Op::map, path("config.vxc"), EBUSY);
  PairRecorder rec;
  EXPECT_TRUE(textConfigFile::load(rec, path("config.vxc").c_str(), nullptr));
  EXPECT_EQ(rec.pairs, (ConfigPairs{{"a", u"1"}}));
  EXPECT_FALSE(install.exists(file("config.vxc.broken")));
}

TEST_F(brokenConfigRule, aFileThatStaysUnreadableIsLeftWhereItIs) {
  install.writeFile(file("config.vxc"), "a=1\r\n");
  // Three failures in a row outlast the retries. The load then gives up, but a file that could not
  // be read has not been shown to be bad, so it keeps its name and no ".broken" file appears.
  for (int i = 0; i < 3; ++i) vxfs::failNext(vxfs::Op::map, path("config.vxc"), EBUSY);
  PairRecorder rec;
  LogCapture log;
  EXPECT_FALSE(textConfigFile::load(rec, path("config.vxc").c_str(), nullptr));
  EXPECT_EQ(install.readFile(file("config.vxc")), "a=1\r\n");
  EXPECT_FALSE(install.exists(file("config.vxc.broken")));
  EXPECT_TRUE(log.hasLine("Failed to open file."));
}

TEST_F(brokenConfigRule, aFailedRewriteOfTheBrokenFileKeepsItsOldText) {
  install.writeFile(file("config.vxc"), "template\r\n");
  const std::string earlier = utf16le(u"# earlier\r\n\r\nx=1\r\n", false);
  install.writeFile(file("config.vxc.broken"), earlier);
  // The disk-full error hits the write of the ".broken" file, after the load has already failed on
  // its line. The previous text has to survive that, as it may be the last copy of the user's
  // settings.
  vxfs::failNext(vxfs::Op::write, path("config.vxc.broken"), ENOSPC);
  struct refuseAll : CL {
  } handler;
  LogCapture log;
  EXPECT_FALSE(textConfigFile::load(handler, path("config.vxc").c_str(), nullptr));
  EXPECT_EQ(install.readFile(file("config.vxc.broken")), earlier);
  // The failed write is reported in addition to the false result, which would be the same had the
  // write worked.
  EXPECT_TRUE(log.hasReport("errorCFHandler_rename", 49));
}
