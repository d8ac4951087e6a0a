#include "common/vChannel.h"
#include "platform/win/localSocket.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/longPath.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// The terminal's side of the session's channels: accepts one opening, answers it, sends the
// scripted chunks, then keeps what the console writes until the console closes.
class channelPeer {
 public:
  channelPeer(const std::string& path, std::string accepts, std::vector<bytes> chunks)
      : path_(path), accepts_(std::move(accepts)), chunks_(std::move(chunks)) {
    listen_ = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    unlink(path.c_str());
    vxlocal::bindPath(listen_, path);
    ::listen(listen_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~channelPeer() {
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
    unlink(path_.c_str());
  }
  std::vector<std::string> openings;
  std::vector<bytes> written;

 private:
  void serve() {
    int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    char opening[64] = {};
    ssize_t n = recv(fd, opening, sizeof opening, 0);
    openings.emplace_back(opening, n > 0 ? std::size_t(n) : 0);
    std::uint8_t answer = openings.back() == accepts_ ? 1 : 0;
    send(fd, &answer, 1, 0);
    if (answer) {
      for (const auto& c : chunks_) send(fd, c.data(), c.size(), 0);
      std::uint8_t buf[4096];
      while ((n = recv(fd, buf, sizeof buf, 0)) > 0) written.emplace_back(buf, buf + n);
    }
    close(fd);
  }
  std::string path_, accepts_;
  std::vector<bytes> chunks_;
  int listen_ = -1;
  std::thread thread_;
};

bytes pdu(std::size_t payload) {
  bytes b(8 + payload, 0);
  b[0] = std::uint8_t(payload);
  for (std::size_t i = 0; i < payload; ++i) b[8 + i] = std::uint8_t(0x40 + i % 50);
  return b;
}

class vChannelTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install{vxtest::TempInstall::Options{false, false}};
  ReportRecorder rec;
  std::string path;
  void SetUp() override {
    path = install.runFolder() + "vchannel";
    setenv("VARNEX_VCHANNEL", path.c_str(), 1);
    unsetenv("VARNEX_VCHANNEL_STATIC");
  }
  void TearDown() override {
    unsetenv("VARNEX_VCHANNEL");
    unsetenv("VARNEX_VCHANNEL_STATIC");
  }
};

TEST_F(vChannelTest, outsideARemoteSessionNothingOpensAndNothingIsReported) {
  unsetenv("VARNEX_VCHANNEL");
  vChannel ch;
  ch.open();
  EXPECT_FALSE(ch.isOpen());
  std::uint8_t buf[1600];
  EXPECT_EQ(ch.read(buf), -1);
  EXPECT_EQ(ch.write("x", 1), -1);
  EXPECT_FALSE(ch.close());
  EXPECT_TRUE(rec.places().empty());
}

TEST_F(vChannelTest, dynamicChunksLoseTheirHeaderAndWritesGoUnchanged) {
  std::vector<bytes> chunks = {pdu(1), bytes(8, 7), pdu(1600)};
  bytes ninth = pdu(1);
  std::uint8_t buf[1600];
  {
    channelPeer peer(path, "DVXDVC", chunks);
    vChannel ch;
    ch.open();
    ASSERT_TRUE(ch.isOpen());
    EXPECT_EQ(ch.isStatic, 0);
    ASSERT_EQ(ch.read(buf), 1);
    EXPECT_EQ(buf[0], ninth[8]);
    EXPECT_EQ(ch.read(buf), -1);  // a chunk of the header alone
    EXPECT_EQ(rec.places(), std::vector<std::string>{"vChannel:127"});
    ASSERT_EQ(ch.read(buf), 1600);
    EXPECT_EQ(std::memcmp(buf, chunks[2].data() + 8, 1600), 0);
    EXPECT_EQ(ch.write("abc", 3), 3);
    EXPECT_TRUE(ch.close());
    EXPECT_FALSE(ch.close());
  }
}

TEST_F(vChannelTest, aRefusedDynamicChannelDoesNotFallBackToTheStaticOne) {
  channelPeer peer(path, "SVXVC", {});
  vChannel ch;
  ch.open();
  EXPECT_FALSE(ch.isOpen());
  EXPECT_EQ(peer.openings, std::vector<std::string>{"DVXDVC"});
}

TEST_F(vChannelTest, staticChunksUpTo1600BytesAndATimeOut) {
  setenv("VARNEX_VCHANNEL_STATIC", "1", 1);
  bytes full(1600, 0x5A), tooLong(1601, 0x5B);
  channelPeer peer(path, "SVXVC", {full, tooLong});
  vChannel ch;
  ch.open();
  ASSERT_TRUE(ch.isOpen());
  EXPECT_EQ(ch.isStatic, 1);
  std::uint8_t buf[1600];
  EXPECT_EQ(ch.read(buf), 1600);
  EXPECT_EQ(ch.read(buf), -1);  // longer than a chunk
  EXPECT_EQ(ch.read(buf), -1);  // nothing more within the time
  EXPECT_TRUE(rec.places().empty());
}

TEST_F(vChannelTest, talksToTheSimulatedTerminalsChannelPeer) {
  std::string tool = linkstest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  for (bool isStatic : {false, true}) {
    if (isStatic) setenv("VARNEX_VCHANNEL_STATIC", "1", 1);
    std::vector<std::string> args = {tool, "channel", "--socket", path};
    if (isStatic) args.push_back("--static");
    linkstest::ToolProcess peer(args);
    ASSERT_EQ(peer.line(), "ready");
    vChannel ch;
    ch.open();
    ASSERT_TRUE(ch.isOpen()) << isStatic;
    EXPECT_EQ(ch.isStatic, isStatic ? 1 : 0);
    const char message[] = "GETLOG 6.2.79";
    ASSERT_EQ(ch.write(message, sizeof message), std::int32_t(sizeof message));
    std::uint8_t buf[1600];
    ASSERT_EQ(ch.read(buf), std::int32_t(sizeof message));
    EXPECT_EQ(std::memcmp(buf, message, sizeof message), 0);
    EXPECT_TRUE(ch.close());
  }
}

// The session's channel lies wherever the installation puts it: the simulated terminal serves it and the
// console reaches it whatever the length of its path.
TEST_F(vChannelTest, reachesTheChannelWhateverTheLengthOfItsPath) {
  std::string tool = linkstest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  for (int length : vxtest::socketPathLengths) {
    const std::string folder = vxtest::folderForLength(install.root(), "vchannel", length);
    if (folder.empty()) continue;
    SCOPED_TRACE(std::to_string(length) + " bytes");
    const std::string at = folder + "vchannel";
    setenv("VARNEX_VCHANNEL", at.c_str(), 1);
    linkstest::ToolProcess peer({tool, "channel", "--socket", at});
    ASSERT_EQ(peer.line(), "ready");
    vChannel ch;
    ch.open();
    ASSERT_TRUE(ch.isOpen());
    const char message[] = "GETLOG 6.2.79";
    ASSERT_EQ(ch.write(message, sizeof message), std::int32_t(sizeof message));
    std::uint8_t buf[1600];
    ASSERT_EQ(ch.read(buf), std::int32_t(sizeof message));
    EXPECT_TRUE(ch.close());
  }
}

// The terminal's side takes one session at a time, and the openings that come meanwhile wait in its queue. Once the
// queue is full an opening gives up after its time instead of waiting for ever: the console's periodic exchange
// opens the channel on its UI thread while the speed test's session runs, and that session ends only once the UI
// thread has come back.
TEST_F(vChannelTest, anOpeningGivesUpWhileTheTerminalsSideServesAnotherSessionWithAFullQueue) {
  channelPeer peer(path, "DVXDVC", {});
  vChannel first;
  first.open();
  ASSERT_TRUE(first.isOpen());
  std::vector<int> queued;
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (!vxlocal::connectPath(fd, path, 0)) {
      close(fd);
      break;
    }
    queued.push_back(fd);
    ASSERT_LT(queued.size(), 16u) << "the queue never filled";
  }
  vChannel second;
  second.open();
  EXPECT_FALSE(second.isOpen());
  EXPECT_TRUE(first.close());
  for (int fd : queued) close(fd);
}

}  // namespace
