#include "platform/win/localSocket.h"
#include "tests/support/longPath.h"
#include "tests/support/tempInstall.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

class localSocketTest : public vxtest::TempInstallTest {};

// Each kind of socket the console uses is bound and reached at every length, and leaves no descriptor open.
TEST_F(localSocketTest, bindsAndConnectsWhateverTheLengthOfThePath) {
  for (int type : {SOCK_STREAM, SOCK_DGRAM, SOCK_SEQPACKET}) {
    for (int length : vxtest::socketPathLengths) {
      const std::string folder = vxtest::folderForLength(install.root(), "s" + std::to_string(type), length);
      if (folder.empty()) continue;
      const std::string path = folder + "s" + std::to_string(type);
      ASSERT_EQ(path.size(), std::size_t(length));
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(length) + " bytes");
      const int before = openDescriptors();
      const int server = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
      const int client = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
      ASSERT_TRUE(vxlocal::bindPath(server, path)) << errno;
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISSOCK(st.st_mode));
      if (type != SOCK_DGRAM) {
        ASSERT_EQ(::listen(server, 1), 0);
      }
      ASSERT_TRUE(vxlocal::connectPath(client, path, 0)) << errno;
      int reader = server;
      if (type != SOCK_DGRAM) reader = ::accept(server, nullptr, nullptr);
      ASSERT_GE(reader, 0);
      ASSERT_EQ(::send(client, "hi", 2, 0), 2);
      char buf[4] = {};
      EXPECT_EQ(::recv(reader, buf, sizeof buf, 0), 2);
      EXPECT_EQ(std::string(buf, 2), "hi");
      if (reader != server) ::close(reader);
      ::close(client);
      ::close(server);
      EXPECT_EQ(openDescriptors(), before);
      ::unlink(path.c_str());
    }
  }
}

TEST_F(localSocketTest, aPathThatCannotBeReachedFailsWithItsCause) {
  const std::string folder = vxtest::folderForLength(install.root(), "s", 200);
  ASSERT_FALSE(folder.empty());
  struct row {
    std::string path;
    bool bind;
    int cause;
  };
  const row rows[] = {
      {folder + "s", false, ENOENT},                         // nobody listens there
      {folder + "missing/s", true, ENOENT},                  // a long path through a folder that is not there
      {install.root() + "missing/s", true, ENOENT},          // the same on a short one
      {folder + std::string(100, 'n'), true, ENAMETOOLONG},  // the socket's own name is too long to reach
      {"", true, ENOENT},
  };
  for (const row& r : rows) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    errno = 0;
    EXPECT_FALSE(r.bind ? vxlocal::bindPath(fd, r.path) : vxlocal::connectPath(fd, r.path, 0)) << r.path;
    EXPECT_EQ(errno, r.cause) << r.path;
    ::close(fd);
  }
}

// A listener whose queue of connections not yet accepted is full: a connection is tried as long as asked and then
// fails with EAGAIN, the socket still blocking; one accepted meanwhile lets it through.
TEST_F(localSocketTest, aFullQueueOfConnectionsIsWaitedForOnlyAsLongAsAsked) {
  const std::string path = install.root() + "queue";
  const int server = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_TRUE(vxlocal::bindPath(server, path)) << errno;
  ASSERT_EQ(::listen(server, 0), 0);
  std::vector<int> clients;
  int cause = 0;
  for (;;) {
    clients.push_back(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!vxlocal::connectPath(clients.back(), path, 0)) {
      cause = errno;
      break;
    }
    ASSERT_LT(clients.size(), 16u) << "the queue never filled";
  }
  EXPECT_EQ(cause, EAGAIN);
  const int last = clients.back();
  EXPECT_FALSE(vxlocal::connectPath(last, path, 50));
  cause = errno;
  EXPECT_EQ(cause, EAGAIN);
  EXPECT_EQ(::fcntl(last, F_GETFL) & O_NONBLOCK, 0);
  std::thread taker([server] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(::accept(server, nullptr, nullptr));
  });
  EXPECT_TRUE(vxlocal::connectPath(last, path, 60000)) << errno;
  taker.join();
  EXPECT_EQ(::fcntl(last, F_GETFL) & O_NONBLOCK, 0);
  for (int fd : clients) ::close(fd);
  ::close(server);
}

}  // namespace
