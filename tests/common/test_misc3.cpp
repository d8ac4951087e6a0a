// Folder deletion, neighbour-table look-ups, number and address files, one-line files, address scan.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/MAC.h"
#include "common/arpLookup.h"
#include "common/deleteTree.h"
#include "common/ipv4Text.h"
#include "common/smallFiles.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

namespace {

class misc3Test : public vxtest::TempInstallTest {
 protected:
  std::string native(const std::string& name) const { return install.root() + name; }
  // The same file as native(), in the UTF-16 form the functions under test take; native() serves
  // the test's own file calls.
  std::u16string path(const std::string& name) const { return vxtest::TempInstall::console(native(name)); }
  ReportRecorder rec;
};

// A kept file also keeps every folder above it: t/a and t stay, so the call returns false although
// everything else went.
TEST_F(misc3Test, deleteTreeKeepsWhatItIsTold) {
  install.writeFile(native("t/a/b/c/file"), "x");
  install.writeFile(native("t/a/x.vxrcpassword"), "secret");
  install.writeFile(native("t/top"), "x");
  // The list ends with a null pointer and holds bare file names, not paths; the entry matches two
  // levels down.
  const char16_t* keep[] = {u"x.vxrcpassword", nullptr};
  EXPECT_FALSE(deleteTree(path("t/").c_str(), false, keep));
  EXPECT_TRUE(install.exists(native("t/a/x.vxrcpassword")));
  EXPECT_FALSE(install.exists(native("t/a/b")));
  EXPECT_FALSE(install.exists(native("t/top")));
  // The kept file is no failure to report; only the folders that could not go are.
  for (auto& r : rec.reports()) EXPECT_EQ(r.text.find("x.vxrcpassword"), std::string::npos) << r.text;

  rec.clear();
  // A null list keeps nothing, so the file spared before goes now, and the folder t itself with
  // it.
  EXPECT_TRUE(deleteTree(path("t/").c_str(), false, nullptr));
  EXPECT_FALSE(install.exists(native("t")));
  EXPECT_TRUE(rec.reports().empty());
}

TEST_F(misc3Test, deleteTreeNeverFollowsALink) {
  install.writeFile(native("outside/precious"), "x");
  install.makeFolder(native("t"));
  ASSERT_EQ(::symlink(native("outside").c_str(), native("t/link").c_str()), 0);
  // True means that t is gone as well, so the link itself was removed while its target stayed.
  EXPECT_TRUE(deleteTree(path("t/").c_str(), false, nullptr));
  EXPECT_TRUE(install.exists(native("outside/precious")));
}

TEST_F(misc3Test, deleteTreeReportsWhatItCouldNotDelete) {
  install.writeFile(native("t/stuck"), "x");
  // Makes one removal fail with EACCES, which is the 13 in the report text. It is used up by that
  // call, so the next round has to set it again.
  vxfs::failNext(vxfs::Op::remove, path("t/stuck"), EACCES);
  EXPECT_FALSE(deleteTree(path("t/").c_str(), false, nullptr));
  ASSERT_EQ(rec.reports().size(), 1u);
  EXPECT_EQ(rec.reports()[0].text, "Not deleted: '" + vxfs::toUtf8(path("t/stuck")) + "' err 13.");
  vxfs::failNext(vxfs::Op::remove, path("t/stuck"), EACCES);
  // The second argument silences the reports but not the result, which is still false.
  EXPECT_FALSE(deleteTree(path("t/").c_str(), true, nullptr));
  EXPECT_EQ(rec.reports().size(), 1u);  // quiet
  EXPECT_TRUE(deleteTree(path("t/").c_str(), true, nullptr));
}

TEST_F(misc3Test, deleteTreeLeavesEntriesWhosePathWouldBeCut) {
  // folder + name beyond 259 units: cut, the path would name the kept file "vvv...v", which must survive.
  std::string folder = "t/";
  while (path(folder).size() < 220) folder += std::string(40, 'd') + "/";
  // The units already taken by the folder decide how many are left for a name within 259.
  std::size_t base = path(folder).size();
  // With a base of 230 this gives 29 times "v" and 24 more letters, 283 units in all. Cut at 259,
  // the path would end after the 29th "v", which is exactly the name of the second file.
  std::string longName = std::string(259 - base, 'v') + "ictim-with-a-longer-name";
  std::string cutName = longName.substr(0, 259 - base);
  install.writeFile(native(folder + longName), "x");
  install.writeFile(native(folder + cutName), "keep me");
  // Held in a variable because the keep list stores only a pointer into it.
  std::u16string kept = vxfs::fromUtf8(cutName);
  const char16_t* keep[] = {kept.c_str(), nullptr};
  EXPECT_FALSE(deleteTree(path(folder).c_str(), false, keep));
  EXPECT_EQ(install.readFile(native(folder + cutName)), "keep me");
  EXPECT_TRUE(install.exists(native(folder + longName)));
  // Only the long name is reported; the kept file beside it is not.
  ASSERT_EQ(rec.reports().size(), 1u);
  EXPECT_NE(rec.reports()[0].text.find("err 36."), std::string::npos);  // ENAMETOOLONG: never tried
}

// Builds one neighbour entry with the address in network byte order. The length is set to 6
// whatever the list holds, so callers pass six bytes.
arp::Entry entryOf(const char* ip, std::initializer_list<std::uint8_t> mac, bool valid = true) {
  arp::Entry e;
  inet_pton(AF_INET, ip, &e.ip);
  std::size_t i = 0;
  for (auto b : mac) e.phys[i++] = b;
  e.physLength = 6;
  e.valid = valid;
  return e;
}

TEST_F(misc3Test, neighbourTableLookUps) {
  arp::FixedNeighbourSource table;
  table.entries = {
      entryOf("192.0.2.1", {0, 0, 0, 0, 0, 0}),
      entryOf("192.0.2.2", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}, false),  // incomplete: skipped
      entryOf("192.0.2.1", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x02}),
      entryOf("192.0.2.3", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x03}),
      entryOf("192.0.2.4", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x03}),
  };
  // The source is shared by the process and points at a local table, so it has to be taken out
  // again before the test returns.
  arp::setNeighbourSource(&table);

  MAC mac;
  std::uint32_t ip = 0;
  inet_pton(AF_INET, "192.0.2.1", &ip);
  ASSERT_TRUE(arpFindMACByIP(&mac, ip));  // the all-zero entry is passed over
  // 17 characters for six hex pairs and five separators, plus the terminator.
  char text[18];
  EXPECT_STREQ(mac.toText(text), "AA:BB:CC:DD:EE:02");
  inet_pton(AF_INET, "192.0.2.2", &ip);
  // The only entry for this address is not valid, so the look-up fails although a MAC stands in
  // it.
  EXPECT_FALSE(arpFindMACByIP(&mac, ip));
  EXPECT_FALSE(arpFindMACByIP(&mac, 0));

  MAC two;
  ASSERT_TRUE(two.parse("AA:BB:CC:DD:EE:02", ':'));
  std::uint32_t found = 0;
  EXPECT_TRUE(arpFindIPByMAC(two, &found));
  inet_pton(AF_INET, "192.0.2.1", &ip);
  EXPECT_EQ(found, ip);
  MAC three;
  ASSERT_TRUE(three.parse("AA:BB:CC:DD:EE:03", ':'));
  EXPECT_FALSE(arpFindIPByMAC(three, &found));  // two addresses for one MAC
  EXPECT_FALSE(arpFindIPByMAC(three, nullptr));
  auto lines = rec.lines();
  int searches = 0, finds = 0;
  for (auto& l : lines) {
    searches += l.find("Search in ARP table for MAC AA:BB:CC:DD:EE:03") != std::string::npos;
    finds += l.find("Found in ARP table for IP 192.0.2.3") != std::string::npos;
  }
  // Two calls asked for this MAC but only one search was logged: the null out pointer is refused
  // before the search begins.
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(finds, 1);
  EXPECT_EQ(rec.places().size(), 2u);  // address 0 and the null out pointer

  // A table that cannot be read gives false even for the MAC that was found before.
  table.fail = true;
  EXPECT_FALSE(arpFindIPByMAC(two, &found));
  arp::setNeighbourSource(nullptr);
}

