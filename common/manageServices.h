// The boot services as the utility pages drive them: their state, a start or stop that waits until the service
// got there, and the start watch that wakes a started service's log link.
//
// The routines ask the service backend of platform/win/services.h. Waits go through serviceTiming so that the
// UI thread keeps the browser served while it polls, and tests run the polls and the start watch on a manual
// clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace manageServices {

// The waits: between two state queries and before a restart's start (UI thread), and between two tries of the
// start watch (its own thread). The defaults sleep; the UI wait of the console also serves its windows.
struct serviceTiming {
  std::function<void(int ms)> uiWait;
  std::function<void(int ms)> watchWait;
};
serviceTiming& timing();
void resetTiming();
// Waits at most ms for the start watches still running on threads of their own to end (a watch ends within
// watchTries waits); false when one still runs. A watch waits with the timing it was started with.
bool waitForWatches(int ms);

inline constexpr int pollQueries = 30;
inline constexpr int pollWaitMs = 100;
inline constexpr int restartWaitMs = 500;
inline constexpr int watchTries = 10;
inline constexpr int watchWaitMs = 300;

}  // namespace manageServices

// Stopped (stopped or paused) and running as the service's status reads now; both false when the service is not
// installed, not readable, or pending.
void service_getState(std::string_view serviceName, bool* stopped, bool* running);

// Starts the service and polls until it runs: at most 30 queries 100 ms apart. False, with a log line, when the
// start is refused or the service does not run after the last query.
bool service_start(std::string_view serviceName);
// Stops the service and polls until it is stopped, as service_start.
bool service_stop(std::string_view serviceName);

// What the start watch needs: the service's logging mailslot and its log's sender code.
struct serviceWatchRecord {
  const char* mailslotName = nullptr;  // a constant of the service table
  std::uint32_t senderCode = 0;
};

// Posts the log record "Не удалось запустить службу." of the record's sender to the logging window.
void postServiceStartFailed(const serviceWatchRecord* record);
// The start watch: takes over (and frees) a record made with new. Up to 10 times, 300 ms apart, it writes "8"
// into the service's logging mailslot; after the last failed try it posts the start failure record.
void serviceStartWatch(serviceWatchRecord* record);
// Runs the start watch on a thread of its own, with the watch wait of the timing as it is now; false (reported,
// record freed) when no thread starts.
bool startServiceWatch(serviceWatchRecord* record);
