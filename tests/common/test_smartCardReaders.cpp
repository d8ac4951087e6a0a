/*
 * Checks how the USB identifiers of a smart card reader kind are written as text, how that text is
 * kept inside its buffer, and that the table of kinds and the table of identifiers agree. A kind
 * is a one-bit mask, and it links the rows of the two tables.
 */
#include "common/smartCardReaders.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

std::u16string textOf(std::uint64_t mask) {
  // The buffer has no starting value, so the function must end the text itself even for a mask
  // that matches nothing.
  char16_t buffer[128];
  smartCardReaders_text(buffer, mask);
  return buffer;
}

TEST(smartCardReaders, identifierTextOfAKind) {
  struct row {
    std::uint64_t mask;
    std::u16string text;
  };
  const row rows[] = {
      {1ull << 2, u" (0a89:0020, 0a89:0060, 0a89:0030, 0a89:0025)"},
      {1ull << 13, u" (23a0:0002, 23a0:0004)"},  // the second product id follows the first
      {1ull << 14, u" (076b:5321)"},             // its row without identifiers adds nothing
      {1ull << 38, u" (04e6:5116, 04e6:511d)"},
      {1ull << 0, u""},
      {(1ull << 2) | (1ull << 3), u""},  // an exact comparison, not a bit test
      {1ull << 51, u""},
  };
  for (const auto& r : rows) EXPECT_EQ(textOf(r.mask), r.text) << r.mask;
}

TEST(smartCardReaders, appendsStopAtTheBufferEndAndSkipMissingIds) {
  char16_t buffer[128];
  smartCardReaders_text(buffer, 1ull << 2);
  // The text starts at 45 characters and each id needs at least 9 more, so twenty are far too
  // many; 127 characters and the closing zero remain.
  for (int i = 0; i < 20; ++i) smartCardReaders_appendId(buffer, 0x1234, 0x5678);
  std::u16string t = buffer;
  EXPECT_EQ(t.size(), 127u);
  smartCardReaders_appendId(buffer, 0, 0x5678);
  smartCardReaders_appendId(buffer, 0x1234, 0);
  EXPECT_EQ(std::u16string(buffer), t);
}

TEST(smartCardReaders, tablesAreConsistent) {
  std::set<std::uint64_t> kinds;
  for (const auto& k : smartCardReaderKinds) {
    // Subtracting 1 and masking clears the lowest set bit: 12 & 11 leaves 8, so a mask with two
    // bits fails.
    EXPECT_EQ(k.mask & (k.mask - 1), 0u) << k.keyword;  // one bit
    EXPECT_TRUE(kinds.insert(k.mask).second) << k.keyword;
  }
  EXPECT_EQ(kinds.size(), 51u);
  EXPECT_EQ(*kinds.rbegin(), 1ull << 50);
  EXPECT_EQ(std::u16string(smartCardReaderKinds[0].displayName), u"Автоматически определить ридер");
  std::set<std::uint32_t> indexes;
  for (const auto& r : smartCardReaderUsbIds) {
    EXPECT_TRUE(kinds.count(r.kindMask)) << r.readerName;
    EXPECT_TRUE(indexes.insert(r.index).second) << r.index;
  }
  // 57 different indexes with smallest 1 and largest 57 leave no gap in the numbering.
  EXPECT_EQ(indexes.size(), 57u);
  EXPECT_EQ(*indexes.begin(), 1u);
  EXPECT_EQ(*indexes.rbegin(), 57u);
}

}  // namespace
