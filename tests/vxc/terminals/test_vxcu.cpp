#include "common/netInterfaces.h"
#include "common/terminalID.h"
#include "common/vxc_protocol.h"
#include "platform/win/iphelper.h"
#include "platform/win/msgwin.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/netTestSupport.h"
#include "tests/support/netns.h"
#include "tests/support/socketDouble.h"
#include "tools/helloBuilder.h"
#include "tools/terminalTestKey.h"
#include "vxc/terminals/vxcu.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using linkstest::sink;
using vxhello::bytes;

constexpr std::uint8_t kVxcuMac[6] = {0x02, 0x56, 0x58, 0x0A, 0x0B, 0x0C};
constexpr const char* kFolder = "02.56.58.0A.0B.0C";
const std::uint32_t kSource = 0x140200C0;  // 192.0.2.20

class vxcuTest : public nettest::InstallTest {
 protected:
  void SetUp() override {
    nettest::InstallTest::SetUp();
    sink().clear();
    terminalID::setLeaseQueryTimeout(50);  // no DHCP service runs here
    vxcu_forgetFaults();
    linkstest::trustTestKey();
    vxapp::setMainWindow(linkstest::makeWindow(u"main"));
    ASSERT_NE(vxapp::mainWindow(), nullptr);
  }
  void TearDown() override {
    vxcProtocol::clearSigningKey();
    vxwin::destroyWindow(vxapp::mainWindow());
    vxapp::setMainWindow(nullptr);
    nettest::InstallTest::TearDown();
  }
  std::string fact(const char* name) { return install.readFile(terminal(kFolder) + name); }
  // The hellos the main window was told of: it takes them from its queue (this thread's).
  std::vector<std::string> macs() {
    vxwin::pumpMessages();
    std::lock_guard<std::mutex> g(sink().m);
    return sink().macs;
  }
  void announce(const bytes& b) { vxcu_onAnnounce(b.data(), b.size(), kSource); }
};

bytes signedHello(std::u16string_view login = u"") {
  bytes b = vxhello::head("6.2.79", "office-7", kVxcuMac);
  vxhello::platform(b, 2);
  if (!login.empty()) vxhello::login(b, login, kVxcuMac, kSource);
  vxhello::sign(b, vxtestkey::terminalSeed);
  return b;
}

TEST_F(vxcuTest, signedHelloRecordsTheFactsAndTellsTheMainWindow) {
  announce(signedHello(u"Иван"));
  EXPECT_EQ(macs(), std::vector<std::string>{"02:56:58:0A:0B:0C"});
  EXPECT_NE(fact("ip").find("192.0.2.20"), std::string::npos);
  EXPECT_NE(fact("host").find("office-7"), std::string::npos);
  EXPECT_NE(fact("version").find("6.2.79"), std::string::npos);
  EXPECT_TRUE(install.exists(terminal(kFolder) + "isvarnex"));
  EXPECT_FALSE(fact("lastlogin").empty());
  terminalID t;
  t.initFromMAC(MAC(kVxcuMac));
  t.load();
  EXPECT_EQ(std::u16string(t.lastLogin), u"Иван");
  EXPECT_TRUE(recorder.places().empty()) << ::testing::PrintToString(recorder.places());
}