TEST_F(misc3Test, numberFiles) {
  struct {
    std::string bytes;
    bool decimal;
    int value;
    // Needed beside the value, because -1 stands for every failure: an empty file gives it
    // silently, malformed text gives it with a report.
    bool reported;
  } cases[] = {
      {"1", true, 1, false},
      {"1\n", true, 1, false},
      {"1\r\n", true, -1, true},
      {" -12 \t", true, -12, false},
      {"1f", false, 31, false},
      {"-A", false, -10, false},
      {"1x", true, -1, true},
      {"", true, -1, false},
      {std::string("\0"
                   "5",
                   2),
       true, -1, true},
  };
  int i = 0;
  for (auto& c : cases) {
    // Each case gets its own file, so no content is left over from the one before.
    std::string name = "n" + std::to_string(i++);
    install.writeFile(native(name), c.bytes);
    rec.clear();
    EXPECT_EQ(readNumberFile(c.decimal, false, path(name).c_str()), c.value) << c.bytes;
    EXPECT_EQ(!rec.reports().empty(), c.reported) << c.bytes;
  }
  rec.clear();
  EXPECT_EQ(readDecimalFile(path("missing").c_str()), -1);
  EXPECT_TRUE(rec.reports().empty());
  install.writeFile(native("boot_type"), "2");
  // The folder fills the "%s" of the format; a lone "2" reads the same in both bases.
  EXPECT_EQ(readDecimalFileF(u"%sboot_type", path("").c_str()), 2);
  EXPECT_EQ(readHexFileF(u"%sboot_type", path("").c_str()), 2);
}

