/*
 * Runs the log server that services connect to by pipe and checks what reaches the console's
 * windows. A service's message begins with a two-byte sender code followed by text; the server
 * turns it into a log record for the logging window, or into a MAC for a terminal report. The
 * window messages land in a shared sink, so a test has to pump messages until the expected records
 * are there. Start-up also wakes services that are already running, through their mailslots.
 * Problems show up as log lines, as report places or as the sink's count of ended servers.
 */
#include "common/serversLog.h"
#include "platform/win/mailslot.h"
#include "platform/win/pipe.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using linkstest::sink;

// Gives each test two windows, a cleared sink and the path of the simulated service, which is
// empty if the tool is not built.
class serversLogTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install;
  ReportRecorder rec;
  HWND mainWnd = nullptr, logWnd = nullptr;
  std::string tool;

  void SetUp() override {
    sink().clear();
    mainWnd = linkstest::makeWindow(u"main");
    logWnd = linkstest::makeWindow(u"logging");
    ASSERT_TRUE(mainWnd && logWnd);
    vxapp::setMainWindow(mainWnd);
    vxapp::setLoggingWindow(logWnd);
    tool = linkstest::toolPath("vxsim_service");
  }
  // The server stops first, while both windows still exist, so that it has no destroyed window to
  // post to.
  void TearDown() override {
    serversLog::stop();
    vxapp::setMainWindow(nullptr);
    vxapp::setLoggingWindow(nullptr);
    vxwin::destroyWindow(mainWnd);
    vxwin::destroyWindow(logWnd);
  }
  std::size_t lineCount() {
    std::lock_guard<std::mutex> g(sink().m);
    return sink().lines.size();
  }
  // A copy is returned so that the caller can walk through the lines without holding the lock
  // while more arrive.
  std::vector<linkstest::LogLine> lines() {
    std::lock_guard<std::mutex> g(sink().m);
    return sink().lines;
  }
  std::vector<std::string> macs() {
    std::lock_guard<std::mutex> g(sink().m);
    return sink().macs;
  }
  // Runs the simulated service with the arguments and waits for `records` log records.
  void runService(std::vector<std::string> args, std::size_t records) {
    // The arguments were taken by value, so the program and its "log" command can be put in front
    // without changing the caller's row.
    args.insert(args.begin(), {tool, "log"});
    linkstest::ToolProcess service(args);
    service.wait();
    EXPECT_TRUE(linkstest::pumpUntil([&] { return lineCount() >= records; })) << lineCount();
    // The condition is never true, so this pumps for the full 50 ms; a surplus record then shows
    // up in the caller's size check.
    linkstest::pumpUntil([] { return false; }, 50);  // nothing more may come
  }
};

// The number is part of the logged text and must equal the place that serversLog names for that
// error.
std::string internal(int line) { return "VX LOGGING: Internal error in serversLog:" + std::to_string(line) + "."; }