// A hello recorded on the listener's thread waits its turn behind the user's key that the main window has queued
// already, rather than cutting ahead of it (a request's two dozen answers would keep the key waiting).
TEST_F(vxcuTest, aHelloWaitsBehindTheInputTheMainWindowHasQueued) {
  std::size_t toldBeforeKey = 99;
  auto told = [] {
    std::lock_guard<std::mutex> g(sink().m);
    return sink().macs.size();
  };
  ASSERT_TRUE(vxwin::postTask(
      vxapp::mainWindow(), [&] { toldBeforeKey = told(); }, true));
  std::atomic<bool> recorded{false};
  std::thread listener([&] {
    announce(signedHello());
    recorded = true;
  });
  // The listener is done at once when it posts; one that sends waits for this thread, which serves its message
  // once the safety net ran out.
  for (int i = 0; i < 400 && !recorded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(linkstest::pumpUntil([&] { return recorded && toldBeforeKey != 99 && told() == 1; }));
  listener.join();
  EXPECT_EQ(toldBeforeKey, 0u) << "the key ran first";
  EXPECT_EQ(macs(), std::vector<std::string>{"02:56:58:0A:0B:0C"});
}

TEST_F(vxcuTest, unsignedHelloKeepsAnEarlierMarkAndAReplayChangesNothing) {
  announce(signedHello());
  bytes plain = vxhello::head("6.2.79", "office-7", kVxcuMac);
  vxhello::platform(plain, 2);
  announce(plain);
  EXPECT_TRUE(install.exists(terminal(kFolder) + "isvarnex"));
  std::string logBefore = terminalLogText();
  announce(signedHello());  // the first hello's bytes again
  EXPECT_EQ(terminalLogText(), logBefore);
  EXPECT_EQ(macs().size(), 2u);  // the unsigned one was refused
}

// What a hello may change depends on whether it is signed and on what the terminal has shown before: a
// terminal that has signed a hello takes facts from signed hellos only; an unknown or new one from any.
TEST_F(vxcuTest, aHostileHelloChangesATerminalsFactsOnlyAsItsSignatureAndTheTerminalAllow) {
  enum class before { genuine, known, none };
  struct row {
    const char* what;
    before state;
    bool isSigned;
    bool takes;  // the hostile facts are written and the main window is told
    bool marked;
  };
  const row rows[] = {
      {"genuine, signed", before::genuine, true, true, true},
      {"genuine, unsigned", before::genuine, false, false, true},
      {"known, signed", before::known, true, true, true},
      {"known, unsigned", before::known, false, true, false},
      {"new, signed", before::none, true, true, true},
      {"new, unsigned", before::none, false, true, false},
  };
  const std::uint32_t elsewhere = 0x09643364;  // 100.51.100.9 as it lies in memory
  const std::vector<std::string> files = {"ip", "host", "version", "platform", "lastlogin", "isvarnex"};
  std::uint8_t last = 0x20;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x0A, 0x0B, ++last};
    char dotted[18];
    std::snprintf(dotted, sizeof dotted, "02.56.58.0A.0B.%02X", last);
    const std::string folder = terminal(dotted);
    auto read = [&](const std::string& f) { return install.exists(folder + f) ? install.readFile(folder + f) : "-"; };
    if (r.state != before::none) {
      bytes first = vxhello::head("6.2.79", "office-7", mac);
      vxhello::platform(first, 2);
      vxhello::login(first, u"ivanova", mac, kSource);
      if (r.state == before::genuine) vxhello::sign(first, vxtestkey::terminalSeed);
      announce(first);
      ASSERT_EQ(install.exists(folder + "isvarnex"), r.state == before::genuine);
    }
    std::vector<std::string> was;
    for (const auto& f : files) was.push_back(read(f));
    const std::string logWas = terminalLogText();
    vxwin::pumpMessages();  // the main window takes the first hello before the count starts
    sink().clear();
    recorder.clear();

    bytes hostile = vxhello::head("7.0.1", "intruder", mac);
    vxhello::platform(hostile, 4);
    vxhello::address(hostile, elsewhere);
    vxhello::login(hostile, u"mallory", mac, elsewhere);
    if (r.isSigned) vxhello::sign(hostile, vxtestkey::terminalSeed);
    announce(hostile);

    EXPECT_EQ(macs().size(), r.takes ? 1u : 0u);
    EXPECT_EQ(install.exists(folder + "isvarnex"), r.marked);
    EXPECT_EQ(reported("vxcu:30"), !r.takes);
    if (r.takes) {
      EXPECT_NE(read("ip").find("100.51.100.9"), std::string::npos);
      EXPECT_NE(read("host").find("intruder"), std::string::npos);
      EXPECT_NE(read("version").find("7.0.1"), std::string::npos);
      EXPECT_NE(read("platform").find(platformName(4)), std::string::npos);
      terminalID t;
      t.initFromMAC(MAC(mac));
      t.load();
      EXPECT_EQ(std::u16string(t.lastLogin), u"mallory");
    } else {
      for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read(files[i]), was[i]) << files[i];
      EXPECT_EQ(terminalLogText(), logWas);
      EXPECT_EQ(linesWith("Hello from 192.0.2.20 refused: unsigned"), 1);
    }
  }
}

