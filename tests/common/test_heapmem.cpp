// The growing heap buffer: it grows only, clears what it is told, and stays usable after a failure.
#include "common/heapmem.h"
#include "common/vxalloc.h"
#include "tests/common/containersFixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using vxtest::AllocGuard;
using vxtest::Containers;
using vxtest::Counted;

TEST_F(Containers, HeapmemGrowsOnlyAndClearsWhatItIsTold) {
  heapmem h;
  EXPECT_FALSE(h.hasData());
  ASSERT_TRUE(h.resize(10));
  EXPECT_EQ(h.sizeRef, 10u);
  EXPECT_EQ(h.dataRef[0], 0);  // a fresh block starts as an empty text
  EXPECT_EQ(h.dataRef[1], 0);
  std::memset(h.data, 0xAB, 10);

  std::uint8_t* block = h.data;
  ASSERT_TRUE(h.resize(5));
  EXPECT_EQ(h.data, block);  // kept
  EXPECT_EQ(h.size, 10u);
  EXPECT_EQ(h.data[0], 0xAB);  // a kept block is not touched without the zero flag

  ASSERT_TRUE(h.resize(5, true));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h.data[i], 0) << i;
  for (int i = 5; i < 10; ++i) EXPECT_EQ(h.data[i], 0xAB) << i;

  ASSERT_TRUE(h.resize(20));
  EXPECT_EQ(h.size, 20u);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(h.data[i], 0xAB) << "contents survive the reallocation";

  ASSERT_TRUE(h.resize(0));
  EXPECT_FALSE(h.hasData());
  EXPECT_EQ(h.size, 0u);

  heapmem one(1);
  EXPECT_EQ(one.data[0], 0);
  heapmem zeroed(64, true);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed.data[i], 0);
  EXPECT_TRUE(rec.reports().empty());
}

TEST_F(Containers, HeapmemFailuresKeepTheBufferUsable) {
  AllocGuard guard;
  heapmem h;
  ASSERT_TRUE(h.resize(8));
  std::uint8_t* block = h.data;
  EXPECT_FALSE(h.resize(std::size_t(heapmem::maxSize) + 1));
  EXPECT_EQ(h.data, block);
  EXPECT_EQ(h.size, 8u);

  vxAllocFailAfter(0);
  EXPECT_FALSE(h.resize(100));  // reallocation fails: the old block stays
  EXPECT_EQ(h.data, block);
  EXPECT_EQ(h.size, 8u);

  heapmem empty;
  vxAllocFailAfter(0);
  EXPECT_FALSE(empty.resize(4));
  EXPECT_FALSE(empty.hasData());

  vxAllocFailAfter(0);
  heapmem ctor(16);
  EXPECT_FALSE(ctor.hasData());
  EXPECT_EQ(rec.places(),
            (std::vector<std::string>{"heapmem:36", "heapmem:58", "heapmem:63", "heapmem:63", "heapmem:105"}));
}

}  // namespace