TEST_F(misc3Test, waitingNumberReadOutlastsABriefWriter) {
  install.writeFile(native("flag"), "7");
  // Opened for appending so that the stored 7 survives; the open handle alone is what gets in the
  // reader's way.
  int writer = vxfs::open(path("flag"), vxfs::OpenMode::append);
  ASSERT_GE(writer, 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    vxfs::close(writer);
  });
  EXPECT_EQ(readDecimalFileWaitF(u"%s", path("flag").c_str()), 7);
  // Joined before the handle is used again, and because destroying a thread that is still joinable
  // ends the program.
  release.join();
  EXPECT_TRUE(rec.reports().empty());
  // Without waiting, a file held by a writer reads as no number.
  writer = vxfs::open(path("flag"), vxfs::OpenMode::append);
  EXPECT_EQ(readDecimalFile(path("flag").c_str()), -1);
  vxfs::close(writer);
}

TEST_F(misc3Test, addressFilesAndScan) {
  install.writeFile(native("ip"), "192.0.2.7\r\n");
  install.writeFile(native("bad"), "192.0.2.700\n");
  // The literal is split because a 1 straight after \xFE would be read as part of the hex escape.
  // The first two bytes are the UTF-16 little-endian mark, and such a file is refused without a
  // report.
  install.writeFile(native("wide"), "\xFF\xFE"
                                    "1\0");
  std::uint32_t ip = 0;
  EXPECT_TRUE(readIPFile(path("ip").c_str(), &ip));
  // The bytes C0 00 02 07 lie in memory in network order, which a little-endian machine reads as
  // 0x070200C0. scanIPv4 below yields the other order, with the first number in the highest byte,
  // so the two results must not be mixed.
  EXPECT_EQ(ip, 0x070200C0u);
  EXPECT_FALSE(readIPFile(path("wide").c_str(), &ip));
  EXPECT_FALSE(readIPFile(path("missing").c_str(), &ip));
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_FALSE(readIPFile(path("bad").c_str(), &ip));
  EXPECT_EQ(rec.reports().size(), 1u);

  std::uint32_t v = 0;
  EXPECT_TRUE(scanIPv4("10.1.2.3 trailing", &v));
  EXPECT_EQ(v, 0x0A010203u);
  EXPECT_TRUE(scanIPv4("300.1.2.3", &v));  // numbers above 255 are not refused
  EXPECT_FALSE(scanIPv4("10.1.2", &v));
  EXPECT_FALSE(scanIPv4(nullptr, &v));
}

TEST_F(misc3Test, oneLineFilesReplaceTheOldContentWhole) {
  EXPECT_TRUE(writeLineFile(path("WOLport").c_str(), "%d", 9));
  EXPECT_EQ(install.readFile(native("WOLport")), "9\n");
  std::string longText(300, 'x');
  EXPECT_TRUE(writeLineFile(path("long").c_str(), "%s", longText.c_str()));
  // The line is limited to 255 characters, line feed included; text that is too long is cut and
  // the call still returns true.
  EXPECT_EQ(install.readFile(native("long")), std::string(255, 'x'));  // no room for the "\n"
  // After a failed write the old "9\n" must still be there, so a reader finds either the old line
  // or the new one.
  vxfs::failNext(vxfs::Op::write, path("WOLport"), ENOSPC);
  EXPECT_FALSE(writeLineFile(path("WOLport").c_str(), "%d", 10));
  EXPECT_EQ(install.readFile(native("WOLport")), "9\n");
}

}  // namespace