TEST_F(serversLogTest, messageSizesAndSenderCodesFromTheSimulatedService) {
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_service is not built in this build folder";
  serversLog::start();
  struct row {
    const char* what;
    std::vector<std::string> args;
    std::vector<linkstest::LogLine> want;
    std::vector<std::string> macs;
  };
  const std::string closed = "Log connection closed.";
  // The wanted lines include the one logged when the connection ends. The first two bytes are the
  // code, so 2000 bytes give 1998 characters, while 2001 are refused. At the lower end "xy" with
  // its code makes 4 bytes and passes, but 3 bytes do not. The first text message ties the
  // connection to its code: with "cd" under code 4 after "ab" under code 3, the connection ends
  // and "cd" is not logged.
  const row rows[] = {
      {"lines and a terminal between them",
       {"--code", "3", "--line", "first", "--terminal", "00:1A:2B:3C:4D:5E", "--line", "second"},
       {{1, 3, "first"}, {1, 3, "second"}, {1, 3, closed}},
       {"00:1A:2B:3C:4D:5E"}},
      {"a terminal fixes no code",
       {"--terminal", "00:1A:2B:3C:4D:5F", "--code", "4", "--line", "xy"},
       {{1, 4, "xy"}, {1, 4, closed}},
       {"00:1A:2B:3C:4D:5F"}},
      {"3 bytes", {"--size", "3"}, {{1, 255, internal(143)}}, {}},
      {"2001 bytes", {"--size", "2001"}, {{1, 255, internal(143)}}, {}},
      {"2000 bytes", {"--size", "2000"}, {{1, 2, std::string(1998, 'x')}, {1, 2, closed}}, {}},
      {"4097 bytes", {"--size", "4097"}, {{1, 255, "Log connection closed, GLE=234."}}, {}},
      {"empty message", {"--line", "ab", "--size", "0"}, {{1, 2, "ab"}, {1, 2, "Log connection closed, GLE=0."}}, {}},
      {"code 50 of 9 bytes", {"--code", "50", "--size", "9"}, {{1, 255, internal(152)}}, {}},
      {"a second sender",
       {"--code", "3", "--line", "ab", "--code", "4", "--line", "cd"},
       {{1, 3, "ab"}, {1, 3, internal(166)}},
       {}},
      {"only the low byte of the code travels",
       {"--code", "0x0103", "--line", "yz"},
       {{1, 3, "yz"}, {1, 3, closed}},
       {}},
  };
  for (const auto& r : rows) {
    // One server serves all rows, so the sink is emptied before each; otherwise the records of the
    // previous row would count as this one's.
    sink().clear();
    runService(r.args, r.want.size());
    auto got = lines();
    ASSERT_EQ(got.size(), r.want.size()) << r.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, r.want[i].kind) << r.what;
      EXPECT_EQ(got[i].code, r.want[i].code) << r.what << " #" << i;
      EXPECT_EQ(got[i].text, r.want[i].text) << r.what << " #" << i;
    }
    EXPECT_EQ(macs(), r.macs) << r.what;
  }
  // None of the malformed messages may end the server itself, only the connection it came on.
  EXPECT_EQ(sink().died, 0);
}

TEST_F(serversLogTest, wakesTheRunningServicesOnceBeforeTheFirstConnection) {
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_service is not built in this build folder";
  linkstest::ToolProcess dhcp({tool, "log", "--wake", "ZAZODILogging", "--code", "3", "--line", "woken"});
  // The service must be ready before start(), because the wake-up is sent once and would miss a
  // slot that does not exist yet.
  ASSERT_EQ(dhcp.line(), "ready");
  serversLog::start();  // the other three services are not running: their slots are passed over
  EXPECT_EQ(dhcp.wait(), 0);
  // Two records are awaited: the text and the line for the closed connection.
  ASSERT_TRUE(linkstest::pumpUntil([&] { return lineCount() >= 2; }));
  EXPECT_EQ(lines()[0].text, "woken");
  EXPECT_EQ(lines()[0].code, 3);
}

