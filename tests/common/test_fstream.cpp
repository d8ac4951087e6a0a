// The file-or-socket stream: share modes, whole-file writes, formatted writes, TCP and UDP.
#include "common/fstream.h"
#include "common/vxalloc.h"
#include "platform/win/files.h"
#include "platform/win/sockets.h"
#include "tests/support/netns.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Exercises a stream that holds either a file or a socket: share modes and whole-file replacement,
// formatted and block input and output, then TCP and UDP. Files live in a throwaway installation
// and sockets on loopback, with scenarios that need their own addresses or a full queue moved into
// a private network. Reports and log lines are recorded and compared by place, so the numbers in
// the expectations follow the tested source. The address below is in network byte order, as the
// socket calls take it.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Gives each test two spellings of one file: native() for looking at the disk directly and path()
// for the stream. The recorder is a member, so it also catches reports made while a test sets
// itself up.
class fstreamTest : public vxtest::TempInstallTest {
 protected:
  std::string native(const char* name) const { return install.root() + name; }
  std::u16string path(const char* name) const { return vxtest::TempInstall::console(native(name)); }
  ReportRecorder rec;
};

// Looks for a part of a line, so callers can leave out a trailing errno that may vary.
bool hasLine(const ReportRecorder& rec, const std::string& text) {
  for (const std::string& l : rec.lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(fstreamTest, openModes) {
  install.writeFile(native("f"), "abc");
  fstream f;
  // The second argument chooses appending; with false the old content is replaced, as the next
  // block shows.
  ASSERT_TRUE(f.openWrite(path("f").c_str(), true));
  ASSERT_TRUE(f.writeAll("def", 3));
  EXPECT_TRUE(f.closeFile());
  EXPECT_EQ(install.readFile(native("f")), "abcdef");

  ASSERT_TRUE(f.openWrite(path("f").c_str(), false));
  ASSERT_TRUE(f.writeAll("x", 1));
  EXPECT_TRUE(f.closeFile());
  EXPECT_EQ(install.readFile(native("f")), "x");

  ASSERT_TRUE(f.openRead(path("f").c_str()));
  char buf[8] = {};
  // read() may return less than asked, here 1 of 8 bytes, and then 0 at the end of the file.
  // readAll() treats the same shortage as failure.
  EXPECT_EQ(f.read(buf, sizeof buf), 1);
  EXPECT_EQ(f.read(buf, sizeof buf), 0);
  EXPECT_FALSE(f.readAll(buf, 1));
  f.close();
  EXPECT_EQ(f.read(buf, 1), -1);
  // On a stream that holds nothing close() gives -1 but closeFile() gives true, so closing a file
  // twice is harmless to callers that test closeFile().
  EXPECT_EQ(f.close(), -1);
  EXPECT_TRUE(f.closeFile());
  EXPECT_TRUE(rec.reports().empty());
}

TEST_F(fstreamTest, aFailedOpenKeepsWhatTheStreamHeld) {
  install.writeFile(native("held"), "1");
  fstream f;
  ASSERT_TRUE(f.openRead(path("held").c_str()));
  // A failed open must leave the descriptor alone, so the new file has to be opened before the
  // held one is let go.
  int before = f.descriptor;
  EXPECT_FALSE(f.openRead(path("missing").c_str()));
  EXPECT_EQ(f.descriptor, before);
  // Here the file exists and the open itself is made to fail, the other way to reach the same
  // rule.
  vxfs::failNext(vxfs::Op::open, path("held"));
  EXPECT_FALSE(f.openWrite(path("held").c_str(), true));
  EXPECT_EQ(f.descriptor, before);
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"fstream:339", "fstream:397"}));
  char c;
  EXPECT_EQ(f.read(&c, 1), 1);  // still the same open file
}