TEST_F(vxcuTest, unsignedHelloOfANewTerminalIsNotGenuine) {
  announce(vxhello::head("6.2.79", "office-7", kVxcuMac));
  EXPECT_EQ(macs().size(), 1u);
  EXPECT_FALSE(install.exists(terminal(kFolder) + "isvarnex"));
}

TEST_F(vxcuTest, refusedHelloTouchesNothing) {
  bytes forged = signedHello();
  forged[forged.size() - 70] ^= 1;  // a byte of the signed part
  announce(forged);
  EXPECT_TRUE(macs().empty());
  EXPECT_FALSE(install.exists(terminal(kFolder)));
  EXPECT_EQ(reported("vxcu:11"), true);
  EXPECT_EQ(linesWith("signature check failed"), 1);
}

TEST_F(vxcuTest, aLoginThatIsNotPrintableTextIsNotRecorded) {
  announce(signedHello(u"evil\r\nline"));
  EXPECT_EQ(macs().size(), 1u);
  EXPECT_TRUE(reported("vxcu:28"));
  EXPECT_TRUE(fact("lastlogin").empty());
}

// Anyone on the terminals' network can send faulty hellos at any rate: vxc.log gets the first fault of a source
// at once, then at most one line a period with the count and the last cause, and sources past the table's size
// share one line a period.
TEST_F(vxcuTest, aFloodOfFaultyHellosCostsABoundedNumberOfLines) {
  vxwin::ManualClock clock;
  auto lineCount = [&] { return recorder.lines().size(); };
  auto from = [&](const bytes& b, std::uint32_t source, int times = 1) {
    for (int i = 0; i < times; ++i) vxcu_onAnnounce(b.data(), b.size(), source);
  };
  const bytes cut = {2, 0};  // the version's length cut short
  bytes forged = signedHello();
  forged[forged.size() - 70] ^= 1;

  from(cut, kSource, 20000);
  EXPECT_EQ(lineCount(), 1u);
  EXPECT_EQ(linesWith("Hello from 192.0.2.20 refused: version field bad."), 1);
  clock.advance(vxcuFaultReportMs - 1);
  from(cut, kSource);
  EXPECT_EQ(lineCount(), 1u);
  clock.advance(1);
  from(forged, kSource);
  EXPECT_EQ(lineCount(), 2u);
  EXPECT_EQ(linesWith("Hellos from 192.0.2.20: 20001 faults in 5 s, the last refused: signature check failed."), 1);

  // Unsigned hellos for a terminal that has signed one: each is refused, told as the others.
  announce(signedHello());
  bytes unsignedHello = vxhello::head("6.6.6", "intruder", kVxcuMac);
  const std::uint32_t neighbour = 0x150200C0;  // 192.0.2.21
  from(unsignedHello, neighbour, 1000);
  EXPECT_EQ(lineCount(), 3u);
  EXPECT_EQ(linesWith("Hello from 192.0.2.21 refused: unsigned, for a terminal that has proved itself genuine."), 1);
  EXPECT_EQ(macs().size(), 1u);
  EXPECT_NE(fact("host").find("office-7"), std::string::npos);

  // Hellos taken without a fact that is not printable text: told the same way.
  const std::uint8_t otherMac[6] = {0x02, 0x56, 0x58, 0x0A, 0x0B, 0x0D};
  const std::uint32_t third = 0x160200C0;  // 192.0.2.22
  from(vxhello::head("6.2.79", "bell\a", otherMac), third, 1000);
  EXPECT_EQ(macs().size(), 1001u);
  EXPECT_EQ(lineCount(), 4u);
  EXPECT_EQ(linesWith("Hello from 192.0.2.22 taken without its host: not printable text or too long."), 1);

  // Sources that go quiet: what they still had to tell comes out when their period is over.
  clock.advance(vxcuFaultReportMs);
  vxcu_reportDueFaults();
  EXPECT_EQ(lineCount(), 6u);
  EXPECT_EQ(linesWith("Hellos from 192.0.2.21: 999 faults in 5 s"), 1);
  EXPECT_EQ(linesWith("Hellos from 192.0.2.22: 999 faults in 5 s"), 1);
  vxcu_reportDueFaults();
  EXPECT_EQ(lineCount(), 6u);

  // Many spoofed sources: each fills a slot of the table once; the rest are counted together.
  recorder.clear();
  clock.advance(vxcuFaultReportMs);
  for (std::uint32_t i = 0; i < 10000; ++i) from(cut, 0x0000000A | (i + 1) << 8);  // 10.x.y.z
  EXPECT_EQ(lineCount(), vxcuFaultSources + 1);
  clock.advance(vxcuFaultReportMs);
  vxcu_reportDueFaults();
  EXPECT_EQ(lineCount(), vxcuFaultSources + 2);
  EXPECT_EQ(linesWith("Hellos from further sources: " + std::to_string(10000 - vxcuFaultSources - 1) +
                      " faults in 5 s, the last from 10.16.39.0 refused: version field bad."),
            1);
  // A period later the table's sources have told everything: new ones take their places (the further
  // sources' next line waits for its period).
  for (std::uint32_t i = 0; i < 10000; ++i) from(cut, 0x0000000B | (i + 1) << 8);  // 11.x.y.0
  EXPECT_EQ(lineCount(), 2 * vxcuFaultSources + 2);
  EXPECT_EQ(linesWith("Hello from 11.32.0.0 refused"), 1);
  EXPECT_EQ(linesWith("Hello from 11.33.0.0 refused"), 0);
}

