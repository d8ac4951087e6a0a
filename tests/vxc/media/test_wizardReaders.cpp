// The readers of the wizard's fields: DNS lists, list items and bounded copies.
#include "tests/vxc/media/wizardFixture.h"
#include "vxc/media/wizardReaders.h"

#include <gtest/gtest.h>

namespace {

using htmlayout::dom::element;
using vxctest::wizardTest;

// The field readers are called directly on literals, without a wizard window. Address lists are
// first judged as a whole, then split item by item through a moving cursor, and the copies into
// fixed buffers are pushed past their limits to see what they return and what they leave behind.
TEST(wizardReaders, dnsLists) {
  const struct {
    const char16_t* text;
    bool accepted;
  } cases[] = {
      {u"", true},
      {u"192.0.2.1", true},
      {u"192.0.2.1; 192.0.2.2", true},
      {u" 192.0.2.1 ;192.0.2.2\t,192.0.2.3,192.0.2.4", true},
      {u"192.0.2.1; 192.0.2.2,", false},  // two addresses, then nothing after the separator
      {u"192.0.2.1,  ", false},
      {u"1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5", false},
      {u"192.0.2.1,192.0.2", false},
      {u"192.0.2.1 192.0.2.2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dnsListAccepts(c.text), c.accepted) << vxutf::toUtf8(c.text);
}

TEST(wizardReaders, listItemsAndBoundedCopies) {
  const char16_t* cursor = u"  192.0.2.1; 192.0.2.2 ,\t192.0.2.3,";
  std::vector<std::u16string> items;
  // Room for 63 characters and the terminator, so the 64-character item below is one too long.
  char16_t item[64];
  while (nextListItem(&cursor, item)) items.push_back(item);
  EXPECT_EQ(items, (std::vector<std::u16string>{u"192.0.2.1", u"192.0.2.2", u"192.0.2.3"}));
  const std::u16string long64(64, u'1');
  const char16_t* longCursor = long64.c_str();
  EXPECT_FALSE(nextListItem(&longCursor, item));
  // A refused item leaves the cursor where it was.
  EXPECT_EQ(longCursor, long64.c_str());
  const char16_t* last = u"a";
  EXPECT_TRUE(nextListItem(&last, item));
  // Taking the last item sets the cursor to null, and the next call accepts that null as the end
  // of the list.
  EXPECT_EQ(last, nullptr);
  EXPECT_FALSE(nextListItem(&last, item));

  char narrow[64];
  EXPECT_TRUE(copyWideToNarrow64(narrow, u"/varnex/"));
  EXPECT_STREQ(narrow, "/varnex/");
  EXPECT_FALSE(copyWideToNarrow64(narrow, std::u16string(70, u'x').c_str()));
  // A copy that is cut returns false but still leaves the first 63 characters, terminated.
  EXPECT_EQ(std::strlen(narrow), 63u);
  EXPECT_FALSE(copyWideToNarrow64(narrow, nullptr));
  EXPECT_STREQ(narrow, "");
  char c35[35];
  EXPECT_FALSE(copy35(c35, std::string(40, 'h').c_str()));
  EXPECT_EQ(std::strlen(c35), 34u);

  char utf8[1024 + 4];
  const std::u16string longText(400, u'ж');  // 800 bytes: whole
  EXPECT_EQ(wideToUtf8Buffer(utf8, longText.c_str()), 800);
  const std::u16string tooLong(600, u'ж');  // cut at 1014 bytes, then "..."
  // The cut falls between characters: 507 letters of two bytes make 1014, and the three dots bring
  // the result to 1017.
  EXPECT_EQ(wideToUtf8Buffer(utf8, tooLong.c_str()), 1017);
  EXPECT_STREQ(utf8 + 1014, "...");

  char16_t path[260] = {};
  for (int i = 0; i < 300; ++i) wappendChar260(path, u'a');
  // Of 300 appends, 259 are kept; the last place stays with the terminator and the rest are
  // dropped.
  EXPECT_EQ(std::char_traits<char16_t>::length(path), 259u);
}

}  // namespace
