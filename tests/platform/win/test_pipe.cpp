#include "platform/win/pipe.h"
#include "tests/support/longPath.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/tempInstall.h"
#include "tests/support/toolProcess.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kPipeName = "\\\\.\\pipe\\varnex_test";

class pipeTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install{vxtest::TempInstall::Options{false, false}};
  std::vector<vxpipe::Handle> toClose;
  void TearDown() override {
    for (auto h : toClose) vxpipe::close(h);
    vxpipe::setRefusalHook(nullptr, nullptr);
  }
  vxpipe::Handle keep(vxpipe::Handle h) {
    if (h != vxpipe::invalid) toClose.push_back(h);
    return h;
  }
  // A server instance with one connected client.
  void connectPair(vxpipe::Handle& server, vxpipe::Handle& client) {
    server = keep(vxpipe::create(kPipeName, 4));
    ASSERT_NE(server, vxpipe::invalid);
    std::thread t([&] { client = keep(vxpipe::open(kPipeName)); });
    ASSERT_TRUE(vxpipe::connect(server));
    t.join();
    ASSERT_NE(client, vxpipe::invalid);
  }
};

TEST_F(pipeTest, namesMapIntoThePrivatePipeFolder) {
  EXPECT_EQ(vxpipe::socketPath(kPipeName), install.runFolder() + "pipe/varnex_test");
  EXPECT_EQ(vxpipe::socketPath("\\\\.\\PIPE\\x"), install.runFolder() + "pipe/x");
  for (const char* bad :
       {"\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a/b", "\\\\.\\pipe\\a\\b", "pipe\\x", "\\\\.\\mailslot\\x"})
    EXPECT_EQ(vxpipe::socketPath(bad), "") << bad;
  int error = 0;
  EXPECT_EQ(vxpipe::open(kPipeName, &error), vxpipe::invalid);
  EXPECT_EQ(error, vxpipe::errFileNotFound);
  vxpipe::Handle s = keep(vxpipe::create(kPipeName, 1));
  ASSERT_NE(s, vxpipe::invalid);
  struct stat st {};
  ASSERT_EQ(stat((install.runFolder() + "pipe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(pipeTest, messagesKeepTheirBoundariesAndAnEmptyOneIsNotAClose) {
  vxpipe::Handle server = vxpipe::invalid, client = vxpipe::invalid;
  connectPair(server, client);
  std::string big(5000, 'q');
  big[4095] = 'A';
  ASSERT_TRUE(vxpipe::write(client, "abc", 3));
  ASSERT_TRUE(vxpipe::write(client, "", 0));
  ASSERT_TRUE(vxpipe::write(client, big.data(), std::uint32_t(big.size())));
  ASSERT_TRUE(vxpipe::write(client, "after", 5));
  char buf[4096];
  std::uint32_t got = 99;
  int error = 0;
  ASSERT_TRUE(vxpipe::read(server, buf, sizeof buf, &got, &error));
  EXPECT_EQ(std::string(buf, got), "abc");
  ASSERT_TRUE(vxpipe::read(server, buf, sizeof buf, &got, &error));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(vxpipe::read(server, buf, sizeof buf, &got, &error));
  EXPECT_EQ(error, vxpipe::errMoreData);
  EXPECT_EQ(got, 4096u);
  EXPECT_EQ(buf[4095], 'A');
  ASSERT_TRUE(vxpipe::read(server, buf, sizeof buf, &got, &error));  // the next message is whole
  EXPECT_EQ(std::string(buf, got), "after");
  // Both directions.
  ASSERT_TRUE(vxpipe::write(server, "back", 4));
  ASSERT_TRUE(vxpipe::read(client, buf, sizeof buf, &got, &error));
  EXPECT_EQ(std::string(buf, got), "back");
  // A peer that goes away mid-message or between messages: broken pipe.
  const unsigned char cut[] = {10, 0, 0, 0, 'x'};
  ASSERT_TRUE(vxpipe::writeRaw(client, cut, sizeof cut));
  vxpipe::close(client);
  EXPECT_FALSE(vxpipe::read(server, buf, sizeof buf, &got, &error));
  EXPECT_EQ(error, vxpipe::errBrokenPipe);
}

TEST_F(pipeTest, instanceLimitAndWaitingForAFreeOne) {
  std::vector<vxpipe::Handle> instances;
  for (int i = 0; i < 3; ++i) instances.push_back(keep(vxpipe::create(kPipeName, 3)));
  for (auto h : instances) EXPECT_NE(h, vxpipe::invalid);
  int error = 0;
  EXPECT_EQ(vxpipe::create(kPipeName, 3, &error), vxpipe::invalid);
  EXPECT_EQ(error, vxpipe::errPipeBusy);
  EXPECT_EQ(vxpipe::instanceCount(kPipeName), 3u);
  EXPECT_FALSE(vxpipe::waitFreeInstance(kPipeName, 3, 20));
  std::thread freer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    vxpipe::close(instances[0]);
  });
  EXPECT_TRUE(vxpipe::waitFreeInstance(kPipeName, 3, 5000));
  freer.join();
  EXPECT_NE(keep(vxpipe::create(kPipeName, 3)), vxpipe::invalid);
}

TEST_F(pipeTest, closingAnInstanceEndsItsWaitForAClient) {
  vxpipe::Handle h = vxpipe::create(kPipeName, 1);
  ASSERT_NE(h, vxpipe::invalid);
  EXPECT_FALSE(vxpipe::peerUser(h, nullptr)) << "no peer while it waits";
  EXPECT_FALSE(vxpipe::peerUser(vxpipe::invalid, nullptr));
  std::atomic<int> result{-1};
  int error = 0;
  std::thread waiter([&] { result = vxpipe::connect(h, &error) ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  vxpipe::close(h);
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(error, vxpipe::errInvalidHandle);
  // The last instance gone, the name is free again and nobody answers on it.
  EXPECT_EQ(vxpipe::open(kPipeName, &error), vxpipe::invalid);
}

// A close that comes after connect() has found its instance and before it waits ends the wait too (the test
// closes the instance at that moment, from the waiter itself); a wait left hanging fails (the test program then
// ends with the waiter still waiting). The name stays served by a second instance.
TEST_F(pipeTest, aCloseBeforeTheWaitBeginsEndsIt) {
  vxpipe::Handle keepServed = vxpipe::create(kPipeName, 2);
  ASSERT_NE(keepServed, vxpipe::invalid);
  vxpipe::Handle h = vxpipe::create(kPipeName, 2);
  ASSERT_NE(h, vxpipe::invalid);
  vxpipe::connectFoundForTests = [](vxpipe::Handle found) { vxpipe::close(found); };
  auto ended = std::make_shared<std::promise<bool>>();
  std::future<bool> result = ended->get_future();
  int error = 0;
  std::thread([h, ended, &error] { ended->set_value(vxpipe::connect(h, &error)); }).detach();
  const bool done = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  vxpipe::connectFoundForTests = nullptr;
  ASSERT_TRUE(done) << "the wait goes on after its instance was closed";
  EXPECT_FALSE(result.get());
  EXPECT_EQ(error, vxpipe::errInvalidHandle);
  vxpipe::close(keepServed);
}

// The last instance of a name closed, its socket file and lock file are gone; the name can be served again.
TEST_F(pipeTest, theLastInstanceClosedLeavesNothingBehind) {
  const std::string folder = install.runFolder() + "pipe";
  auto files = [&] { return vxtest::filesIn(folder); };
  for (int round = 0; round < 2; ++round) {
    vxpipe::Handle server = vxpipe::invalid, client = vxpipe::invalid;
    connectPair(server, client);
    vxpipe::Handle second = vxpipe::create(kPipeName, 4);
    ASSERT_NE(second, vxpipe::invalid);
    for (vxpipe::Handle h : {client, server}) {
      vxpipe::close(h);
      std::erase(toClose, h);
    }
    EXPECT_FALSE(files().empty());  // one instance still serves the name
    vxpipe::close(second);
    EXPECT_EQ(files(), std::vector<std::string>{}) << "round " << round;
  }
}

TEST_F(pipeTest, anotherProcessCannotServeTheSameName) {
  vxpipe::Handle h = keep(vxpipe::create(kPipeName, 2));
  ASSERT_NE(h, vxpipe::invalid);
  // A fresh process, not a fork: a fork would share this process's instance table and lock.
  const std::string helper = vxtest::helperPath("vxtest_pipe_create");
  ASSERT_FALSE(helper.empty()) << "tests/helpers/vxtest_pipe_create is not built";
  vxtest::ToolProcess other({helper, kPipeName, "2"});
  EXPECT_EQ(other.line(), "refused " + std::to_string(vxpipe::errAccessDenied));
  EXPECT_EQ(other.wait(), 0);
}

// The run folder lies wherever the installation does: the pipe is served and reached, and leaves nothing behind,
// whatever the length of its socket's path.
TEST_F(pipeTest, servedWhateverTheLengthOfTheRunFolder) {
  for (int length : vxtest::socketPathLengths) {
    const std::string run = vxtest::folderForLength(install.root(), "pipe/varnex_test", length);
    if (run.empty()) continue;
    SCOPED_TRACE(std::to_string(length) + " bytes");
    vxtest::ScopedEnv env("VARNEX_RUN", run.c_str());
    ASSERT_EQ(vxpipe::socketPath(kPipeName), run + "pipe/varnex_test");
    int error = 0;
    vxpipe::Handle server = vxpipe::create(kPipeName, 1, &error);
    ASSERT_NE(server, vxpipe::invalid) << error;
    vxpipe::Handle client = vxpipe::invalid;
    std::thread t([&] { client = vxpipe::open(kPipeName); });
    ASSERT_TRUE(vxpipe::connect(server));
    t.join();
    ASSERT_NE(client, vxpipe::invalid);
    ASSERT_TRUE(vxpipe::write(client, "line", 4));
    char buf[8];
    std::uint32_t got = 0;
    ASSERT_TRUE(vxpipe::read(server, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "line");
    vxpipe::close(client);
    vxpipe::close(server);
    EXPECT_EQ(vxtest::filesIn(run + "pipe"), std::vector<std::string>{});
  }
  // Only a name too long to be reached even through its folder is refused, and nothing is left of it.
  const std::string tooLong = std::string("\\\\.\\pipe\\") + std::string(100, 'n');
  int error = 0;
  EXPECT_EQ(vxpipe::create(tooLong, 1, &error), vxpipe::invalid);
  EXPECT_EQ(error, vxpipe::errInvalidName);
  EXPECT_EQ(vxpipe::open(tooLong, &error), vxpipe::invalid);
  EXPECT_EQ(error, vxpipe::errInvalidName);
  EXPECT_EQ(vxtest::filesIn(install.runFolder() + "pipe"), std::vector<std::string>{});
}

struct refusal {
  std::atomic<int> count{0};
  std::atomic<unsigned> uid{0};
};

void onRefused(void* ctx, pid_t, uid_t uid, gid_t) {
  auto* r = static_cast<refusal*>(ctx);
  r->uid = unsigned(uid);
  ++r->count;
}

TEST_F(pipeTest, aPeerOfAnotherUserIsRefusedAndTheWaitGoesOn) {
  if (!vxtest::isRoot()) GTEST_SKIP() << vxtest::needsRoot;
  refusal seen;
  vxpipe::setRefusalHook(&onRefused, &seen);
  vxpipe::Handle server = keep(vxpipe::create(kPipeName, 1));
  ASSERT_NE(server, vxpipe::invalid);
  std::atomic<bool> connected{false};
  std::thread t([&] { connected = vxpipe::connect(server); });
  // A process of user 65534 that reaches the socket (its file-system id stays root, as a
  // process given the socket by some other way would) and speaks.
  pid_t pid = fork();
  if (pid == 0) {
    if (seteuid(65534) != 0) _exit(2);
    setfsuid(0);
    vxpipe::Handle c = vxpipe::open(kPipeName);
    if (c == vxpipe::invalid) _exit(3);
    vxpipe::write(c, "intruder", 8);
    char buf[16];
    std::uint32_t got = 0;
    int error = 0;
    bool readOk = vxpipe::read(c, buf, sizeof buf, &got, &error);
    _exit(!readOk && error == vxpipe::errBrokenPipe ? 0 : 4);  // closed on it
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  EXPECT_EQ(seen.count.load(), 1);
  EXPECT_EQ(seen.uid.load(), 65534u);
  EXPECT_FALSE(connected.load());
  // The console's own user is served on the same instance.
  vxpipe::Handle mine = keep(vxpipe::open(kPipeName));
  ASSERT_NE(mine, vxpipe::invalid);
  t.join();
  EXPECT_TRUE(connected.load());
  uid_t peer = 12345;
  ASSERT_TRUE(vxpipe::peerUser(server, &peer));
  EXPECT_EQ(peer, geteuid());
  ASSERT_TRUE(vxpipe::write(mine, "ok", 2));
  char buf[8];
  std::uint32_t got = 0;
  ASSERT_TRUE(vxpipe::read(server, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "ok");
}

}  // namespace
