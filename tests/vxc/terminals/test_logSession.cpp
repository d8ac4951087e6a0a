// The terminal's log hello and the TCP log session: the hello's checks as a table, the session against the
// simulated terminal and against peers that break the protocol, and the log pane's start button.
#include "common/consoleMessages.h"
#include "common/terminalID.h"
#include "common/vxalloc.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "tests/support/linksTestSupport.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/toolProcess.h"
#include "tools/terminalTestKey.h"
#include "tools/vxsim/vx5Hello.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/terminals/logSession.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Feeds log hellos to readVX5Hello and runs whole log sessions over loopback TCP, checking the
// codes, log lines and stored facts that result. The fixture registers two windows as the
// process's logging and main windows. A session runs on its own thread and reports through
// messages, which arrive when the test thread pumps: loggingProc collects the text lines and
// mainProc counts the ends and sightings. Those results are statics shared by all tests, so they
// must be empty before a session starts. The peer is either the simulated terminal tool or a small
// server thread that sends prepared bytes and closes.
constexpr std::uint8_t kSessionMac[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};

// What reaches the terminals' logs and the main window: kind-2 records as "MAC|text", and the MACs of the
// session-ended and terminal-seen messages.
struct consoleWindows {
  // Static because the window procedures have no instance to reach them through. The mutex covers
  // the append in loggingProc and the copy made by taken().
  static inline std::mutex lock;
  static inline std::vector<std::string> lines;
  // runSession waits for `ended` to be exactly 1, so it has to be 0 again before another session
  // starts.
  static inline std::atomic<int> ended{0}, seen{0};
  HWND logging = nullptr, main = nullptr;

  static vxwin::LRESULT loggingProc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
    if (m != vxapp::msgLogRecord) return vxwin::defWindowProc(h, m, w, l);
    // The message carries a pointer to a packed record: the kind in byte 0, the MAC in bytes 1 to
    // 6, and from byte 7 a text ending in NUL.
    auto* record = reinterpret_cast<std::uint8_t*>(l);
    if (record[0] == 2) {
      // A MAC as text takes 17 characters, six pairs and five colons, plus the NUL.
      char mac[18];
      MAC(record + 1).toText(mac);
      std::lock_guard<std::mutex> g(lock);
      lines.push_back(std::string(mac) + "|" + reinterpret_cast<const char*>(record + 7));
    }
    // The receiver owns the record, so it is freed here for the kinds that are not collected as
    // well.
    vxFree(record);
    return 1;
  }
  static vxwin::LRESULT mainProc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
    // The page engine sees each message first, because the button test loads a page into this
    // window; what it handles goes no further.
    bool handled = false;
    const intptr_t r = HTMLayoutProcND(h, m, w, l, &handled);
    if (handled) return r;
    if (m == vxapp::msgLogSessionEnded) {
      ++ended;
      // The pointer is handed on here, not freed as for the terminal-seen message. This call is
      // also what clears the terminal's feed mark and gives the start button back, which the
      // button test waits for.
      logging_onSessionEnded(reinterpret_cast<std::uint8_t*>(l));
      return 1;
    }
    if (m == vxapp::msgTerminalSeen) {
      ++seen;
      vxFree(reinterpret_cast<void*>(l));
      return 1;
    }
    return vxwin::defWindowProc(h, m, w, l);
  }

  consoleWindows() {
    lines.clear();
    ended = 0;
    seen = 0;
    logging = vxtest::ownClassWindow(u"LogSessionTestLogging", {}, loggingProc);
    main = vxtest::ownClassWindow(u"LogSessionTestMain", {}, mainProc);
    vxapp::setLoggingWindow(logging);
    vxapp::setMainWindow(main);
  }
  // The order matters: the application forgets the windows before they are destroyed, and a window
  // class can be unregistered only once its windows are gone.
  ~consoleWindows() {
    vxapp::setLoggingWindow(nullptr);
    vxapp::setMainWindow(nullptr);
    vxwin::destroyWindow(logging);
    vxwin::destroyWindow(main);
    vxwin::unregisterClass(u"LogSessionTestLogging");
    vxwin::unregisterClass(u"LogSessionTestMain");
  }
  // Pumps first, so that records still queued for the logging window are counted. The result is a
  // copy and nothing is cleared: a test that runs several sessions has to empty `lines` itself.
  static std::vector<std::string> taken() {
    vxwin::pumpMessages();
    std::lock_guard<std::mutex> g(lock);
    return lines;
  }
};