// A boot network without a default route refuses 255.255.255.255: the request still goes out on every
// interface, and the refusal is logged once until a limited broadcast goes out again.
TEST_F(vxcuTest, theRequestGoesOutOnEveryInterfaceAndARefusedLimitedBroadcastIsLoggedOnce) {
  vxtest::SocketDouble sockets;
  netInterfaces::reset();
  using vxp::ipv4;
  for (const auto& [ip, mask] :
       {std::pair{ipv4(192, 0, 2, 1), ipv4(255, 255, 255, 0)}, std::pair{ipv4(10, 1, 0, 1), ipv4(255, 255, 0, 0)}}) {
    netInterface ni;
    ni.ip = ip;
    ni.mask = mask;
    netInterfaces::list().push(ni);
  }
  const std::uint32_t limited = ipv4(255, 255, 255, 255), first = ipv4(192, 0, 2, 255), second = ipv4(10, 1, 255, 255);
  struct round {
    bool limitedRefused;
    std::vector<std::uint32_t> reached;
    int reportsSoFar;
  };
  const round rounds[] = {
      {false, {limited, first, second}, 0},
      {true, {first, second}, 1},
      {true, {first, second}, 1},  // the same refusal a minute later: no new line
      {false, {limited, first, second}, 1},
      {true, {first, second}, 2},  // refused again after it had worked: told again
  };
  for (const round& r : rounds) {
    const std::size_t before = sockets.sent().size();
    if (r.limitedRefused) sockets.failNext(vxtest::SocketDouble::Call::sendTo, ENETUNREACH);
    EXPECT_TRUE(vxcu_broadcastRequest());
    std::vector<std::uint32_t> reached;
    const auto sent = sockets.sent();
    for (std::size_t i = before; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].toPort, 779);
      EXPECT_EQ(sent[i].bytes, std::vector<std::uint8_t>{1});
      reached.push_back(sent[i].toIp);
    }
    EXPECT_EQ(reached, r.reached);
    int reports = 0;
    for (const auto& p : recorder.places()) reports += p == "vxcu:70";
    EXPECT_EQ(reports, r.reportsSoFar);
  }
  EXPECT_EQ(sockets.openCount(), 0);
  netInterfaces::reset();
}

