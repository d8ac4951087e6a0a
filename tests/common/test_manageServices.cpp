/*
 * Exercises starting, stopping and reading the state of services, and the watch that wakes a
 * service through its mailslot, without a real service behind them. A scripted backend answers the
 * state queries, and replaced wait functions note the milliseconds asked for, so the tests check
 * the number of polls and waits, not elapsed time. The watch tests add a window whose procedure
 * stores the posted failure records, which arrive only when messages are pumped. Backend and waits
 * are shared by the whole process, so the fixture installs them before a test and puts them back
 * once running watches have ended.
 */
#include "common/consoleMessages.h"
#include "common/manageServices.h"
#include "common/vxalloc.h"
#include "platform/win/mailslot.h"
#include "platform/win/msgwin.h"
#include "platform/win/services.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A service whose state follows a script: each query takes the next state, the last one stays.
struct scriptedServices : vxsvc::Backend {
  // Must not be empty when query() runs, because it reads front() unconditionally; hence the one
  // initial state.
  std::deque<std::uint32_t> states{vxsvc::stateStopped};
  // Counts failing queries too, as it is raised before the error is looked at.
  int queries = 0;
  // Zero lets the call succeed; another value makes it fail with that error until the test changes
  // it.
  int startError = 0, stopError = 0, queryError = 0;
  // Start and stop requests in the order they came, refused ones included.
  std::vector<std::string> asked;
  bool canAdminister() override { return true; }
  bool query(std::string_view name, vxsvc::Status& out, int* error) override {
    ++queries;
    // A failing query returns before the script moves on, so no scripted state is used up.
    if (queryError) {
      *error = queryError;
      return false;
    }
    out.state = states.front();
    if (states.size() > 1) states.pop_front();
    (void)name;
    return true;
  }
  bool start(std::string_view name, int* error) override {
    asked.push_back("start " + std::string(name));
    if (startError) *error = startError;
    return startError == 0;
  }
  bool stop(std::string_view name, int* error) override {
    asked.push_back("stop " + std::string(name));
    if (stopError) *error = stopError;
    return stopError == 0;
  }
};

class manageServicesTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install;
  ReportRecorder recorder;
  scriptedServices services;
  std::vector<int> uiWaits, watchWaits;
  void SetUp() override {
    vxsvc::install(&services);
    // Notes the wait and returns at once. The function refers to this fixture, so it must not stay
    // installed after the test.
    manageServices::timing().uiWait = [this](int ms) { uiWaits.push_back(ms); };
    manageServices::timing().watchWait = [this](int ms) { watchWaits.push_back(ms); };
  }
  void TearDown() override {
    // A watch keeps the wait function it started with, and that one writes into this fixture.
    // Waiting for the watches first keeps them from calling into a destroyed object.
    EXPECT_TRUE(manageServices::waitForWatches(10000));
    vxsvc::install(nullptr);
    manageServices::resetTiming();
  }
  // Looks for the text anywhere within a line, so whatever else the line carries does not matter.
  bool logged(const std::string& text) const {
    for (const auto& l : recorder.lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // The first `times` queries read `first` and later ones read `then`. With times = 29, query 29
  // still gets the first state and query 30 the second.
  void script(std::uint32_t first, int times, std::uint32_t then) {
    services.states.assign(std::size_t(times), first);
    services.states.push_back(then);
  }
};

// Paused counts as stopped, while the four pending states set neither flag, so a caller must not
// take "not running" to mean "stopped".
TEST_F(manageServicesTest, theStateReadsStoppedOrRunningOnlyForThoseStates) {
  struct row {
    std::uint32_t state;
    bool stopped, running;
  } rows[] = {{vxsvc::stateStopped, true, false},      {vxsvc::statePaused, true, false},
              {vxsvc::stateRunning, false, true},      {vxsvc::stateStartPending, false, false},
              {vxsvc::stateStopPending, false, false}, {vxsvc::stateContinuePending, false, false},
              {vxsvc::statePausePending, false, false}};
  for (const row& r : rows) {
    services.states = {r.state};
    // Preset to the opposite of what is expected, so a call that leaves a flag untouched fails the
    // row.
    bool stopped = !r.stopped, running = !r.running;
    service_getState("Varnex DHCP", &stopped, &running);
    EXPECT_EQ(stopped, r.stopped) << r.state;
    EXPECT_EQ(running, r.running) << r.state;
  }
  EXPECT_TRUE(recorder.reports().empty());

  // Not installed: neither, and no report; not readable: neither, with a report.
  bool stopped = true, running = true;
  services.queryError = vxsvc::errServiceDoesNotExist;
  service_getState("Varnex DHCP", &stopped, &running);
  EXPECT_FALSE(stopped || running);
  EXPECT_TRUE(recorder.reports().empty());
  services.queryError = vxsvc::errAccessDenied;
  service_getState("Varnex DHCP", &stopped, &running);
  EXPECT_EQ(recorder.reports().size(), 1u);
}

TEST_F(manageServicesTest, aStartPollsThirtyTimesAHundredMillisecondsApart) {
  // Running at the 30th query: started, after 29 waits.
  script(vxsvc::stateStartPending, 29, vxsvc::stateRunning);
  EXPECT_TRUE(service_start("Varnex TFTP"));
  EXPECT_EQ(services.queries, 30);
  // The waits lie between the queries, with none after the last one: 30 queries make 29 waits.
  EXPECT_EQ(uiWaits, std::vector<int>(29, 100));
  EXPECT_EQ(services.asked, std::vector<std::string>{"start Varnex TFTP"});

  // Running only at the 31st: not started, and the last state is logged.
  services.queries = 0;
  uiWaits.clear();
  // Thirty pending answers use up every poll, so the running state behind them is never asked for.
  script(vxsvc::stateStartPending, 30, vxsvc::stateRunning);
  EXPECT_FALSE(service_start("Varnex TFTP"));
  EXPECT_EQ(services.queries, 30);
  EXPECT_EQ(uiWaits.size(), 29u);
  // 2 is the start-pending state returned by the thirtieth and last query.
  EXPECT_TRUE(logged("Failed to start service, dwCurrentState = 2."));

  // Running at once: no wait at all.
  services.queries = 0;
  uiWaits.clear();
  services.states = {vxsvc::stateRunning};
  EXPECT_TRUE(service_start("Varnex TFTP"));
  EXPECT_EQ(services.queries, 1);
  EXPECT_TRUE(uiWaits.empty());
}

TEST_F(manageServicesTest, refusedStartsAndStopsAndAFailingQuery) {
  services.startError = vxsvc::errAlreadyRunning;
  // A service that already runs still makes the start return false; the error is not turned into
  // success.
  EXPECT_FALSE(service_start("Varnex HTTP"));
  EXPECT_TRUE(logged("Start service failed. Error 1056(0x00000420)."));
  // A refused request ends the call before any polling.
  EXPECT_EQ(services.queries, 0);

  services.stopError = vxsvc::errNotActive;
  EXPECT_FALSE(service_stop("Varnex HTTP"));
  // Exactly one place is listed, so the refused start above left only its log line and the report
  // belongs to the stop. The line number is taken from the report itself, so it may move.
  EXPECT_EQ(recorder.places(),
            std::vector<std::string>{"manageServices:" + std::to_string(recorder.reports()[0].line)});

  services.stopError = 0;
  // The same limit as for a start: 29 pending answers leave the thirtieth query to see the stop,
  // while 30 of them exhaust the polls.
  script(vxsvc::stateStopPending, 29, vxsvc::stateStopped);
  EXPECT_TRUE(service_stop("Varnex HTTP"));
  script(vxsvc::stateStopPending, 30, vxsvc::stateStopped);
  EXPECT_FALSE(service_stop("Varnex HTTP"));
  EXPECT_TRUE(logged("Failed to stop service, dwCurrentState = 3."));

  // Drops the report of the refused stop, so the count below covers the failing query alone.
  recorder.clear();
  services.queryError = vxsvc::errAccessDenied;
  EXPECT_FALSE(service_stop("Varnex HTTP"));
  EXPECT_EQ(recorder.reports().size(), 1u);
}

// ---------------------------------------------------------------- the start watch

std::vector<std::vector<std::uint8_t>>& postedRecords() {
  static std::vector<std::vector<std::uint8_t>> records;
  return records;
}

// Takes over the posted block: it copies the bytes, frees the block and returns 1. Other messages
// go to the default procedure.
vxwin::LRESULT recordingProc(HWND h, vxwin::UINT msg, vxwin::WPARAM w, vxwin::LPARAM l) {
  if (msg == vxapp::msgLogRecord && l) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(l);
    // Copies 60 bytes without a length check, so the sender must allocate at least that many.
    postedRecords().emplace_back(bytes, bytes + 60);
    vxFree(reinterpret_cast<void*>(l));
    return 1;
  }
  return vxwin::defWindowProc(h, msg, w, l);
}