class logSessionTest : public vxctest::terminalFixture {
 protected:
  consoleWindows windows;
  void SetUp() override {
    vxctest::terminalFixture::SetUp();
    // With this public key the signed hellos made by vx5Hello verify; a flipped bit in one gives
    // code 478.
    vxcProtocol::setSigningKey(vxtestkey::terminalPublic);
    terminalID::setLeaseQueryTimeout(50);
    logSession_setPortForTests(779);
    logSession_setIdleLimitForTests(600);
  }
  // These settings and currentTerminal are global and would carry over into the next test. They
  // are put back here because a failed ASSERT leaves the test body before its own clean-up.
  void TearDown() override {
    currentTerminal = nullptr;
    logSession_setPortForTests(779);
    logSession_setIdleLimitForTests(600);
    vxctest::terminalFixture::TearDown();
  }
  // A record as the session gets it: the fixed test MAC and an address in network byte order,
  // where 0 means that no address is known.
  static terminalID record(std::uint32_t ip) {
    terminalID r;
    r.initFromMAC(MAC(kSessionMac));
    r.ip = ip;
    return r;
  }
};

// Takes the version length apart from the version text, so that a row can announce a length its
// data does not have, such as 9 with five bytes following. No NUL is added; a well-formed version
// such as "6.2.79" is passed with its own NUL and length 7.
vxhello::bytes helloBytes(std::string_view version, std::uint32_t versionLength, std::string_view tail) {
  vxhello::bytes b;
  vxhello::putU32(b, versionLength);
  b.insert(b.end(), version.begin(), version.end());
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// The hello's checks, in order, each with the code it gives and whether it is an internal-error report.
TEST_F(logSessionTest, helloChecksAsATable) {
  std::uint8_t other[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x99};
  const vxhello::bytes good = vxsim::vx5Hello("6.2.79", "vxterm", kSessionMac, 3, true);
  const vxhello::bytes unsignedHello = vxsim::vx5Hello("6.2.79", "vxterm", kSessionMac, 3, false);
  // The name as it stands in the hello: a four-byte length, low byte first, of 7 for the six
  // letters and their NUL, then the text. The explicit size 11 is needed because the string holds
  // NULs.
  const std::string name = std::string("\x07\0\0\0vxterm\0", 11);
  const std::string mac(reinterpret_cast<const char*>(kSessionMac), 6);
  vxhello::bytes badSignature = good;
  // Changes one bit of the signature, which ends a signed hello; the rest stays valid, so the row
  // gets as far as the signature check.
  badSignature.back() ^= 1;
  vxhello::bytes signedThenPlatform = vxsim::vx5Hello("6.2.79", "vxterm", kSessionMac, 3, true);
  // Item 5 with the value 9, placed after the signature: items behind it must still be read
  // without an error.
  signedThenPlatform.push_back(5);
  signedThenPlatform.push_back(9);

  struct row {
    const char* name;
    vxhello::bytes hello;
    int code;
    bool reported;
  };
  // Code 0 means the hello is accepted. A damaged row is sound up to the field it tests, since an
  // earlier check would otherwise answer first. Three bytes cannot hold the four-byte version
  // length, hence 415; the name length \x21 is 33 and gives 423; item 7 with 63 bytes is too short
  // and gives 467. A wrong MAC, a bad signature and an unexpected item return a code but leave no
  // internal-error report.
  const row rows[] = {
      {"signed", good, 0, false},
      {"unsigned, ends after the items", unsignedHello, 0, false},
      {"ends right after the MAC", helloBytes(std::string("6.2.79\0", 7), 7, name + mac), 0, false},
      {"signature, then another item", signedThenPlatform, 0, false},
      {"three bytes", vxhello::bytes{7, 0, 0}, 415, true},
      {"version length 17", helloBytes(std::string(17, '\0'), 17, name + mac), 415, true},
      {"version beyond the data", helloBytes(std::string("6.2.7", 5), 9, ""), 415, true},
      {"version without its NUL", helloBytes("6.2.79", 6, name + mac), 415, true},
      {"version length 0", helloBytes("", 0, name + mac), 418, true},
      {"version of the wrong form", helloBytes(std::string("6.x.79\0", 7), 7, name + mac), 418, true},
      {"name of 33 bytes", helloBytes(std::string("6.2.79\0", 7), 7, std::string("\x21\0\0\0", 4)), 423, true},
      {"MAC cut short", helloBytes(std::string("6.2.79\0", 7), 7, name + mac.substr(0, 5)), 426, true},
      {"another MAC", vxsim::vx5Hello("6.2.79", "vxterm", other, 1, false), 444, false},
      {"item 1 cut short", helloBytes(std::string("6.2.79\0", 7), 7, name + mac + "\x01\x02\x03"), 457, true},
      {"item 5 without its byte", helloBytes(std::string("6.2.79\0", 7), 7, name + mac + "\x05"), 462, true},
      {"item 7 cut short", helloBytes(std::string("6.2.79\0", 7), 7, name + mac + "\x07" + std::string(63, 'x')), 467,
       true},
      {"bad signature", badSignature, 478, false},
      {"item 6 of the announce hello", helloBytes(std::string("6.2.79\0", 7), 7, name + mac + "\x06\x01\x02\x03\x04"),
       488, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    terminalID rec = record(htonl(0xC0000207));
    // The recorder keeps the reports of all rows, so the ones added by this row are those past the
    // old count.
    const std::size_t reportsBefore = recorder.places().size();
    EXPECT_EQ(readVX5Hello(r.hello.data(), std::uint32_t(r.hello.size()), rec, false), r.code);
    const std::vector<std::string> places = recorder.places();
    std::vector<std::string> added(places.begin() + std::ptrdiff_t(reportsBefore), places.end());
    if (r.reported) {
      EXPECT_EQ(added, std::vector<std::string>{"logging:" + std::to_string(r.code)});
    } else {
      // front() is evaluated only when the check fails, and then there is an element to show.
      EXPECT_TRUE(added.empty()) << added.front();
    }
  }
  // What went to the record's log: the two-terminals lines and the signature failure.
  EXPECT_EQ(consoleWindows::taken(), (std::vector<std::string>{
                                         "02:56:58:00:00:01|ERROR! Seems that IP 192.0.2.7 is used by",
                                         "02:56:58:00:00:01|ERROR! two terminals:",
                                         "02:56:58:00:00:01|ERROR! first 02:56:58:00:00:01",
                                         "02:56:58:00:00:01|ERROR! second 02:56:58:00:00:99",
                                         "02:56:58:00:00:01|Signature check failed.",
                                     }));
  // After the type byte of item 6 the hello has four bytes left, as the line says. It goes to the
  // general log, so it is not among the record's lines above.
  EXPECT_EQ(linesWith("Wrong logging mantra message 6, 4 bytes left."), 1);
}

TEST_F(logSessionTest, aGoodHelloMarksTheTerminalAndStoresItsFacts) {
  vxhello::bytes hello = vxsim::vx5Hello("6.2.79", "kiosk-7", kSessionMac, 3, true);
  hello.push_back(5);
  hello.push_back(2);  // a platform after the signature is still taken
  terminalID rec = record(0);
  // The last argument asks for storing: version and host are then copied into the record, while
  // with false, as further down, the version stays empty.
  ASSERT_EQ(readVX5Hello(hello.data(), std::uint32_t(hello.size()), rec, true), 0);
  EXPECT_EQ(rec.isvarnex, 1);
  EXPECT_EQ(rec.platform, 2u);
  EXPECT_STREQ(rec.version, "6.2.79");
  EXPECT_STREQ(rec.host, "kiosk-7");
  // Without storing, only the mark changes.
  terminalID plain = record(0);
  ASSERT_EQ(readVX5Hello(hello.data(), std::uint32_t(hello.size()), plain, false), 0);
  EXPECT_EQ(plain.isvarnex, 1);
  EXPECT_STREQ(plain.version, "");
}

// A free loopback port for a server of the test.
std::uint16_t freePort() {
  // The port in the zeroed address is 0, so bind lets the system pick a free one and getsockname
  // reads back which. The socket never listens; closing it leaves the port to the test's own
  // server, or to nobody where a refused connection is wanted.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// A socket listening on the loopback port, where the session looks for the terminal's log service; -1 when it
// cannot be made.
int loopbackListener(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Once listen has returned, the kernel completes a connection by itself, so the session may
  // connect before the server thread has reached accept.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Runs one session on its own thread while this thread serves the windows; the lines of the terminal's log.
std::vector<std::string> runSession(terminalID rec) {
  // The session gets a heap copy of the record, which is not deleted here. Pumping has to come
  // before join: the end message is counted in this thread's window procedure, so `ended` would
  // stay 0 while this thread waited in join.
  std::thread session(logSession_run, new terminalID(rec));
  EXPECT_TRUE(linkstest::pumpUntil([] { return consoleWindows::ended.load() == 1; }, 15000));
  session.join();
  std::vector<std::string> out;
  // Cuts the 17 characters of the MAC and the bar that loggingProc puts in front. taken() pumps
  // once more after the join, so the last records are included.
  for (const std::string& l : consoleWindows::taken()) out.push_back(l.substr(18));
  return out;
}

TEST_F(logSessionTest, aSessionStreamsTheSimulatedTerminalsLog) {
  const std::string tool = vxtest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  const std::uint16_t port = freePort();
  vxtest::ToolProcess peer({tool, "logsession", "--bind", "127.0.0.1", "--port", std::to_string(port), "--lines", "3",
                            "--unsupported", "--host", "streamer"});
  // The tool prints this line when it can be reached; a session started earlier could find nobody
  // listening.
  ASSERT_EQ(peer.line(), "ready");
  logSession_setPortForTests(port);
  const std::vector<std::string> lines = runSession(record(htonl(INADDR_LOOPBACK)));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Unsupported VXC message 9.", "terminal log line 1\n", "terminal log line 2\n",
                                      "terminal log line 3\n", "[vxc.exe] Соединение закрыто."}));
  EXPECT_EQ(consoleWindows::seen.load(), 1);
  // The host name from the hello ends up in the terminal's own folder, which is named after the
  // MAC with dots.
  EXPECT_EQ(install.readFile(terminal("02.56.58.00.00.01") + "host"), "streamer");
}

// Terminals that cannot be reached or that break the protocol: what the terminal's log says.
TEST_F(logSessionTest, sessionsThatEndEarly) {
  // Type byte 1 and a length of 52428800, which is 50 * 1024 * 1024, with no text after it. The
  // session must refuse on the length alone, before it waits for data.
  std::string longLength = std::string("\x01", 1);
  const std::uint32_t huge = 52428800;
  longLength.append(reinterpret_cast<const char*>(&huge), 4);
  const vxhello::bytes hello = vxsim::vx5Hello("6.2.79", "vxterm", kSessionMac, 1, true);
  // On the wire the hello has a four-byte length in front and no type byte; the messages after it
  // have a type byte, then the length.
  std::string helloMessage(4, '\0');
  const std::uint32_t helloLength = std::uint32_t(hello.size());
  std::memcpy(helloMessage.data(), &helloLength, 4);
  helloMessage.append(reinterpret_cast<const char*>(hello.data()), hello.size());
  std::uint8_t other[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x77};
  // Signed correctly, so that the refusal comes from the MAC and not from the signature.
  const vxhello::bytes otherHello = vxsim::vx5Hello("6.2.79", "vxterm", other, 1, true);
  std::string otherMessage(4, '\0');
  const std::uint32_t otherLength = std::uint32_t(otherHello.size());
  std::memcpy(otherMessage.data(), &otherLength, 4);
  otherMessage.append(reinterpret_cast<const char*>(otherHello.data()), otherHello.size());

  struct row {
    const char* name;
    bool address;  // the record knows the terminal's address
    bool listen;   // something listens there
    std::string sent;
    std::vector<std::string> lines;
    const char* logLine;  // a line of "vxc.log", or ""
  };
  // The bytes \x80\0\0\0 are the length 128, refused at the same place as 0. In the last row the
  // header announces 0x10, that is 16 bytes, and three follow before the close. The line for a
  // failed connection is expected to name port 779, although the row's port comes from freePort.
  const row rows[] = {
      {"no address and none in the ARP table",
       false,
       false,
       "",
       {"[vxc.exe] Невозможно определить IP по МАКу терминала."},
       ""},
      {"nobody listens", true, false, "", {"[vxc.exe] Не удалось подключиться к 127.0.0.1:779."}, ""},
      {"hello length 0", true, true, std::string(4, '\0'), {"Internal logging error at line 187."}, ""},
      {"hello length 128", true, true, std::string("\x80\0\0\0", 4), {"Internal logging error at line 187."}, ""},
      {"hello of another terminal",
       true,
       true,
       otherMessage,
       {"ERROR! Seems that IP 127.0.0.1 is used by", "ERROR! two terminals:", "ERROR! first 02:56:58:00:00:01",
        "ERROR! second 02:56:58:00:00:77"},
       "readVX5Hello failed in line 444."},
      {"a message of 50 MB", true, true, helloMessage + longLength, {"Internal logging error at line 206."}, ""},
      {"closed inside a message",
       true,
       true,
       helloMessage + std::string("\x01\x10\0\0\0abc", 8),
       {"Internal logging error at line 209."},
       ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one pair of windows, so lines and count start afresh before each session.
    consoleWindows::lines.clear();
    consoleWindows::ended = 0;
    const std::uint16_t port = freePort();
    logSession_setPortForTests(port);
    int listener = -1;
    std::thread server;
    if (r.listen) {
      listener = loopbackListener(port);
      ASSERT_GE(listener, 0);
      // The thread reads `r` and `listener` by reference and is therefore joined within the same
      // round of the loop. It is started after the ASSERT on the listener, since returning from
      // the test with a running std::thread would end the process.
      server = std::thread([&] {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        // MSG_NOSIGNAL: the session may already have hung up, and SIGPIPE would end the whole test
        // program.
        send(fd, r.sent.data(), r.sent.size(), MSG_NOSIGNAL);
        char sink[64];
        // Closes only the sending side, so the session sees the end of the stream after the last
        // byte. Reading on until the session closes avoids a close with unread data, which can
        // reset the connection and lose bytes still on their way.
        shutdown(fd, SHUT_WR);
        while (recv(fd, sink, sizeof sink, 0) > 0) {
        }
        close(fd);
      });
    }
    EXPECT_EQ(runSession(record(r.address ? htonl(INADDR_LOOPBACK) : 0)), r.lines);
    if (server.joinable()) server.join();
    if (listener >= 0) close(listener);
    if (*r.logLine) {
      EXPECT_EQ(linesWith(r.logLine), 1);
    }
  }
}

// A long message comes in pieces that end at line breaks: no line is cut in two, and nothing is held whole.
TEST_F(logSessionTest, aLongLogMessageArrivesInWholeLines) {
  const vxhello::bytes hello = vxsim::vx5Hello("6.2.79", "vxterm", kSessionMac, 1, true);
  std::string text;
  // 3000 lines make 61890 bytes: 16 characters of text and a line break each, plus 10890 digits.
  for (int i = 0; i < 3000; ++i) text += "log line number " + std::to_string(i) + "\n";
  std::string stream(4, '\0');
  const std::uint32_t helloLength = std::uint32_t(hello.size()), textLength = std::uint32_t(text.size());
  std::memcpy(stream.data(), &helloLength, 4);
  stream.append(reinterpret_cast<const char*>(hello.data()), hello.size());
  stream += '\x01';
  stream.append(reinterpret_cast<const char*>(&textLength), 4);
  stream += text;
  const std::uint16_t port = freePort();
  logSession_setPortForTests(port);
  const int listener = loopbackListener(port);
  ASSERT_GE(listener, 0);
  std::thread server([&] {
    const int fd = accept(listener, nullptr, nullptr);
    send(fd, stream.data(), stream.size(), MSG_NOSIGNAL);
    close(fd);
  });
  const std::vector<std::string> lines = runSession(record(htonl(INADDR_LOOPBACK)));
  server.join();
  close(listener);
  // A text delivered whole would give two entries, itself and the closing line; more than three
  // means at least three pieces.
  ASSERT_GT(lines.size(), 3u);
  std::string joined;
  // Leaves out the last entry, the closing line. That the joined pieces equal the text shows that
  // nothing was lost, doubled or put in another order.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].back(), '\n');
    joined += lines[i];
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(lines.back(), "[vxc.exe] Соединение закрыто.");
}

// The start button disables itself and starts the session; a second press while it runs starts nothing; its
// end gives the button back when that terminal's log is shown.
TEST_F(logSessionTest, theStartButtonRunsOneSessionAtATime) {
  const std::string html = "<html><body><button id=\"terminals_logStart\">start</button></body></html>";
  HTMLayoutLoadHtml(windows.main, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  auto* t = new ::terminal(MAC(kSessionMac), htonl(INADDR_LOOPBACK));
  ASSERT_TRUE(uiTerminals::add(t));
  // The end of a session gives the button back only for the terminal whose log is on show, so both
  // the current terminal and the shown log are set.
  currentTerminal = t;
  console().shownLog = terminalLogShown;
  logSession_setPortForTests(freePort());  // nobody listens: the session ends at once
  htmlayout::dom::element button =
      htmlayout::dom::element::root_element(windows.main).find_first("button#terminals_logStart");
  ASSERT_TRUE(button);

  logSession_setIdleLimitForTests(600);
  disableLogStartButton();
  EXPECT_TRUE(button.get_state(STATE_DISABLED));
  // A feed mark other than -1 stands for a running session. The end message is handled when this
  // thread pumps, so the mark is still set here and the second start is refused, even if the
  // connection has failed by now.
  EXPECT_NE(t->log.feedMark, -1);
  EXPECT_FALSE(logSession_start(t));  // one runs
  ASSERT_TRUE(linkstest::pumpUntil([] { return consoleWindows::ended.load() == 1; }, 10000));
  EXPECT_EQ(t->log.feedMark, -1);
  EXPECT_FALSE(button.get_state(STATE_DISABLED));
  currentTerminal = nullptr;
}

}  // namespace
