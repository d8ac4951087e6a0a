/*
 * Accepts the boot services on a named pipe and turns their messages into window messages for the
 * console. One server thread creates a pipe instance, waits for a client, hands the instance to a
 * detached reader thread and starts again. A reader passes what it reads to handleMessage, which
 * posts log text to the logging window and terminal MACs to the main window. start() and stop()
 * take turns under runLock and reach the server thread through the atomics stopping and
 * waitingInstance.
 */
#include "common/serversLog.h"

#include "common/textFormat.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/mailslot.h"
#include "platform/win/msgbox.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>

namespace serversLog {

const serviceMailslot serviceMailslots[4] = {
    {"\\\\.\\mailslot\\VXFTPLogging", 2},
    {"\\\\.\\mailslot\\ZAZODILogging", 3},
    {"\\\\.\\mailslot\\VXHTTPLogging", 4},
    {"\\\\.\\mailslot\\VXS_Logging", 5},
};

namespace {

constexpr const char* kSource = "serversLog";
constexpr const char* kInternal = "VX LOGGING: Internal error in %s:%d.";
constexpr std::uint8_t kCodeUnset = 255;

std::mutex runLock;
std::atomic<bool> stopping{false};
// The instance the server thread is about to wait on or is waiting on, else invalid. stop() takes
// it from here to end the wait.
std::atomic<vxpipe::Handle> waitingInstance{vxpipe::invalid};
std::thread serverRunner;

void freeRecord(vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM lParam) { vxFree(reinterpret_cast<void*>(lParam)); }

// Copies the text, so the caller keeps its buffer. For 3 bytes of text the record has 10: the
// header in 0 to 5, the text in 6 to 8 and the NUL in 9. Once posted, the record belongs to the
// receiver.
void postRecord(std::uint8_t code, const std::uint8_t* text, std::size_t n) {
  auto* record = static_cast<std::uint8_t*>(vxMalloc(n + logRecordTextOffset + 1));
  if (!record) {
    vxcLogError(kSource, 112);
    return;
  }
  record[0] = logRecordServiceLine;
  record[1] = code;
  std::memset(record + 2, 0, 4);
  if (n) std::memcpy(record + logRecordTextOffset, text, n);
  record[logRecordTextOffset + n] = 0;
  // A record nobody can take (no logging window yet, or it is gone) is freed here, not leaked.
  if (!vxwin::postMessage(vxapp::loggingWindow(), vxapp::msgLogRecord, 0, reinterpret_cast<vxwin::LPARAM>(record),
                          &freeRecord))
    vxFree(record);
}

// -1, no sender known yet, becomes 255; other codes keep their low byte, so 0x0102 becomes 2.
std::uint8_t codeByte(int code) { return code < 0 ? kCodeUnset : std::uint8_t(code & 0xFF); }

void onRefusedPeer(void*, pid_t pid, uid_t uid, gid_t gid) {
  vxcLogAt("ERROR", kSource, 188, "Log pipe: refused a client of another user (pid %d, uid %u, gid %u).", int(pid),
           unsigned(uid), unsigned(gid));
}

}  // namespace

void postText(std::uint16_t senderCode, const std::uint8_t* text, std::size_t n) {
  postRecord(std::uint8_t(senderCode & 0xFF), text, n);
}

void postFormatted(std::uint16_t senderCode, const char* format, ...) {
  char text[10240];
  va_list ap;
  va_start(ap, format);
  int n = vformatBounded(text, sizeof text, format, ap);
  va_end(ap);
  // An empty or failed format posts no record.
  if (n <= 0) return;
  postText(senderCode, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

void postTerminalSeen(const MAC* mac) {
  MAC copy(mac);  // a null MAC is reported and gives 00:00:00:00:00:00
  auto* seen = static_cast<std::uint8_t*>(vxMalloc(6));
  if (!seen) {
    vxcLogError(kSource, 125);
    return;
  }
  copy.bytes(seen);
  if (!vxwin::sendMessage(vxapp::mainWindow(), vxapp::msgTerminalSeen, 0, reinterpret_cast<vxwin::LPARAM>(seen)))
    vxFree(seen);  // the main window never saw it
}

void postThreadDied() { vxwin::sendMessage(vxapp::mainWindow(), vxapp::msgListenerDied, 0, 0); }

// False when the mailslot cannot be opened or written. serverThread ignores the result, so one
// service that is not there does not keep the others from being woken.
bool wakeService(const char* mailslotName) {
  mailslot::Handle h = mailslot::open(std::string_view(mailslotName));
  if (h == mailslot::invalid) return false;
  const char eight = '8';
  bool ok = mailslot::write(h, &eight, 1);
  mailslot::close(h);
  return ok;
}

bool handleMessage(connectionState& state, const std::uint8_t* message, std::uint32_t length) {
  if (length < minMessage || length > maxMessage) {
    postFormatted(codeByte(state.code), kInternal, kSource, 143);
    return false;
  }
  // Low byte first: the bytes 03 00 give sender 3.
  std::uint16_t sender = std::uint16_t(message[0] | message[1] << 8);
  // Handled before the sender check and without touching state.code, so a connection may mix
  // terminal reports with its log text. Such a message is exactly 2 bytes of code and 6 of MAC.
  if (sender == senderTerminalSeen) {
    if (length != 8) {
      postFormatted(codeByte(state.code), kInternal, kSource, 152);
      return false;
    }
    MAC mac(message + 2);
    postTerminalSeen(&mac);
    return true;
  }
  // The first text message fixes the sender for the whole connection; a later one with another
  // code ends it.
  if (state.code < 0) {
    state.code = sender;
  } else if (state.code != sender) {
    postFormatted(codeByte(state.code), kInternal, kSource, 166);
    return false;
  }
  postRecord(codeByte(state.code), message + 2, length - 2);
  return true;
}

void clientThread(vxpipe::Handle instance) {
  connectionState state;
  // Larger than maxMessage, so a message of 2500 bytes arrives with its real length and is refused
  // by handleMessage.
  std::uint8_t buffer[readBuffer];
  int error = 0;
  for (;;) {
    std::uint32_t got = 0;
    // Reset on each turn, so a read that ends the loop with 0 bytes does not report an older
    // error.
    error = 0;
    if (!vxpipe::read(instance, buffer, sizeof buffer, &got, &error) || got == 0) break;
    // handleMessage has already posted the reason, so the "closed" lines below are skipped.
    if (!handleMessage(state, buffer, got)) {
      vxpipe::close(instance);
      return;
    }
  }
  if (error == vxpipe::errBrokenPipe) postFormatted(codeByte(state.code), "Log connection closed.");
  else postFormatted(codeByte(state.code), "Log connection closed, GLE=%d.", error);
  vxpipe::close(instance);
}

void serverThread() {
  bool woken = false;
  bool busyLogged = false;
  while (!stopping.load()) {
    int error = 0;
    vxpipe::Handle h = vxpipe::create(pipeName, maxInstances, &error);
    if (h == vxpipe::invalid) {
      if (error == vxpipe::errPipeBusy) {
        // Every instance serves a client: further services wait in the socket's queue until a
        // connection ends, instead of the console ending.
        if (!busyLogged)
          vxcLogAt("ERROR", kSource, 196, "Log pipe: all %u instances are in use; further services wait.",
                   maxInstances);
        busyLogged = true;
        // The wait is given a limit so that the loop gets back to the stopping flag even when no
        // client leaves.
        vxpipe::waitFreeInstance(pipeName, maxInstances, 500);
        continue;
      }
      errno = error;
      vxcLogError(kSource, 201);
      postThreadDied();
      return;
    }
    busyLogged = false;
    // The services are woken once the first instance exists, so that a service that answers at
    // once finds the pipe.
    if (!woken) {
      for (const auto& slot : serviceMailslots) wakeService(slot.name);
      woken = true;
    }
    // Published before the flag is tested again. stop() sets the flag first and takes the handle
    // second, so either it finds this handle or the test below sees the flag; the other order
    // could leave the thread waiting in connect() unnoticed.
    waitingInstance.store(h);
    if (stopping.load()) {
      waitingInstance.store(vxpipe::invalid);
      vxpipe::close(h);
      break;
    }
    bool connected = vxpipe::connect(h, &error);
    waitingInstance.store(vxpipe::invalid);
    if (!connected) {
      vxpipe::close(h);
      // The pause keeps a connect() that fails again and again from spinning.
      if (!stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    try {
      // Detached, so stop() does not wait for the readers; they end when their client closes or
      // breaks the protocol.
      std::thread(clientThread, h).detach();
    } catch (...) {
      vxcLogError(kSource, 243);
      postThreadDied();
      vxpipe::close(h);
    }
  }
}

void start() {
  std::lock_guard<std::mutex> g(runLock);
  // A server thread that ended by itself is still joinable, so start() does nothing until stop()
  // has joined it.
  if (serverRunner.joinable()) return;
  vxpipe::setRefusalHook(&onRefusedPeer, nullptr);
  // Cleared before the thread starts; after an earlier stop() the new thread would otherwise leave
  // at once.
  stopping.store(false);
  try {
    serverRunner = std::thread(serverThread);
  } catch (...) {
    vxcLogError(kSource, 259);
    vxwin::messageBox(vxapp::mainWindow(), u"_beginthread () failed", u"Критическая ошибка", 0);
    vxcLogAt("END", kSource, __LINE__, "The console ends: the log pipe server cannot start.");
    vxwin::exitProcess(1);
  }
}

void stop() {
  std::lock_guard<std::mutex> g(runLock);
  if (!serverRunner.joinable()) return;
  stopping.store(true);
  // Closing the waiting instance wakes its connect(); an instance not yet published sees the flag.
  vxpipe::Handle h = waitingInstance.exchange(vxpipe::invalid);
  if (h != vxpipe::invalid) vxpipe::close(h);
  // Joined with runLock held, so a start() called meanwhile waits until the old thread is gone.
  serverRunner.join();
}

}  // namespace serversLog