TEST_F(serversLogTest, allInstancesBusyMakesFurtherServicesWaitInsteadOfEndingTheConsole) {
  serversLog::start();
  // Wait for the first instance, since a client cannot open a pipe that does not exist yet.
  ASSERT_TRUE(linkstest::pumpUntil([] { return vxpipe::instanceCount(serversLog::pipeName) == 1; }));
  std::vector<vxpipe::Handle> clients;
  for (std::uint32_t i = 0; i < serversLog::maxInstances; ++i) {
    vxpipe::Handle c = vxpipe::open(serversLog::pipeName);
    ASSERT_NE(c, vxpipe::invalid);
    clients.push_back(c);
  }
  ASSERT_TRUE(linkstest::pumpUntil([] { return vxpipe::instanceCount(serversLog::pipeName) == 8; }));
  // A ninth service connects and sends while every instance is taken.
  vxpipe::Handle ninth = vxpipe::open(serversLog::pipeName);
  ASSERT_NE(ninth, vxpipe::invalid);
  // Code 5, low byte first, then seven letters: 9 bytes are sent, as the literal's closing zero is
  // left out.
  const char message[] = "\x05\x00waiting";
  ASSERT_TRUE(vxpipe::write(ninth, message, sizeof message - 1));
  // This report marks the moment when the server has found all instances taken. Only after it does
  // the missing line below prove that the ninth message is waiting.
  ASSERT_TRUE(linkstest::pumpUntil([&] {
    for (const auto& p : rec.places())
      if (p == "serversLog:196") return true;
    return false;
  }));
  linkstest::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(lineCount(), 0u);
  EXPECT_EQ(sink().died, 0);
  // One service leaves: its reader ends and the waiting one is served.
  vxpipe::close(clients.back());
  // The closed handle leaves the list so that the loop below does not close it a second time.
  clients.pop_back();
  ASSERT_TRUE(linkstest::pumpUntil([&] {
    for (const auto& l : lines())
      if (l.text == "waiting") return true;
    return false;
  }));
  EXPECT_EQ(sink().died, 0);
  for (auto c : clients) vxpipe::close(c);
  vxpipe::close(ninth);
  // Each service's reader says that its connection closed as it ends: the test waits for all nine, so that no
  // reader is still at work when the test program ends.
  EXPECT_TRUE(linkstest::pumpUntil([&] {
    std::size_t closed = 0;
    for (const auto& l : lines())
      if (l.text.rfind("Log connection closed", 0) == 0) ++closed;
    return closed == serversLog::maxInstances + 1;
  }));
  linkstest::pumpUntil([] { return false; }, 50);
}

TEST_F(serversLogTest, aPipeThatCannotBeMadeEndsTheServerAndTellsTheMainWindow) {
  // A runtime folder that others may write to is refused: the pipe is never created there.
  ASSERT_EQ(chmod(install.runFolder().c_str(), 0777), 0);
  // start() itself reports nothing back; the failure arrives as a message to the main window,
  // hence the pumping.
  serversLog::start();
  EXPECT_TRUE(linkstest::pumpUntil([] { return sink().died == 1; }));
  EXPECT_TRUE([&] {
    for (const auto& p : rec.places())
      if (p == "serversLog:201") return true;
    return false;
  }());
  // The folder gets its owner-only rights back, as the change would otherwise outlast the check.
  chmod(install.runFolder().c_str(), 0700);
}

TEST_F(serversLogTest, recordsWithoutALoggingWindowAreFreedNotLost) {
  vxapp::setLoggingWindow(nullptr);
  long before = vxAllocCount();
  const std::uint8_t text[] = "no window";
  serversLog::postText(2, text, sizeof text - 1);  // freed at once (the leak check would see it)
  // The counter adds up allocations made and does not fall when one is freed, so a rise proves
  // that a record was created although none arrived.
  EXPECT_GT(vxAllocCount(), before);
  serversLog::postFormatted(2, "%s", "");  // an empty text posts nothing
  EXPECT_EQ(lineCount(), 0u);
}

TEST_F(serversLogTest, aTerminalReportWithANullMacIsReportedAndSentAsZero) {
  serversLog::postTerminalSeen(nullptr);
  EXPECT_EQ(macs(), std::vector<std::string>{"00:00:00:00:00:00"});
  EXPECT_EQ(rec.places(), std::vector<std::string>{"MAC:23"});
}

TEST_F(serversLogTest, wakeServiceWritesOneEightIntoARunningServicesSlot) {
  // Without a slot nobody is listening, and the call returns false. The same call succeeds once
  // the slot exists.
  EXPECT_FALSE(serversLog::wakeService("\\\\.\\mailslot\\VXHTTPLogging"));
  mailslot::Handle slot = mailslot::create(std::string_view("\\\\.\\mailslot\\VXHTTPLogging"), 0, 1000);
  ASSERT_NE(slot, mailslot::invalid);
  EXPECT_TRUE(serversLog::wakeService("\\\\.\\mailslot\\VXHTTPLogging"));
  char got[8] = {};
  std::uint32_t n = 0;
  ASSERT_TRUE(mailslot::read(slot, got, sizeof got, &n));
  // Comparing exactly n bytes also shows that a single character is sent, without a closing zero.
  EXPECT_EQ(std::string(got, n), "8");
  mailslot::close(slot);
}

}  // namespace
