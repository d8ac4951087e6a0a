/*
 * Drives services through the current vxsvc backend. A start or stop is a request followed by
 * pollUntil, which pauses through the shared serviceTiming. A start watch copies its record, frees
 * the original and works on the copy, on the caller's thread or on a detached one counted in
 * runningWatches. When all its tries fail, it ends in postServiceStartFailed, which hands a heap
 * record to the logging window.
 */
#include "common/manageServices.h"

#include "common/consoleMessages.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/mailslot.h"
#include "platform/win/services.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

namespace manageServices {

namespace {

void sleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A function-local static exists from its first use, so other static initialisers may call this
// too. Callers receive a reference and can replace either wait in place.
serviceTiming& theTiming() {
  static serviceTiming t{sleepFor, sleepFor};
  return t;
}

}  // namespace

serviceTiming& timing() { return theTiming(); }

void resetTiming() { theTiming() = serviceTiming{sleepFor, sleepFor}; }

}  // namespace manageServices

namespace {

constexpr const char* kSource = "manageServices";
constexpr char kStartFailedText[] = "Не удалось запустить службу.";
// Must hold the 6 leading bytes plus the text with its terminator. In UTF-8 the text is 52 bytes,
// so 6 + 52 + 1 = 59 fit into 60; a longer text needs a larger record.
constexpr std::size_t kStartFailedRecordSize = 60;

void reportError(int line, int error) {
  errno = error;
  vxcLogError(kSource, line);
}

// An empty uiWait is skipped, so the queries of a poll then follow each other without a pause.
void uiWait(int ms) {
  auto& t = manageServices::timing();
  if (t.uiWait) t.uiWait(ms);
}

// Polls the state until it is `wanted`: the first query at once, then 100 ms apart, 30 queries at most.
bool pollUntil(std::string_view serviceName, std::uint32_t wanted, const char* failedLine) {
  vxsvc::Status s;
  for (int query = 1;; ++query) {
    int error = 0;
    if (!vxsvc::current().query(serviceName, s, &error)) {
      reportError(__LINE__, error);
      return false;
    }
    if (s.state == wanted) return true;
    // Tested after the query and before the wait, so 30 queries have 29 waits between them: about
    // 2.9 s at most, plus the time of the queries.
    if (query >= manageServices::pollQueries) {
      vxcLog(failedLine, int(s.state));
      return false;
    }
    uiWait(manageServices::pollWaitMs);
  }
}

// Frees with vxFree because postServiceStartFailed takes the record from vxMalloc; the two must
// stay a pair.
void dropRecord(vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM lParam) { vxFree(reinterpret_cast<void*>(lParam)); }

}  // namespace

void service_getState(std::string_view serviceName, bool* stopped, bool* running) {
  if (stopped) *stopped = false;
  if (running) *running = false;
  vxsvc::Status s;
  int error = 0;
  if (!vxsvc::current().query(serviceName, s, &error)) {
    // A service that is not installed is no error; one that cannot be asked is.
    if (error != vxsvc::errServiceDoesNotExist) reportError(__LINE__, error);
    return;
  }
  // Paused counts as stopped here, while service_stop polls for stateStopped alone.
  if (stopped && (s.state == vxsvc::stateStopped || s.state == vxsvc::statePaused)) *stopped = true;
  if (running && s.state == vxsvc::stateRunning) *running = true;
}

bool service_start(std::string_view serviceName) {
  int error = 0;
  if (!vxsvc::current().start(serviceName, &error)) {
    vxcLog("Start service failed. Error %d(0x%08x).", error, unsigned(error));
    // Set after the log call, so that logging cannot overwrite the code the caller finds in errno.
    errno = error;
    return false;
  }
  return pollUntil(serviceName, vxsvc::stateRunning, "Failed to start service, dwCurrentState = %d.");
}

bool service_stop(std::string_view serviceName) {
  int error = 0;
  if (!vxsvc::current().stop(serviceName, &error)) {
    reportError(__LINE__, error);
    return false;
  }
  return pollUntil(serviceName, vxsvc::stateStopped, "Failed to stop service, dwCurrentState = %d.");
}

void postServiceStartFailed(const serviceWatchRecord* record) {
  if (!record) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  auto* out = static_cast<std::uint8_t*>(vxMalloc(kStartFailedRecordSize));
  if (!out) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  std::memset(out, 0, kStartFailedRecordSize);
  out[0] = 1;
  // Only the low 8 bits of the sender code are kept: 0x0103 is stored as 3. Bytes 2 to 5 stay
  // zero.
  out[1] = std::uint8_t(record->senderCode);
  std::memcpy(out + 6, kStartFailedText, sizeof kStartFailedText);
  if (!vxwin::postMessage(vxapp::loggingWindow(), vxapp::msgLogRecord, 0, reinterpret_cast<vxwin::LPARAM>(out),
                          &dropRecord))
    vxFree(out);  // no logging window: nobody takes it
}

namespace {

// The start watches that have not ended yet (manageServices::waitForWatches).
std::atomic<int> runningWatches{0};

// One start watch with the wait it was started with: a thread of its own never reads the shared timing, which
// its starter may change meanwhile.
void watchStart(const serviceWatchRecord& record, const std::function<void(int ms)>& wait) {
  // The wait comes before each try, the first included, so a service has 300 ms before it is first
  // asked and about 3 s before the watch gives up. A failed open and a failed write each use up
  // one try.
  for (int tried = 0; tried < manageServices::watchTries; ++tried) {
    if (wait) wait(manageServices::watchWaitMs);
    mailslot::Handle slot = mailslot::open(std::string_view(record.mailslotName ? record.mailslotName : ""));
    if (slot == mailslot::invalid) continue;
    const char eight = '8';
    const bool written = mailslot::write(slot, &eight, 1);
    mailslot::close(slot);
    if (written) return;
  }
  postServiceStartFailed(&record);
}

}  // namespace

bool manageServices::waitForWatches(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The count is read before the deadline, so with no watch running the result is true even for a
  // wait of 0 ms.
  while (runningWatches.load() > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void serviceStartWatch(serviceWatchRecord* record) {
  if (!record) return;
  // A shallow copy: mailslotName is still the caller's pointer, so its text must outlive the
  // watch.
  const serviceWatchRecord copy = *record;
  delete record;
  watchStart(copy, manageServices::timing().watchWait);
}

bool startServiceWatch(serviceWatchRecord* record) {
  if (!record) return false;
  const serviceWatchRecord copy = *record;
  delete record;
  // Counted before the thread exists, so waitForWatches cannot miss a watch that is just starting;
  // the catch block takes the count back.
  ++runningWatches;
  try {
    std::thread(
        [copy](std::function<void(int ms)> wait) {
          watchStart(copy, wait);
          --runningWatches;
        },
        manageServices::timing().watchWait)
        .detach();
    return true;
  } catch (...) {
    --runningWatches;
    vxcLogError(kSource, __LINE__);
    return false;
  }
}