TEST_F(fstreamTest, truncatingWritesReplaceTheFileWholeOrNotAtAll) {
  install.writeFile(native("config.vxc"), "old content");
  fstream f;
  ASSERT_TRUE(f.openWrite(path("config.vxc").c_str(), false));
  ASSERT_TRUE(f.writeAll("new", 3));
  // New content takes the place of the old when closeFile() succeeds, not while it is being
  // written.
  EXPECT_EQ(install.readFile(native("config.vxc")), "old content");  // a reader meanwhile sees the old file
  vxfs::failNext(vxfs::Op::write, path("config.vxc"), ENOSPC);
  EXPECT_FALSE(f.writeAll("more", 4));
  // One failed write spoils the whole replacement: "new" had been accepted, yet closing fails and
  // the old file stays.
  EXPECT_FALSE(f.closeFile());
  EXPECT_EQ(install.readFile(native("config.vxc")), "old content");

  vxfs::failNext(vxfs::Op::write, path("facts"), ENOSPC);
  EXPECT_FALSE(writeTextFile(path("facts").c_str(), "192.0.2.7"));
  // The same rule for a file that did not exist: no half-written file appears.
  EXPECT_FALSE(install.exists(native("facts")));

  EXPECT_TRUE(writeTextFile(path("empty").c_str(), ""));
  EXPECT_EQ(install.readFile(native("empty")), "");
  // The wide form starts with the byte order mark FF FE, even for empty text.
  EXPECT_TRUE(writeTextFileWide(path("wide").c_str(), u""));
  EXPECT_EQ(install.readFile(native("wide")), "\xFF\xFE");
  EXPECT_TRUE(writeTextFileWide(path("wide").c_str(), u"Ая"));
  // Two bytes per letter with the low byte first: U+0410 becomes 10 04 and U+044F becomes 4F 04,
  // which makes 6 bytes with the mark.
  EXPECT_EQ(install.readFile(native("wide")), std::string("\xFF\xFE\x10\x04\x4F\x04", 6));
}

TEST_F(fstreamTest, printfCutsAtTheBufferAndReportsNothingToWrite) {
  fstream f;
  ASSERT_TRUE(f.openWrite(path("p").c_str(), false));
  std::string big(12000, 'z');
  // The result is the length of the formatted text, 12000, although 10239 bytes reach the file. A
  // caller cannot use it as the number of bytes written.
  EXPECT_EQ(f.printf("%s", big.c_str()), 12000);
  EXPECT_EQ(f.printf("%s", ""), 0);
  f.closeFile();
  EXPECT_EQ(install.readFile(native("p")).size(), 10239u);
  // The single report belongs to the empty text; the cut passes without one.
  EXPECT_EQ(rec.places(), std::vector<std::string>{"fstream:192"});
}

TEST_F(fstreamTest, numbersAndBlocks) {
  // Two blocks, each a 4-byte length with the low byte first and then its data. The literal is
  // split so that "abc" is not read as part of the hex escape, and its size is given because it
  // contains zeros: 4 + 3 + 4 + 2 = 13.
  std::string bytes("\x03\x00\x00\x00"
                    "abc"
                    "\x05\x00\x00\x00"
                    "xy",
                    13);
  install.writeFile(native("b"), bytes);
  fstream f;
  ASSERT_TRUE(f.openRead(path("b").c_str()));
  // The number and name passed in are the caller's own line and file; they reappear in the report
  // text.
  void* block = f.readBlock(10, "caller.cpp");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
  // The block belongs to the caller and is released with free().
  std::free(block);
  EXPECT_EQ(f.readBlock(11, "caller.cpp"), nullptr);  // 5 announced, 2 there
  // Fewer than 4 bytes are left, so the answer is 0 together with a report. A stored 0 gives the
  // same result, and only the report tells them apart.
  EXPECT_EQ(f.readU32(12, "caller.cpp"), 0u);
  ASSERT_TRUE(f.openRead(path("b").c_str()));
  // Makes the very next allocation fail; the reset below keeps the failure from reaching later
  // code.
  vxAllocFailAfter(0);
  EXPECT_EQ(f.readBlock(13, "caller.cpp"), nullptr);
  vxAllocFailReset();
  auto reports = rec.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].line, 351);
  EXPECT_EQ(reports[0].text, "Not enough data in stream in caller.cpp line 12.");
  EXPECT_EQ(reports[1].line, 213);
  EXPECT_EQ(reports[1].text, "Failed in caller.cpp line 13.");
}