class startWatchTest : public manageServicesTest {
 protected:
  HWND logging = nullptr;
  void SetUp() override {
    manageServicesTest::SetUp();
    // The static makes the class registration happen once per process, though SetUp runs for each
    // test.
    static const bool registered = [] {
      vxwin::WindowClass wc;
      wc.name = u"VxStartWatchTest";
      wc.proc = &recordingProc;
      return vxwin::registerClass(wc) != 0;
    }();
    (void)registered;
    vxwin::CreateParams p;
    p.className = u"VxStartWatchTest";
    logging = vxwin::createWindow(p);
    // Gives the failure post its target; without it the recording procedure would not be reached.
    vxapp::setLoggingWindow(logging);
    postedRecords().clear();
  }
  void TearDown() override {
    // Cleared before the window is destroyed, so the stored handle never names a window that is
    // gone.
    vxapp::setLoggingWindow(nullptr);
    vxwin::destroyWindow(logging);
    manageServicesTest::TearDown();
  }
};

TEST_F(startWatchTest, theFailureRecordIsSixtyBytesOfTheServicesSender) {
  const serviceWatchRecord record{"\\\\.\\mailslot\\VXS_Logging", 5};
  postServiceStartFailed(&record);
  vxwin::pumpMessages();
  ASSERT_EQ(postedRecords().size(), 1u);
  const auto& r = postedRecords()[0];
  // The record starts with 1, then the sender number from the watch record, here 5, then four zero
  // bytes; the text begins at offset 6.
  const std::uint8_t head[6] = {1, 5, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(r.data(), head, 6), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 6), "Не удалось запустить службу.");
  // The Cyrillic letters take two bytes each in UTF-8: 24 letters, three spaces, a full stop and
  // the terminator make 48 + 3 + 1 + 1 = 53. From offset 6 the text fills bytes 6 to 58, which
  // leaves byte 59 as a zero filler.
  EXPECT_EQ(std::strlen("Не удалось запустить службу.") + 1, 53u);
  EXPECT_EQ(r[59], 0);
}

TEST_F(startWatchTest, aServiceThatNeverOpensItsMailslotGetsTheFailureAfterTenTries) {
  // Called directly, the watch runs to its end on this thread, so the waits can be checked right
  // afterwards.
  serviceStartWatch(new serviceWatchRecord{"\\\\.\\mailslot\\VXHTTPLogging", 4});
  EXPECT_EQ(watchWaits, std::vector<int>(10, 300));
  vxwin::pumpMessages();
  ASSERT_EQ(postedRecords().size(), 1u);
  EXPECT_EQ(postedRecords()[0][1], 4);
}

