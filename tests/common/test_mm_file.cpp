// The mapped file with its line cursor, and the line span.
#include "common/mm_file.h"
#include "tests/common/fileTestFixtures.h"

#include <gtest/gtest.h>

namespace {

using vxtest::foundationFilesTest;

TEST_F(foundationFilesTest, mappedLines) {
  // Nine bytes: three CR LF pairs, "ab" and "c". Empty lines are passed over, and the last line
  // counts without a line end.
  install.writeFile(native("lines"), "\r\nab\r\n\r\nc");
  mm_file m;
  ASSERT_TRUE(m.open(path("lines").c_str()));
  EXPECT_EQ(m.size, 9u);
  std::vector<std::string> lines;
  while (m.nextLine()) lines.emplace_back(m.line.start, m.line.length);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "c"}));
  EXPECT_FALSE(m.nextLine());
  m.close();
  // Closing twice is allowed, and the same object can be opened again afterwards.
  m.close();

  install.writeFile(native("empty"), "");
  ASSERT_TRUE(m.open(path("empty").c_str()));
  // An empty file opens successfully but has no view, so callers must not take a null view for a
  // failure.
  EXPECT_EQ(m.view, nullptr);
  EXPECT_FALSE(m.nextLine());
  EXPECT_TRUE(rec.reports().empty());

  EXPECT_FALSE(m.open(path("missing").c_str()));
  install.writeFile(native("unmappable"), "x");
  vxfs::failNext(vxfs::Op::map, path("unmappable"), EACCES);
  EXPECT_FALSE(m.open(path("unmappable").c_str()));
  auto reports = rec.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].line, 21);
  // The open error is printed in decimal, 2 for ENOENT, while the map error below is in
  // hexadecimal, so EACCES, 13, appears as d.
  EXPECT_EQ(reports[0].text, "mm file open <" + vxfs::toUtf8(path("missing")) + "> failed 2");
  EXPECT_EQ(reports[1].line, 40);
  EXPECT_EQ(reports[1].text, "mm file map <" + vxfs::toUtf8(path("unmappable")) + "> failed d");
}

TEST_F(foundationFilesTest, lineSpanOperations) {
  const char text[] = "key = value";
  lineSpan s{text, 11};
  EXPECT_FALSE(s.skipPrefix("key = value and more", false));
  EXPECT_TRUE(s.skipPrefix("key", true));
  EXPECT_TRUE(s.skipBlanks());
  EXPECT_EQ(s.find('='), 0);
  // By now the span is "= value", where "=" has index 0 and the final "e" index 6; the indexes
  // count from the current start, not from the original text.
  EXPECT_EQ(s.findLast('e'), 6);
  EXPECT_EQ(s.find('#'), -1);
  EXPECT_TRUE(s.advance(2));
  EXPECT_EQ(std::string(s.start, s.length), "value");
  EXPECT_FALSE(s.skipPrefix("value", true));  // nothing left after it: reported
  EXPECT_FALSE(s.advance(9));

  lineSpan none;
  // An empty span gives 0, not the -1 of a character that is missing, so 0 alone does not prove a
  // match.
  EXPECT_EQ(none.find('x'), 0);
  EXPECT_EQ(none.findLast('x'), 0);
  EXPECT_FALSE(none.advance(1));
  EXPECT_FALSE(none.skipBlanks());
  EXPECT_FALSE(none.skipPrefix("a", false));
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"mm_file:277", "mm_file:304", "mm_file:319", "mm_file:337",
                                                    "mm_file:357", "mm_file:264"}));
}

}  // namespace
