// The byte writer: it grows on the heap and never drops data.
#include "common/streamOut.h"
#include "common/vxalloc.h"
#include "tests/common/fileTestFixtures.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using vxtest::foundationFilesTest;

TEST_F(foundationFilesTest, byteWriterGrowsOnTheHeapAndNeverDropsData) {
  std::uint8_t local[8];
  streamOrigin origin{nullptr, "owner.cpp", 42, false};
  streamOut out(origin, local, sizeof local);
  out.growOp = &streamOut::growHeapFn;
  ASSERT_TRUE(out.put("12345678", 8));
  EXPECT_EQ(out.start, local);
  ASSERT_TRUE(out.put("9", 1));
  EXPECT_NE(out.start, local);
  EXPECT_TRUE(out.owned);
  EXPECT_EQ(out.capacity, 4096u);
  EXPECT_EQ(std::memcmp(out.start, "123456789", 9), 0);
  std::uint8_t* cursor = out.growHeap(8193);
  EXPECT_EQ(cursor, out.start + 9);
  EXPECT_EQ(out.capacity, 12288u);
  auto lines = rec.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("WARNING: streamOut (file owner.cpp line 42) alloc 4096 bytes."), std::string::npos);
  EXPECT_NE(lines[1].find("realloc to 12288 bytes."), std::string::npos);

  int rewinds = 0;
  static int* counter;
  counter = &rewinds;
  out.onRewind = [](streamOut&) { ++*counter; };
  EXPECT_EQ(out.rewind(), out.start);
  EXPECT_EQ(out.length(), 0u);
  EXPECT_EQ(rewinds, 1);

  // A heap that refuses the growth leaves the writer as it was.
  std::uint8_t* before = out.start;
  vxAllocFailAfter(0);
  EXPECT_FALSE(out.put(std::string(20000, 'q').data(), 20000));
  vxAllocFailReset();
  EXPECT_EQ(out.start, before);
  EXPECT_EQ(out.capacity, 12288u);
  EXPECT_TRUE(out.put("ok", 2));

  // Without a grow operation a write that does not fit fails, and what was written stays.
  rec.clear();
  std::uint8_t small[4];
  streamOut fixed(origin, small, sizeof small);
  ASSERT_TRUE(fixed.put("abc", 3));
  EXPECT_FALSE(fixed.put("de", 2));
  EXPECT_EQ(fixed.length(), 3u);
  EXPECT_EQ(std::memcmp(small, "abc", 3), 0);
  ASSERT_EQ(rec.lines().size(), 1u);
  EXPECT_NE(rec.lines()[0].find("FATAL ERROR: streamOut (file owner.cpp line 42) failed to grow."), std::string::npos);
}

}  // namespace