TEST_F(startWatchTest, theServiceIsWokenOnceWhenItsMailslotAppears) {
  mailslot::Handle slot = mailslot::invalid;
  // The service creates its mailslot during the fourth wait.
  manageServices::timing().watchWait = [&](int ms) {
    watchWaits.push_back(ms);
    // Created from inside the wait, so the first four tries find nothing and the next one
    // succeeds. The read timeout of 0 lets the second read below fail at once instead of blocking.
    if (watchWaits.size() == 4) slot = mailslot::create(std::string_view("\\\\.\\mailslot\\VXFTPLogging"), 0, 0);
  };
  serviceStartWatch(new serviceWatchRecord{"\\\\.\\mailslot\\VXFTPLogging", 2});
  ASSERT_NE(slot, mailslot::invalid);
  EXPECT_EQ(watchWaits.size(), 4u);
  char got[8] = {};
  std::uint32_t n = 0;
  ASSERT_TRUE(mailslot::read(slot, got, sizeof got, &n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(got[0], '8');
  EXPECT_FALSE(mailslot::read(slot, got, sizeof got, &n));  // only once
  mailslot::close(slot);
  vxwin::pumpMessages();
  // A service that was woken must not also get a failure record.
  EXPECT_TRUE(postedRecords().empty());
}

TEST_F(startWatchTest, theWatchRunsOnItsOwnThread) {
  // The slot exists before the watch starts, and its timeout of 5000 ms gives the other thread
  // time to write before the read gives up.
  mailslot::Handle slot = mailslot::create(std::string_view("\\\\.\\mailslot\\ZAZODILogging"), 0, 5000);
  ASSERT_NE(slot, mailslot::invalid);
  // Removes the fixture's function, which would write to a vector that has no lock from the
  // watch's thread.
  manageServices::timing().watchWait = nullptr;
  ASSERT_TRUE(startServiceWatch(new serviceWatchRecord{"\\\\.\\mailslot\\ZAZODILogging", 3}));
  char got[8] = {};
  std::uint32_t n = 0;
  ASSERT_TRUE(mailslot::read(slot, got, sizeof got, &n));
  EXPECT_EQ(std::string(got, n), "8");
  mailslot::close(slot);
}

// A watch on its own thread waits as the timing said when it started, whatever the timing says later (the
// console's shutdown and the tests' ends reset it), and waitForWatches tells when it has ended.
TEST_F(startWatchTest, aWatchKeepsTheWaitItStartedWithAndItsEndCanBeAwaited) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // Atomic because the watch's thread raises them while the test thread reads them.
  std::atomic<int> startedWaits{0}, laterWaits{0};
  manageServices::timing().watchWait = [&](int) {
    ++startedWaits;
    std::unique_lock<std::mutex> lock(m);
    // Holds the watch in its first wait until the test releases it; later waits find the flag set
    // and return at once.
    cv.wait(lock, [&] { return release; });
  };
  ASSERT_TRUE(startServiceWatch(new serviceWatchRecord{"\\\\.\\mailslot\\VXHTTPSLogging", 6}));
  // Replaced while the first watch is still under way; a watch that looked the function up again
  // for each wait would raise this counter.
  manageServices::timing().watchWait = [&](int) { ++laterWaits; };
  EXPECT_FALSE(manageServices::waitForWatches(50));
  {
    // The flag changes under the mutex, so the watch cannot miss the notification between testing
    // the flag and going to sleep.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // The watch uses the mutex, the condition and the counters of this function, so it must have
  // ended before they go out of scope.
  ASSERT_TRUE(manageServices::waitForWatches(10000));
  EXPECT_EQ(startedWaits.load(), manageServices::watchTries);
  EXPECT_EQ(laterWaits.load(), 0);
  vxwin::pumpMessages();
  ASSERT_EQ(postedRecords().size(), 1u);
  EXPECT_EQ(postedRecords()[0][1], 6);
}

}  // namespace