// The whole road in private networks: the console's request leaves on the veth pair, the simulated
// terminal in the other namespace answers, the listener records the hello and tells the main window.
TEST_F(vxcuTest, requestAnswerAndListenerAcrossTwoPrivateNamespaces) {
  std::string tool = linkstest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    int out = -1;
    pid_t peer = linkstest::startPeerNamespace(
        {tool, "answer", "--mac", "02:56:58:0A:0B:0C", "--self", "192.0.2.2", "--host", "far", "--terminals", "3"},
        "192.0.2.2", &out);
    if (peer < 0) return 10;
    if (linkstest::readLine(out) != "ready") return 11;
    netInterfaces::reset();
    netInterfaces::init();
    vxcu_start();
    if (!linkstest::pumpUntil([&] { return macs().size() >= 3; }, 60000)) {
      for (const auto& p : recorder.places()) std::fprintf(stderr, "reported %s\n", p.c_str());
      for (const auto& l : recorder.lines()) std::fprintf(stderr, "line %s\n", l.c_str());
      std::fprintf(stderr, "macs %zu\n", macs().size());
      pollfd pf{out, POLLIN, 0};
      if (poll(&pf, 1, 100) > 0) std::fprintf(stderr, "peer: %s\n", linkstest::readLine(out).c_str());
      return 12;
    }
    if (macs()[0] != "02:56:58:0A:0B:0C" || macs()[2] != "02:56:58:0A:0B:0E") return 13;
    // One request to 255.255.255.255 and one to the interface's broadcast: two rounds of answers.
    linkstest::pumpUntil([&] { return macs().size() >= 6; }, 60000);
    linkstest::pumpUntil([] { return false; }, 200);
    const std::size_t answered = macs().size();
    if (answered != 6) return 19;
    if (fact("ip").find("192.0.2.2") == std::string::npos) return 14;

    // Straight to the listener: a request byte is dropped silently, a 2049-byte datagram is not
    // handled, a burst of refused ones costs one line, the same hello at 2048 bytes is taken.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(779);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::uint8_t mac2[6] = {0x02, 0x56, 0x58, 0x0D, 0x0D, 0x0D};
    auto padded = [&](std::size_t size) {
      bytes b = vxhello::head("6.2.79", "pad", mac2);
      while (b.size() < size) {
        std::size_t n = std::min<std::size_t>(255, size - b.size() - 2);
        vxhello::raw(b, 9, bytes(n, 0));
      }
      return b;
    };
    std::uint8_t request = 1;
    bytes tooBig = padded(2049), fits = padded(2048);
    if (tooBig.size() != 2049 || fits.size() != 2048) return 15;
    recorder.clear();
    vxwin::ManualClock clock;  // the burst falls within one period however slowly it is handled
    const std::uint8_t cut[2] = {2, 0};
    sendto(fd, &request, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(fd, tooBig.data(), tooBig.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    for (int i = 0; i < 300; ++i) sendto(fd, cut, sizeof cut, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(fd, fits.data(), fits.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (!linkstest::pumpUntil([&] { return macs().size() >= answered + 1; }, 60000)) return 16;
    linkstest::pumpUntil([] { return false; }, 100);
    if (macs().size() != answered + 1 || macs().back() != "02:56:58:0D:0D:0D") return 17;
    if (recorder.places() != std::vector<std::string>{"vxcu:11"}) return 18;
    if (recorder.lines().size() != 1 || linesWith("Hello from 127.0.0.1 refused: version field bad.") != 1) return 20;
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    return 0;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

}  // namespace
