// The running console's answer to `vxc --address`: root gets a new address whose key replaces the one before,
// anyone else (the console's own user too, when that is not root) is refused without a key being made.
#include "platform/view/mirrorServer.h"
#include "platform/win/pipe.h"
#include "tests/support/tempInstall.h"
#include "vxc/shell/addressRequest.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kName = "\\\\.\\pipe\\vxc_address";

class addressRequestTest : public vxtest::TempInstallTest {
 protected:
  void TearDown() override { addressRequest_stop(); }
};

TEST_F(addressRequestTest, rootGetsAnAddressWhoseKeyReplacesTheOneBefore) {
  if (!vxtest::isRoot()) GTEST_SKIP() << vxtest::needsRoot;
  vxview::MirrorServer mirror;
  vxview::MirrorServerConfig config;
  config.port = 0;
  ASSERT_TRUE(mirror.start(config));
  const std::string printed = mirror.token();
  ASSERT_TRUE(addressRequest_start([&mirror] { return mirror.newAddress(); }));
  std::string first, second;
  ASSERT_EQ(addressRequest_ask(first), 0) << first;
  ASSERT_EQ(addressRequest_ask(second), 0) << second;  // asked again at once: the name is still served
  const std::string prefix = "http://127.0.0.1:" + std::to_string(mirror.port()) + "/#";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  ASSERT_EQ(second.rfind(prefix, 0), 0u) << second;
  // Each answer holds a key of its own, the only one valid then: the printed one and the first answer's are gone.
  EXPECT_NE(first.substr(prefix.size()), printed);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.substr(prefix.size()), mirror.token());
  mirror.stop();
}

TEST_F(addressRequestTest, withoutAConsoleOrARequestTheAskerIsToldAndNothingIsLeft) {
  std::string out;
  EXPECT_EQ(addressRequest_ask(out), 1);
  EXPECT_NE(out.find(install.runFolder() + "pipe/vxc_address"), std::string::npos) << out;
  int calls = 0;
  ASSERT_TRUE(addressRequest_start([&calls] {
    ++calls;
    return std::string();
  }));
  // A peer that asks something else gets nothing and the next request is answered. Anyone but root is refused
  // before they are heard (and told so), whatever they ask.
  if (!vxtest::isRoot()) {
    addressRequest_stop();
    GTEST_SKIP() << vxtest::needsRoot;
  }
  vxpipe::Handle stranger = vxpipe::open(kName);
  ASSERT_NE(stranger, vxpipe::invalid);
  ASSERT_TRUE(vxpipe::write(stranger, "key?", 4));
  char buf[64];
  std::uint32_t got = 0;
  EXPECT_FALSE(vxpipe::read(stranger, buf, sizeof buf, &got));
  vxpipe::close(stranger);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(addressRequest_ask(out), 3) << out;  // no key could be made
  EXPECT_EQ(calls, 1);
  addressRequest_stop();
  EXPECT_EQ(addressRequest_ask(out), 1);
  EXPECT_EQ(vxtest::filesIn(install.runFolder() + "pipe"), std::vector<std::string>{});
}

// A console run by another user than root (here user 65534, in a child process) answers root and refuses its
// own user: the address opens everything the console does.
TEST_F(addressRequestTest, onlyRootIsAnsweredEvenWhenTheConsoleIsAnotherUsers) {
  if (!vxtest::isRoot()) GTEST_SKIP() << vxtest::needsRoot;
  ASSERT_EQ(::chmod(install.root().c_str(), 0711), 0);
  ASSERT_EQ(::chown(install.runFolder().c_str(), 65534, 65534), 0);
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(10);
    int calls = 0;
    if (!addressRequest_start([&calls] {
          ++calls;
          return std::string("http://127.0.0.1:8779/#given");
        }))
      ::_exit(11);
    std::string out;
    if (addressRequest_ask(out) != 2 || calls != 0) ::_exit(12);
    char c = 'r';
    if (::write(up[1], &c, 1) != 1 || ::read(down[0], &c, 1) != 1) ::_exit(13);
    addressRequest_stop();
    ::_exit(calls == 1 ? 0 : 14);
  }
  char c = 0;
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  std::string out;
  EXPECT_EQ(addressRequest_ask(out), 0) << out;
  EXPECT_EQ(out, "http://127.0.0.1:8779/#given");
  ASSERT_EQ(::write(down[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {up[0], up[1], down[0], down[1]}) ::close(fd);
}

}  // namespace
