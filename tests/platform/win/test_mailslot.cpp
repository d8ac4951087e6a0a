#include "platform/win/mailslot.h"
#include "tests/support/longPath.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/tempInstall.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class mailslotTest : public vxtest::TempInstallTest {};
using vxtest::filesIn;

constexpr const char* kSlotName = "\\\\.\\mailslot\\VXCInstance";

TEST_F(mailslotTest, messagesKeepTheirBoundaries) {
  int err = -1;
  mailslot::Handle slot = mailslot::create(kSlotName, 128, 1000, &err);
  ASSERT_NE(slot, mailslot::invalid);
  EXPECT_NE(slot, 0);
  EXPECT_EQ(err, 0);
  mailslot::Handle w = mailslot::open(kSlotName);
  ASSERT_NE(w, mailslot::invalid);
  ASSERT_TRUE(mailslot::write(w, "8", 1));
  ASSERT_TRUE(mailslot::write(w, "kill", 4));
  char buf[128];
  std::uint32_t got = 0;
  ASSERT_TRUE(mailslot::read(slot, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "8");
  ASSERT_TRUE(mailslot::read(slot, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "kill");
  mailslot::close(w);
  mailslot::close(slot);
}

TEST_F(mailslotTest, aLiveOwnerHoldsTheNameAStaleSocketDoesNot) {
  mailslot::Handle slot = mailslot::create(kSlotName, 128, 0);
  ASSERT_NE(slot, mailslot::invalid);
  int err = 0;
  EXPECT_EQ(mailslot::create(kSlotName, 128, 0, &err), mailslot::invalid);
  EXPECT_EQ(err, mailslot::errAlreadyExists);
  mailslot::Handle w = mailslot::open(kSlotName);
  mailslot::close(slot);
  EXPECT_FALSE(mailslot::write(w, "8", 1, &err));  // the owner went away
  EXPECT_EQ(err, mailslot::errFileNotFound);
  mailslot::close(w);
  EXPECT_EQ(mailslot::open(kSlotName, &err), mailslot::invalid);
  EXPECT_EQ(err, mailslot::errFileNotFound);

  // An owner that dies without closing leaves its socket file; the next creator takes the name over.
  pid_t child = ::fork();
  if (child == 0) {
    mailslot::Handle h = mailslot::create(kSlotName, 128, 0);
    ::_exit(h == mailslot::invalid ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(install.exists(install.runFolder() + "mailslot/VXCInstance"));
  slot = mailslot::create(kSlotName, 128, 0, &err);
  EXPECT_NE(slot, mailslot::invalid) << err;
  mailslot::close(slot);
}

TEST_F(mailslotTest, sizeLimitsAndTimeouts) {
  mailslot::Handle slot = mailslot::create(kSlotName, 8, 50);
  mailslot::Handle w = mailslot::open(kSlotName);
  ASSERT_NE(w, mailslot::invalid);
  mailslot::write(w, "too long for it", 15);  // over the slot's limit: never delivered
  mailslot::write(w, "1234567", 7);
  char buf[8];
  std::uint32_t got = 0;
  int err = 0;
  EXPECT_FALSE(mailslot::read(slot, buf, 4, &got, &err));  // the caller's buffer is too small: kept
  EXPECT_EQ(err, mailslot::errInsufficientBuffer);
  std::uint32_t next = 0;
  EXPECT_TRUE(mailslot::nextMessageSize(slot, &next));
  EXPECT_EQ(next, 7u);
  ASSERT_TRUE(mailslot::read(slot, buf, sizeof buf, &got, &err));
  EXPECT_EQ(std::string(buf, got), "1234567");
  EXPECT_FALSE(mailslot::read(slot, buf, sizeof buf, &got, &err));
  EXPECT_EQ(err, mailslot::errSemTimeout);
  mailslot::close(w);
  mailslot::close(slot);
}

TEST_F(mailslotTest, theRuntimeFolderIsPrivate) {
  mailslot::Handle slot = mailslot::create(kSlotName, 0, 0);
  ASSERT_NE(slot, mailslot::invalid);
  struct stat st {};
  ASSERT_EQ(::stat((install.runFolder() + "mailslot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  mailslot::close(slot);

  // A mailslot folder that others may write into is refused, not used.
  ::chmod((install.runFolder() + "mailslot").c_str(), 0777);
  int err = 0;
  EXPECT_EQ(mailslot::create(kSlotName, 0, 0, &err), mailslot::invalid);
  EXPECT_EQ(err, mailslot::errAccessDenied);
}

// Whichever way a slot lived, closing it removes its socket file and its lock file: a console that opens a
// reply slot per query must not fill the folder.
TEST_F(mailslotTest, aClosedSlotLeavesNothingBehind) {
  const std::string folder = install.runFolder() + "mailslot";
  struct row {
    const char* name;
    bool deadOwnerFirst;  // an owner that died left its files for this one to take over
    bool messages;        // a message is written and read, then a read times out
  };
  const row rows[] = {
      {"created and closed", false, false},
      {"a reply read and a timed-out read", false, true},
      {"taken over from an owner that died", true, false},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string name = "\\\\.\\mailslot\\ZAZODIReceiver_" + std::to_string(++n);
    if (r.deadOwnerFirst) {
      pid_t child = ::fork();
      if (child == 0) ::_exit(mailslot::create(name, 128, 0) == mailslot::invalid ? 1 : 0);
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_EQ(WEXITSTATUS(status), 0);
      EXPECT_FALSE(filesIn(folder).empty());
    }
    mailslot::Handle slot = mailslot::create(name, 128, 50);
    ASSERT_NE(slot, mailslot::invalid);
    if (r.messages) {
      mailslot::Handle w = mailslot::open(name);
      ASSERT_NE(w, mailslot::invalid);
      ASSERT_TRUE(mailslot::write(w, "kill", 4));
      mailslot::close(w);
      char buf[16];
      std::uint32_t got = 0;
      EXPECT_TRUE(mailslot::read(slot, buf, sizeof buf, &got));
      EXPECT_FALSE(mailslot::read(slot, buf, sizeof buf, &got));
    }
    EXPECT_TRUE(mailslot::close(slot));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
  }
}

// Owners that come and go on one name while others try to take it: never two owners at once, though each
// one that closes removes the lock file the others may have opened.
TEST_F(mailslotTest, oneOwnerAtATimeWhileOwnersComeAndGo) {
  std::atomic<int> owners{0}, most{0}, taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        mailslot::Handle h = mailslot::create(kSlotName, 128, 0);
        if (h == mailslot::invalid) continue;
        const int now = ++owners;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++taken;
        std::this_thread::yield();
        --owners;
        mailslot::close(h);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(filesIn(install.runFolder() + "mailslot"), std::vector<std::string>{});
}

// The run folder lies wherever the installation does: the instance guard's slot and a reply slot are made,
// written and read, and leave nothing behind, whatever the length of their sockets' paths.
TEST_F(mailslotTest, madeAndReachedWhateverTheLengthOfTheRunFolder) {
  for (int length : vxtest::socketPathLengths) {
    const std::string run = vxtest::folderForLength(install.root(), "mailslot/VXCInstance", length);
    if (run.empty()) continue;
    SCOPED_TRACE(std::to_string(length) + " bytes");
    vxtest::ScopedEnv env("VARNEX_RUN", run.c_str());
    ASSERT_EQ(mailslot::socketPath(kSlotName), run + "mailslot/VXCInstance");
    int err = 0;
    mailslot::Handle slot = mailslot::create(kSlotName, 128, 1000, &err);
    ASSERT_NE(slot, mailslot::invalid) << err;
    mailslot::Handle reply = mailslot::create("\\\\.\\mailslot\\VXC_0a1b2c3", 128, 1000, &err);
    ASSERT_NE(reply, mailslot::invalid) << err;
    EXPECT_EQ(mailslot::create(kSlotName, 128, 0, &err), mailslot::invalid);  // the live owner still holds it
    EXPECT_EQ(err, mailslot::errAlreadyExists);
    mailslot::Handle w = mailslot::open(kSlotName, &err);
    ASSERT_NE(w, mailslot::invalid) << err;
    ASSERT_TRUE(mailslot::write(w, "8", 1));
    char buf[16];
    std::uint32_t got = 0;
    ASSERT_TRUE(mailslot::read(slot, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "8");
    for (mailslot::Handle h : {w, reply, slot}) mailslot::close(h);
    EXPECT_EQ(filesIn(run + "mailslot"), std::vector<std::string>{});
  }
  const std::string tooLong = std::string("\\\\.\\mailslot\\") + std::string(100, 'n');
  int err = 0;
  EXPECT_EQ(mailslot::create(tooLong, 128, 0, &err), mailslot::invalid);
  EXPECT_EQ(err, mailslot::errInvalidName);
  EXPECT_EQ(mailslot::open(tooLong, &err), mailslot::invalid);
  EXPECT_EQ(err, mailslot::errInvalidName);
}

TEST(mailslotNames, onlyLocalSlotNamesMapIntoTheFolder) {
  EXPECT_EQ(mailslot::socketPath("\\\\.\\mailslot\\ZAZODIReceiver_7").substr(mailslot::runtimeFolder().size()),
            "mailslot/ZAZODIReceiver_7");
  for (const char* bad : {"\\\\.\\pipe\\x", "\\\\.\\mailslot\\", "\\\\.\\mailslot\\..", "\\\\.\\mailslot\\a/b"})
    EXPECT_EQ(mailslot::socketPath(bad), "") << bad;
}

}  // namespace
