// The parser of terminal list lines: MAC, designation, words and comment, and the lines it refuses.
#include "tests/support/configTestSupport.h"
#include "vxc/model/listVxc.h"

#include <gtest/gtest.h>
#include <string>

using vxtest::LogCapture;

namespace {

// "MAC|prefix|name|w1,w2|comment"
std::string describe(const listVxcEntry& e) {
  // Six pairs of hex digits and five separators make 17 characters, plus the terminator.
  char mac[18];
  std::string words;
  for (const stroka<char>& w : e.words) words += (words.empty() ? "" : ",") + std::string(w.text);
  return std::string(e.mac.toText(mac)) + "|" + e.bracketPrefix.text + "|" + e.bracketName.text + "|" + words + "|" +
         e.comment.text;
}

// The comment is cut off first, then MAC, designation and words are read from left to right, and a
// failure keeps what was read before it. So a "#" inside the MAC leaves a zero MAC but a filled
// comment, and "(open" keeps the MAC alone.
TEST(listVxcLine, parses) {
  // Pairs on either side of the limits: 31 characters fit a word and 63 each part of the
  // designation, while one more is refused, not cut. After "ok" the 32-character word stops the
  // parse, so "more" is never added.
  const std::string word31(31, 'w'), word32(32, 'w'), part63(63, 'p'), part64(64, 'p');
  struct row {
    std::string line;
    bool ok;
    std::string entry;  // what the entry holds afterwards, also after a failure
  } rows[] = {
      {"00:1A:2B:3C:4D:5E", true, "00:1A:2B:3C:4D:5E||||"},
      {"00:1A:2B:3C:4D:5", false, "00:00:00:00:00:00||||"},
      {"00-1a-2b-3c-4d-5e kiosk", true, "00:1A:2B:3C:4D:5E|||kiosk|"},
      {"00.1A.2B.3C.4D.5E  a\tb  c  ", true, "00:1A:2B:3C:4D:5E|||a,b,c|"},
      {"00:1A:2B:3C:4D:5Eword", true, "00:1A:2B:3C:4D:5E|||word|"},  // no blank needed after the MAC
      {"00:1A:2B:3C:4D:5E (hall@Reception) a b # first floor ", true,
       "00:1A:2B:3C:4D:5E|hall|Reception|a,b|first floor"},
      {"00:1A:2B:3C:4D:5E(  x @ y  )", true, "00:1A:2B:3C:4D:5E|x|y||"},
      {"00:1A:2B:3C:4D:5E (@Reception)", true, "00:1A:2B:3C:4D:5E||Reception||"},
      {"00:1A:2B:3C:4D:5E (hall@)", true, "00:1A:2B:3C:4D:5E|hall|||"},
      {"00:1A:2B:3C:4D:5E (Reception) z", true, "00:1A:2B:3C:4D:5E||Reception|z|"},
      {"00:1A:2B:3C:4D:5E (a@b@c)", true, "00:1A:2B:3C:4D:5E|a|b@c||"},
      {"00:1A:2B:3C:4D:5E #   ", true, "00:1A:2B:3C:4D:5E||||"},
      {"00:1A:2B:3C:4D:5E a#b c", true, "00:1A:2B:3C:4D:5E|||a|b c"},
      {"00:1A:2B:3C:4D:5E (x#y)", false, "00:1A:2B:3C:4D:5E||||y)"},  // the "#" took the ")"
      {"00:1A:2B:3C:4D:5E (open", false, "00:1A:2B:3C:4D:5E||||"},
      {"00:1A:2B:3C#4D:5E x", false, "00:00:00:00:00:00||||4D:5E x"},
      {"0G:1A:2B:3C:4D:5E", false, "00:00:00:00:00:00||||"},
      {"00:1A:2B:3C:4D:5E " + word31, true, ("00:1A:2B:3C:4D:5E|||" + word31 + "|")},
      {"00:1A:2B:3C:4D:5E ok " + word32 + " more # c", false, "00:1A:2B:3C:4D:5E|||ok|c"},
      {"00:1A:2B:3C:4D:5E (" + part63 + "@" + part63 + ")", true,
       ("00:1A:2B:3C:4D:5E|" + part63 + "|" + part63 + "||")},
      {"00:1A:2B:3C:4D:5E (" + part64 + "@x)", false, "00:1A:2B:3C:4D:5E||||"},
      {"00:1A:2B:3C:4D:5E (x@" + part64 + ")", false, "00:1A:2B:3C:4D:5E|x|||"},
      {"00:1A:2B:3C:4D:5E (" + part64 + ")", false, "00:1A:2B:3C:4D:5E||||"},
  };
  for (const row& r : rows) {
    // Shortened so that the rows with 63 and 64 character parts do not flood a failure message.
    SCOPED_TRACE(r.line.substr(0, 60));
    listVxcEntry entry;
    EXPECT_EQ(listVxc_parseLine(entry, r.line.c_str()), r.ok);
    EXPECT_EQ(describe(entry), r.entry);
  }
}

// The working copy holds a line of 4095 characters; a longer one is refused, never copied past the buffer.
TEST(listVxcLine, longLines) {
  // The MAC, a blank and the "#" take 17 + 1 + 1 = 19 characters, so the filler brings the line to
  // exactly 4095.
  std::string longest = "00:1A:2B:3C:4D:5E #" + std::string(4095 - 19, 'c');
  ASSERT_EQ(longest.size(), 4095u);
  listVxcEntry entry;
  EXPECT_TRUE(listVxc_parseLine(entry, longest.c_str()));
  EXPECT_EQ(entry.comment.length, 4095u - 19u);

  const std::string tooLong = longest + "c";
  listVxcEntry refused;
  EXPECT_FALSE(listVxc_parseLine(refused, tooLong.c_str()));
  // The length is checked before anything is split off, so not even the comment of a refused line
  // is stored.
  EXPECT_EQ(refused.comment.length, 0u);

  const std::string huge = "00:1A:2B:3C:4D:5E " + std::string(100000, 'x');
  EXPECT_FALSE(listVxc_parseLine(refused, huge.c_str()));
  EXPECT_FALSE(listVxc_parseLine(refused, nullptr));
}

TEST(listVxcLine, trimming) {
  struct row {
    const char* text;
    const char* result;
  } rows[] = {{"  a b \t", "a b"}, {"ab", "ab"}, {" \t ", ""}, {"", ""}};
  for (const row& r : rows) {
    std::string buffer = r.text;
    // trimBlanks works in place and returns a pointer into the same buffer, so it needs writable
    // text that outlives the result.
    char* data = buffer.data();
    char* result = trimBlanks(data);
    EXPECT_STREQ(result, r.result) << '"' << r.text << '"';
    if (!r.result[0]) {
      EXPECT_EQ(result, data);  // blanks only: the same text, now empty
    }
  }
  // Only the comment is trimmed here; the blanks before the "#" stay in the buffer, which now ends
  // where the "#" stood.
  listVxcEntry entry;
  char buffer[] = "MAC  #  note  ";
  EXPECT_TRUE(listVxc_stripComment(entry, buffer));
  EXPECT_STREQ(buffer, "MAC  ");
  EXPECT_STREQ(entry.comment.text, "note");
}

TEST(listVxc, makingAListIsReported) {
  // The capture must exist before the list is made, because the constructor itself writes the
  // report.
  LogCapture log;
  // Two different numbers show that value is taken from the first element.
  const std::uint32_t argument[2] = {7, 9};
  listVxc list(argument);
  EXPECT_EQ(list.value, 7u);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_TRUE(log.hasReport("listVxc", 160));
}

}  // namespace