TEST_F(fstreamTest, openReadRetryWaitsForTheWriterToLetGo) {
  install.writeFile(native("busy"), "1");
  // A writer holding the file keeps the stream from opening it for reading until the holder is
  // closed.
  int holder = vxfs::open(path("busy"), vxfs::OpenMode::append);
  ASSERT_GE(holder, 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    vxfs::close(holder);
  });
  fstream f;
  EXPECT_TRUE(f.openReadRetry(path("busy").c_str()));
  // Joined before holder is used again, since the thread reads that variable.
  release.join();
  EXPECT_TRUE(rec.reports().empty());

  f.close();
  holder = vxfs::open(path("busy"), vxfs::OpenMode::append);
  EXPECT_FALSE(f.openReadRetry(path("busy").c_str()));  // 20 tries over 3 s
  // The tries in between are silent; one report follows when the last has failed.
  EXPECT_EQ(rec.places(), std::vector<std::string>{"fstream:376"});
  vxfs::close(holder);
}

// ---------------------------------------------------------------- TCP on loopback

struct listener {
  int fd = vxsock::tcpSocket();
  std::uint16_t port = 0;
  // Binds to port 0 and reads back the port the kernel chose, so tests running side by side do not
  // collide.
  listener() {
    vxsock::bind(fd, kLoopback, 0);
    vxsock::listen(fd, 4);
    vxsock::localPort(fd, port);
  }
  // Closing frees the port, which a later test uses to get a port where nobody listens.
  ~listener() { vxsock::closeSocket(fd); }
};

TEST_F(fstreamTest, tcpRoundTripAndAPeerThatClosesHalfWay) {
  fstream::rearmRecvNoticeForTests();  // another test of this program may have used it up
  listener l;
  fstream s(true);
  ASSERT_TRUE(s.connect(kLoopback, l.port));
  int peer = vxsock::accept(l.fd);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(s.sendAll("hello", 5));
  char buf[1024];
  EXPECT_EQ(vxsock::recv(peer, buf, sizeof buf), 5);
  vxsock::send(peer, "abcd", 4);
  // recv() succeeds once exactly the asked number of bytes has arrived.
  ASSERT_TRUE(s.recv(buf, 4));
  EXPECT_EQ(std::string(buf, 4), "abcd");

  vxsock::send(peer, "12", 2);
  vxsock::closeSocket(peer);
  // Only 2 of the 4 bytes come before the peer closes: the call fails and the stream closes
  // itself, so the caller need not.
  EXPECT_FALSE(s.recv(buf, 4));
  EXPECT_FALSE(s.isOpen());
  EXPECT_TRUE(hasLine(rec, "recv() return 0. Call once more."));
  EXPECT_TRUE(hasLine(rec, "Close TCP connection while receiving data (recv() return 0, errno"));

  // The notice is written once per process.
  rec.clear();
  ASSERT_TRUE(s.connect(kLoopback, l.port));
  peer = vxsock::accept(l.fd);
  vxsock::closeSocket(peer);
  // The peer closed without sending, so this takes the same path as before, but the notice is
  // already used up.
  EXPECT_FALSE(s.recv(buf, 1));
  EXPECT_FALSE(hasLine(rec, "Call once more"));
}

