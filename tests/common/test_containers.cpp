// The growing heap buffer and the fixed-capacity containers, with an element type that counts
// its constructions and destructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/MAC.h"
#include "common/heapmem.h"
#include "common/stroka.h"
#include "common/vxalloc.h"
#include "common/vxvector.h"
#include "tests/support/reportRecorder.h"

namespace {

// Exercises heapmem, vxvector and fixedArray at their limits: growth, refused pushes, bad indexes,
// copies and allocations made to fail. Counted elements tally live objects in static counters that
// the fixture zeroes before each test and checks after it, so a leak shows up as a failure. The
// fixture also keeps a recorder, and several tests end by comparing its ordered report places with
// the failing calls they made. Tests that inject allocation failures first declare a guard whose
// destructor lifts the injection, even when an ASSERT leaves the test early.
struct AllocGuard {
  ~AllocGuard() { vxAllocFailReset(); }
};

// Counts live objects; each carries a value and a marker that a destroyed object loses.
struct Counted {
  static inline int live = 0;
  static inline int constructed = 0;
  int value;
  // This initialiser also sets the marker in a copy, since the copy constructor takes over only
  // the value.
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
  // Runs after the test body has returned and its local containers are destroyed, so elements they
  // still owned must be gone by now.
  void TearDown() override { EXPECT_EQ(Counted::live, 0) << "leaked elements"; }
  ReportRecorder rec;
};

// ---- heapmem ---------------------------------------------------------------------------------

TEST_F(Containers, HeapmemGrowsOnlyAndClearsWhatItIsTold) {
  heapmem h;
  EXPECT_FALSE(h.hasData());
  ASSERT_TRUE(h.resize(10));
  EXPECT_EQ(h.sizeRef, 10u);
  EXPECT_EQ(h.dataRef[0], 0);  // a fresh block starts as an empty text
  EXPECT_EQ(h.dataRef[1], 0);
  std::memset(h.data, 0xAB, 10);

  std::uint8_t* block = h.data;
  // A request below the held size succeeds without shrinking: after 10, asking for 5 leaves size
  // at 10.
  ASSERT_TRUE(h.resize(5));
  EXPECT_EQ(h.data, block);  // kept
  EXPECT_EQ(h.size, 10u);
  EXPECT_EQ(h.data[0], 0xAB);  // a kept block is not touched without the zero flag

  // The flag clears the five bytes asked for, not the ten held; blanking the whole block takes a
  // request for its full size.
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
  // The cast comes before the addition, so the sum is worked out in size_t and cannot wrap round
  // in a narrower type.
  EXPECT_FALSE(h.resize(std::size_t(heapmem::maxSize) + 1));
  EXPECT_EQ(h.data, block);
  EXPECT_EQ(h.size, 8u);

  // The argument is how many allocations still succeed: 0 fails the next one, 1 lets one through
  // first.
  vxAllocFailAfter(0);
  EXPECT_FALSE(h.resize(100));  // reallocation fails: the old block stays
  EXPECT_EQ(h.data, block);
  EXPECT_EQ(h.size, 8u);

  heapmem empty;
  vxAllocFailAfter(0);
  EXPECT_FALSE(empty.resize(4));
  EXPECT_FALSE(empty.hasData());

  vxAllocFailAfter(0);
  // A constructor has no result to return, so hasData() is how a caller learns that the allocation
  // failed.
  heapmem ctor(16);
  EXPECT_FALSE(ctor.hasData());
  EXPECT_EQ(rec.places(),
            (std::vector<std::string>{"heapmem:36", "heapmem:58", "heapmem:63", "heapmem:63", "heapmem:105"}));
}

// ---- vxvector --------------------------------------------------------------------------------

TEST_F(Containers, VxvectorFullAndBadIndex) {
  {
    // The inner scope destroys the vector with three elements still in it and no deleteAll, so its
    // destructor has to free them for live to end at 0.
    vxvector<Counted, 3> v;
    EXPECT_EQ(v.capacity, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(v.push(vxNew<Counted>(i)));
    Counted* extra = vxNew<Counted>(99);
    EXPECT_FALSE(v.push(extra));  // the caller still owns it
    // 99 equals no element, so this refusal comes from the full vector and is reported, unlike the
    // refusal of an equal element.
    EXPECT_FALSE(v.addUnique(extra));
    EXPECT_EQ(v.countRef, 3u);
    EXPECT_EQ(extra->value, 99);
    delete extra;

    EXPECT_EQ(v.at(3), nullptr);
    EXPECT_EQ(v.at(2)->value, 2);
    EXPECT_FALSE(v.removeAt(3));
    EXPECT_EQ(v.count, 3u);
  }
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"vxvector:199", "vxvector:212", "vxvector:284", "vxvector:239"}));
}

TEST_F(Containers, VxvectorRemoveShiftsAndDestroys) {
  vxvector<Counted, 4> v;
  for (int i = 0; i < 3; ++i) v.push(vxNew<Counted>(10 + i));
  ASSERT_TRUE(v.removeAt(0));
  EXPECT_EQ(Counted::live, 2);
  EXPECT_EQ(v.count, 2u);
  EXPECT_EQ(v.item[0]->value, 11);
  EXPECT_EQ(v.item[1]->value, 12);
  // The slot vacated by the shift is nulled; otherwise 12 would be held by two slots and could be
  // destroyed twice.
  EXPECT_EQ(v.item[2], nullptr);
  EXPECT_FALSE(v.removeAt(2));

  EXPECT_TRUE(v.removeValue(12));
  EXPECT_FALSE(v.removeValue(12));
  EXPECT_EQ(Counted::live, 1);

  Counted* same = vxNew<Counted>(11);
  EXPECT_FALSE(v.addUnique(same));  // an equal element is refused without a report
  delete same;
  EXPECT_TRUE(v.addUnique(vxNew<Counted>(5)));

  v.deleteAll();
  EXPECT_EQ(v.count, 0u);
  EXPECT_EQ(Counted::live, 0);
  v.deleteAll();  // again: nothing left to free
  EXPECT_EQ(rec.places(), std::vector<std::string>{"vxvector:239"});
}

