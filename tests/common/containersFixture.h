// An element type that counts its constructions and destructions, and the fixture that checks none is left,
// for the tests of the growing heap buffer and of the fixed-capacity containers.
#pragma once

#include "common/vxalloc.h"
#include "tests/support/reportRecorder.h"

#include <gtest/gtest.h>

namespace vxtest {

struct AllocGuard {
  ~AllocGuard() { vxAllocFailReset(); }
};

// Counts live objects; each carries a value and a marker that a destroyed object loses.
struct Counted {
  static inline int live = 0;
  static inline int constructed = 0;
  int value;
  int alive = 0xC0FFEE;
  explicit Counted(int v) : value(v) {
    ++live;
    ++constructed;
  }
  Counted(const Counted& o) : value(o.value) {
    EXPECT_EQ(o.alive, 0xC0FFEE) << "copied from a destroyed element";
    ++live;
    ++constructed;
  }
  ~Counted() {
    EXPECT_EQ(alive, 0xC0FFEE) << "destroyed twice";
    alive = 0;
    --live;
  }
  bool operator==(const Counted& o) const { return value == o.value; }
  bool operator==(int v) const { return value == v; }
};

class Containers : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::live = 0;
    Counted::constructed = 0;
  }
  void TearDown() override { EXPECT_EQ(Counted::live, 0) << "leaked elements"; }
  ReportRecorder rec;
};

}  // namespace vxtest