TEST_F(fstreamTest, aRefusedConnectFailsAndKeepsTheStream) {
  std::uint16_t port;
  {
    // Lives just long enough to obtain a port; at the end of the block nobody listens there.
    listener gone;
    port = gone.port;
  }
  listener l;
  fstream s(true);
  ASSERT_TRUE(s.connect(kLoopback, l.port));
  int held = s.descriptor;
  EXPECT_FALSE(s.connect(kLoopback, port));
  // The new connection is made beside the old one, so a refusal costs the caller nothing.
  EXPECT_EQ(s.descriptor, held);
  EXPECT_TRUE(hasLine(rec, "Connection with 127.0.0.1:" + std::to_string(port) + " failed, errno 111."));
  EXPECT_TRUE(rec.reports().empty());

  fstream quiet(true);
  // The last argument asks for silence; the same call with false reports the refusal.
  EXPECT_FALSE(quiet.connectBlocking(kLoopback, port, true));
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_FALSE(quiet.connectBlocking(kLoopback, port, false));
  EXPECT_EQ(rec.places(), std::vector<std::string>{"fstream:509"});
}

TEST_F(fstreamTest, sendingToAClosedPeerFailsWithoutSigpipe) {
  std::signal(SIGPIPE, SIG_DFL);  // the test program would die of it
  listener l;
  fstream s(true);
  ASSERT_TRUE(s.connect(kLoopback, l.port));
  int peer = vxsock::accept(l.fd);
  // Makes the close send a reset, so the sender meets an error instead of an orderly end.
  vxsock::setLingerReset(peer);
  vxsock::closeSocket(peer);
  std::string big(1 << 20, 'x');
  bool sent = true;
  // The first sends may still succeed by filling kernel buffers before the reset is noticed, hence
  // up to four rounds of 1 MiB.
  for (int i = 0; i < 4 && sent; ++i) sent = s.sendAll(big.data(), int(big.size()));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(s.isOpen());
  EXPECT_TRUE(hasLine(rec, "Close TCP connection while sending data, errno"));
}

TEST_F(fstreamTest, listenWaitAndRecvSome) {
  fstream server(true);
  ASSERT_TRUE(server.listen(0, 1));
  std::uint16_t port = 0;
  vxsock::localPort(server.descriptor, port);
  // 0 means that the wait ran out with nothing pending; after the client connects the result is 1.
  EXPECT_EQ(server.waitReadable(0, 1000), 0);
  fstream client(true);
  ASSERT_TRUE(client.connect(kLoopback, port));
  EXPECT_EQ(server.waitReadable(1, 0), 1);
  fstream conn(true);
  // The accepted socket is handed to a stream of its own while the server keeps listening.
  conn.attach(vxsock::accept(server.descriptor));
  client.sendAll("ping", 4);
  char buf[1024];
  // recvSome() returns what is there, 4 of up to 1024 bytes, and 0 once the peer has closed.
  EXPECT_EQ(conn.recvSome(buf), 4);
  client.close();
  EXPECT_EQ(conn.recvSome(buf), 0);
  EXPECT_TRUE(conn.setKeepAlive());
  EXPECT_TRUE(conn.setLinger());
  EXPECT_TRUE(conn.setRecvTimeout());
  EXPECT_TRUE(conn.setSendTimeout());
  conn.close();
  EXPECT_FALSE(conn.setKeepAlive());
  EXPECT_FALSE(conn.setLinger());
  EXPECT_FALSE(conn.setRecvTimeout());  // closed: no report
  // On a closed stream the keep-alive and linger setters report, while the receive time-out fails
  // without a word.
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"fstream:1307", "fstream:851"}));
}

// ---------------------------------------------------------------- UDP