TEST_F(Containers, VxvectorCopiesAreDeepAndSelfAssignmentIsSafe) {
  vxvector<Counted, 4> a;
  for (int i = 0; i < 3; ++i) a.push(vxNew<Counted>(i));
  vxvector<Counted, 4> b(a);
  EXPECT_EQ(b.count, 3u);
  // countRef has to refer to the copy's own count; a memberwise copy would leave it bound to the
  // count of a.
  EXPECT_EQ(&b.countRef, &b.count);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_NE(b.item[i], a.item[i]);
    EXPECT_EQ(b.item[i]->value, static_cast<int>(i));
  }
  EXPECT_EQ(Counted::live, 6);

  vxvector<Counted, 4> c;
  c.push(vxNew<Counted>(42));
  c = a;  // the old element is destroyed, the three are copied
  EXPECT_EQ(c.count, 3u);
  EXPECT_EQ(Counted::live, 9);

  auto& alias = a;
  a = alias;  // must neither free nor copy from freed elements
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a.item[2]->value, 2);
  EXPECT_EQ(Counted::live, 9);

  a.deleteAll();
  b.deleteAll();
  c.deleteAll();
}

TEST_F(Containers, VxvectorCopyUnderAllocationFailureKeepsOwnershipStraight) {
  AllocGuard guard;
  vxvector<Counted, 4> a;
  for (int i = 0; i < 3; ++i) a.push(vxNew<Counted>(i));
  vxAllocFailAfter(1);  // the second element copy fails
  vxvector<Counted, 4> b(a);
  // Copying stops at the failure and count covers only what was made, so deleteAll on b frees one
  // element and leaves the three in a alone.
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(b.item[0]->value, 0);
  EXPECT_EQ(b.item[1], nullptr);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"vxvector:165"});
  a.deleteAll();
  b.deleteAll();
}

TEST_F(Containers, VxvectorOfNamesAndMACs) {
  vxvector<stroka<char>, 100> names;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(names.push(vxNew<stroka<char>>(("t" + std::to_string(i)).c_str())));
  stroka<char>* extra = vxNew<stroka<char>>("t100");
  EXPECT_FALSE(names.push(extra));  // the 101st name stays the caller's
  EXPECT_EQ(names.count, 100u);
  extra->destroy();
  EXPECT_TRUE(names.removeValue("t50"));
  EXPECT_FALSE(names.removeValue("t5000"));
  EXPECT_EQ(names.count, 99u);
  names.deleteAll();

  vxvector<MAC, 1024> macs;
  const std::uint8_t raw[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(macs.addUnique(vxNew<MAC>(raw)));
  MAC* dup = vxNew<MAC>(raw);
  EXPECT_FALSE(macs.addUnique(dup));
  delete dup;
  EXPECT_TRUE(macs.removeValue(MAC(raw)));
  EXPECT_EQ(rec.places(), std::vector<std::string>{"vxvector:199"});
}

// ---- fixedArray ------------------------------------------------------------------------------

TEST_F(Containers, FixedArrayPushEraseAndBadIndex) {
  fixedArray<std::uint32_t, 4> a;
  EXPECT_EQ(a.at(0), 0u);  // empty: the first slot is given, and it is a defined zero
  for (std::uint32_t v : {10u, 20u, 30u, 40u}) EXPECT_TRUE(a.push(v));
  EXPECT_FALSE(a.push(50));
  EXPECT_FALSE(a.pushUnique(20));  // held: refused without a report
  EXPECT_FALSE(a.pushUnique(60));  // full
  // 7 is outside the four elements, so slot 0 answers with 10; the value alone does not tell this
  // from a valid read.
  EXPECT_EQ(a.at(7), 10u);
  EXPECT_TRUE(a.erase(1));
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a.item[1], 30u);
  EXPECT_EQ(a.item[3], 40u);  // the former last slot keeps its old copy
  EXPECT_FALSE(a.erase(3));
  a.clear();
  EXPECT_EQ(a.countRef, 0u);
  EXPECT_TRUE(a.pushUnique(20));
  // In call order: at(0) while empty, push(50), pushUnique(60), at(7) and erase(3). Both at()
  // calls report at 436.
  EXPECT_EQ(rec.places(),
            (std::vector<std::string>{"vxvector:436", "vxvector:380", "vxvector:392", "vxvector:436", "vxvector:473"}));

  fixedArray<std::uint32_t, 4> copy(a);
  EXPECT_EQ(&copy.countRef, &copy.count);
  EXPECT_EQ(copy.count, 1u);
  auto& self = copy;
  copy = self;
  EXPECT_EQ(copy.at(0), 20u);
}

TEST_F(Containers, FixedArrayOfRecordsStartsDefined) {
  struct Record {
    std::uint32_t address;
    char name[16];
    // Only the address is compared, so pushUnique treats two records with address 7 as equal
    // whatever their names.
    bool operator==(const Record& o) const { return address == o.address; }
  };
  // On the stack, where nothing is zeroed for us: a bad index must still read defined bytes.
  fixedArray<Record, 256> records;
  const Record& r = records.at(300);
  EXPECT_EQ(r.address, 0u);
  EXPECT_EQ(r.name[0], 0);
  Record x{7, "eth0"};
  EXPECT_TRUE(records.pushUnique(x));
  EXPECT_FALSE(records.pushUnique(x));
}

}  // namespace
