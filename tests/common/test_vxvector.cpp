// The fixed-capacity containers, with an element type that counts its constructions and destructions.
#include "common/MAC.h"
#include "common/stroka.h"
#include "common/vxalloc.h"
#include "common/vxvector.h"
#include "tests/common/containersFixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using vxtest::AllocGuard;
using vxtest::Containers;
using vxtest::Counted;

TEST_F(Containers, VxvectorFullAndBadIndex) {
  {
    vxvector<Counted, 3> v;
    EXPECT_EQ(v.capacity, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(v.push(vxNew<Counted>(i)));
    Counted* extra = vxNew<Counted>(99);
    EXPECT_FALSE(v.push(extra));  // the caller still owns it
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

TEST_F(Containers, FixedArrayPushEraseAndBadIndex) {
  fixedArray<std::uint32_t, 4> a;
  EXPECT_EQ(a.at(0), 0u);  // empty: the first slot is given, and it is a defined zero
  for (std::uint32_t v : {10u, 20u, 30u, 40u}) EXPECT_TRUE(a.push(v));
  EXPECT_FALSE(a.push(50));
  EXPECT_FALSE(a.pushUnique(20));  // held: refused without a report
  EXPECT_FALSE(a.pushUnique(60));  // full
  EXPECT_EQ(a.at(7), 10u);
  EXPECT_TRUE(a.erase(1));
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a.item[1], 30u);
  EXPECT_EQ(a.item[3], 40u);  // the former last slot keeps its old copy
  EXPECT_FALSE(a.erase(3));
  a.clear();
  EXPECT_EQ(a.countRef, 0u);
  EXPECT_TRUE(a.pushUnique(20));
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