TEST_F(fstreamTest, udpDatagramsAndTheirLimit) {
  fstream rx(true), tx(true);
  ASSERT_TRUE(rx.bindUdp(kLoopback, 0));
  std::uint16_t port = 0;
  vxsock::localPort(rx.descriptor, port);
  // Needed for the last receive below, which would otherwise wait forever.
  ASSERT_TRUE(rx.setUdpRecvTimeout(500, 0));

  std::string big(3000, 'b');
  ASSERT_TRUE(tx.sendTo(kLoopback, port, big.data(), int(big.size()), false));
  ASSERT_TRUE(tx.sendTo(kLoopback, port, "hello", 5, false));
  char buf[2048];
  std::uint32_t from = 0;
  EXPECT_EQ(rx.recvFrom(buf, &from), -1);  // larger than 2048: refused, never cut
  // A refused datagram leaves the sender's address untouched. It is also consumed, so the next
  // call gets "hello".
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(rx.recvFrom(buf, &from), 5);
  EXPECT_EQ(from, kLoopback);
  EXPECT_EQ(rx.recvFrom(buf, &from), -1);  // nothing more: the time-out

  // Port 0 cannot be sent to: quiet says nothing, otherwise two lines.
  EXPECT_FALSE(tx.sendTo(kLoopback, 0, "x", 1, true));
  EXPECT_TRUE(rec.reports().empty());
  EXPECT_FALSE(tx.sendTo(kLoopback, 0, "x", 1, false));
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"fstream:1078", "fstream:1079"}));
}

// The broadcast and the connect time-out reach beyond loopback: they run in a network of their own.
TEST_F(fstreamTest, broadcastGoesToEveryHostOfTheSubnet) {
  // The function returns a number instead of asserting: 0 for success, otherwise the step that
  // failed.
  int rc = vxtest::runInPrivateNetwork([] {
    if (!vxtest::run({"ip", "addr", "add", "192.0.2.10/24", "dev", "lo"})) return 10;
    // The packet information option makes the kernel hand over the destination address with the
    // datagram, which plain receiving does not show.
    int r = ::socket(AF_INET, SOCK_DGRAM, 0), one = 1;
    ::setsockopt(r, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // Bound to any address, because a socket bound to the host's own address would not receive the
    // broadcast.
    if (!vxsock::bind(r, 0, 7779)) return 11;
    // A datagram that never comes then ends as step 13 and not as a hang.
    vxsock::setRecvTimeoutMs(r, 2000);
    fstream s(true);
    std::uint32_t ip = 0, mask = 0;
    inet_pton(AF_INET, "192.0.2.10", &ip);
    inet_pton(AF_INET, "255.255.255.0", &mask);
    if (!s.sendBroadcast(ip, mask, 7779, "\x01", 1)) return 12;
    char data[16], control[256];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (::recvmsg(r, &msg, 0) != 1) return 13;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        char text[16];
        // ipi_addr is the destination from the packet's header, so it tells a subnet broadcast
        // from one to 255.255.255.255.
        inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
        return std::string(text) == "192.0.2.255" ? 0 : 14;
      }
    }
    return 15;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

TEST_F(fstreamTest, connectGivesUpAfterItsTimeOut) {
  int rc = vxtest::runInPrivateNetwork([] {
    // A listener whose queue is full drops further handshakes: the connect can only time out.
    int l = vxsock::tcpSocket();
    if (!vxsock::bind(l, kLoopback, 7000) || !vxsock::listen(l, 0)) return 10;
    fstream first(true);
    // Never accepted, so this connection stays in the queue and fills it.
    if (!first.connect(kLoopback, 7000)) return 11;
    fstream s(true);
    auto start = std::chrono::steady_clock::now();
    bool ok = s.connect(kLoopback, 7000);
    auto waited = std::chrono::steady_clock::now() - start;
    if (ok) return 12;
    if (s.isOpen()) return 13;
    // Not a performance figure: proves that the call ends by its own time-out, not the kernel's minutes.
    if (waited > std::chrono::seconds(5)) return 14;
    // errno is still the one left by connect(); a call put in between that changes it would break
    // this check.
    return errno == ETIMEDOUT ? 0 : 15;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

}  // namespace
