#include "vxc/shell/instanceMailslot.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kSource = "instanceMailslot";
constexpr const char* kInstanceSlot = "\\\\.\\mailslot\\VXCInstance";
constexpr const char* kReplyPrefix = "\\\\.\\mailslot\\VXC_";
constexpr std::uint32_t kSlotMessage = 128;
constexpr char16_t kRefusal[] = u"Другой пользователь отказался закрыть конфигуратор. Невозможно запустить приложение.";
constexpr char16_t kWaitText[] = u"Пожалуйста, ждите ответа другой стороны...";

enum waitTimer : std::uintptr_t { timerTakeOver = 1, timerGiveUp = 2 };

std::atomic<mailslot::Handle> instanceSlot{mailslot::invalid};
std::atomic<mailslot::Handle> replySlot{mailslot::invalid};
std::atomic<HWND> waitWindow{nullptr};
// Set when the wait is over: the reply listener then closes the reply slot and ends.
std::atomic<bool> waitOver{false};
std::atomic<bool> replyListenerRunning{false};
char instanceId[8] = {};
std::atomic<std::uint32_t> answerTimeMs{30000}, waitTimeMs{31000};

// The listener's stop, so that a console that ends (or a test) does not leave it reading a closed slot.
std::mutex listenerLock;
std::condition_variable listenerWake;
bool listenerStopping = false;
std::thread listenerThread;

bool stopRequested() {
  std::lock_guard<std::mutex> g(listenerLock);
  return listenerStopping;
}
// Sleeps up to ms; true when the listener is asked to stop.
bool pauseOrStop(int ms) {
  std::unique_lock<std::mutex> g(listenerLock);
  return listenerWake.wait_for(g, std::chrono::milliseconds(ms), [] { return listenerStopping; });
}

// The OK and Cancel events of one question. Shared with the question thread, which may outlive the wait.
struct questionEvents {
  std::mutex lock;
  std::condition_variable signalled;
  int answer = 0;  // vxwin::IDOK or vxwin::IDCANCEL once the user answered
};

void instance_questionThread(std::shared_ptr<questionEvents> events) {
  const int answer = vxwin::messageBox(
      nullptr,
      u"Получен запрос закрыть конфигуратор.\n Нажмите OK, чтобы закрыть конфигуратор, "
      u"или Отмена, чтобы продолжить работу.\n Иначе через 30 секунд приложение будет "
      u"закрыто.",
      u"Varnex", vxwin::MB_OKCANCEL);
  std::lock_guard<std::mutex> g(events->lock);
  events->answer = answer == vxwin::IDOK ? vxwin::IDOK : vxwin::IDCANCEL;
  events->signalled.notify_all();
  listenerWake.notify_all();
}

// 0 when the answer time passed (or the listener is stopping), else the user's answer.
int waitForAnswer(questionEvents& events) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeMs.load());
  std::unique_lock<std::mutex> g(events.lock);
  while (!events.answer && std::chrono::steady_clock::now() < until) {
    if (stopRequested()) return 0;
    events.signalled.wait_for(g, std::chrono::milliseconds(100));
  }
  return events.answer;
}

void listenerLoop() {
  for (;;) {
    while (instanceSlot.load() == mailslot::invalid)
      if (pauseOrStop(100)) return;
    const mailslot::Handle slot = instanceSlot.load();
    // A short read time, so that a stop is seen; a message is still read whole.
    mailslot::setReadTimeout(slot, 200);
    char message[kSlotMessage + 1] = {};
    std::uint32_t got = 0;
    int error = 0;
    if (!mailslot::read(slot, message, kSlotMessage, &got, &error)) {
      if (error == mailslot::errSemTimeout) {
        if (stopRequested()) return;
        continue;
      }
      vxcLogAt("ERROR", kSource, 140, "Failed to read mailslot \"%s\". Error %d", kInstanceSlot, error);
      return;
    }
    if (got == 0) continue;
    while (!vxapp::mainWindow())
      if (pauseOrStop(100)) return;
    // The text names the reply slot: anything but an id could reach another file of the runtime folder.
    if (!instance_isRequest(std::string_view(message, got))) {
      vxcLogAt("ERROR", kSource, 150, "Ignored a message of %u bytes that is no console's request.", got);
      continue;
    }
    auto events = std::make_shared<questionEvents>();
    try {
      std::thread(instance_questionThread, events).detach();
    } catch (...) {
      vxcLogAt("ERROR", kSource, 158, "_beginthread () failed.");
      return;
    }
    if (waitForAnswer(*events) == vxwin::IDCANCEL) {
      const std::string reply = std::string(kReplyPrefix) + message;
      writeMailslot(reply.c_str(), "kill", 4);
      continue;
    }
    if (stopRequested()) return;
    instance_closeMailslot();
    if (HWND main = vxapp::mainWindow()) vxwin::sendMessage(main, vxapp::msgEnd, 0, 0);
    return;
  }
}

// ---- the waiting console ----

void instance_replyListenerThread() {
  const mailslot::Handle slot = replySlot.load();
  while (slot != mailslot::invalid && !waitOver.load()) {
    mailslot::setReadTimeout(slot, 200);
    char message[kSlotMessage] = {};
    std::uint32_t got = 0;
    int error = 0;
    if (!mailslot::read(slot, message, sizeof message, &got, &error)) {
      if (error == mailslot::errSemTimeout) continue;
      break;
    }
    if (got == 0) continue;
    // Any message is the refusal.
    if (HWND w = waitWindow.load()) vxwin::sendMessage(w, vxapp::msgRefused, 0, 0);
    break;
  }
  // This thread is the one that reads the slot, so it is the one to close it.
  mailslot::Handle own = slot;
  if (replySlot.compare_exchange_strong(own, mailslot::invalid)) mailslot::close(slot);
  replyListenerRunning.store(false);
}

bool startReplyListener() {
  replyListenerRunning.store(true);
  try {
    std::thread(instance_replyListenerThread).detach();
  } catch (...) {
    replyListenerRunning.store(false);
    vxcLogAt("ERROR", kSource, 230, "_beginthread () failed. Error %d", errno);
    return false;
  }
  return true;
}

void makeInstanceId() {
  static bool seeded = false;
  if (!seeded) std::srand(unsigned(std::time(nullptr)) ^ unsigned(vxproc::currentId()));
  seeded = true;
  std::snprintf(instanceId, sizeof instanceId, "%d", (std::rand() >> 4) & 2047);
}

// The running console has ended once the single-instance slot can be created: this console then owns it.
bool takeOver() {
  mailslot::Handle slot = mailslot::invalid;
  if (!createMailslot(&slot, kInstanceSlot)) return false;
  instanceSlot.store(slot);
  return true;
}

void setUpFailed(HWND dialog) {
  vxcLogAt("END", kSource, __LINE__, "The console ends: it cannot ask the running console to go.");
  vxwin::messageBox(nullptr, u"Невозможно запустить конфигуратор.", u"Ошибка", vxwin::MB_OK);
  vxwin::postQuitMessage(0);
  vxwin::endDialog(dialog, 0);
}

intptr_t instance_waitDialogProc(HWND dialog, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM) {
  switch (msg) {
    case vxwin::WM_INITDIALOG: {
      waitWindow.store(dialog);
      waitOver.store(false);
      makeInstanceId();
      mailslot::Handle reply = mailslot::invalid;
      const std::string replyName = std::string(kReplyPrefix) + instanceId;
      if (!createMailslot(&reply, replyName.c_str())) {
        setUpFailed(dialog);
        return 1;
      }
      replySlot.store(reply);
      if (!startReplyListener()) {
        vxcLogAt("END", kSource, __LINE__, "The console ends: the reply listener cannot start.");
        vxwin::exitProcess(1);
        return 1;
      }
      if (!writeMailslot(kInstanceSlot, instanceId, std::uint32_t(std::strlen(instanceId)))) {
        setUpFailed(dialog);
        return 1;
      }
      // The wait window is not on any screen yet (the browser mirror starts after the guard): its text goes
      // where this console's questions went.
      std::fprintf(stderr, "Внимание: %s\n", "Пожалуйста, ждите ответа другой стороны...");
      vxwin::setTimer(dialog, timerTakeOver, 1000);
      vxwin::setTimer(dialog, timerGiveUp, waitTimeMs.load());
      return 1;
    }
    case vxwin::WM_TIMER:
      if (wParam == timerTakeOver) {
        if (takeOver()) vxwin::endDialog(dialog, 0);
      } else if (wParam == timerGiveUp) {
        // The running console ends at its answer time, before this limit; the tries of the other timer come a
        // second after the one before and drift past it. A console that has ended is taken over here too,
        // so that its end is never reported as a refusal.
        takeOver();
        vxwin::endDialog(dialog, 0);
      }
      return 1;
    case vxwin::WM_COMMAND:
      vxcLogAt("END", kSource, __LINE__, "The console ends: the wait for the running console's answer was cancelled.");
      vxwin::postQuitMessage(0);
      vxwin::endDialog(dialog, 0);
      return 1;
    case vxapp::msgRefused:
      vxcLogAt("END", kSource, __LINE__, "The console ends: the running console refused to go.");
      vxwin::messageBox(dialog, kRefusal, u"Varnex", vxwin::MB_OK);
      vxwin::postQuitMessage(0);
      vxwin::endDialog(dialog, 0);
      return 1;
    default: return 0;
  }
}

}  // namespace

mailslot::Handle instance_mailslot() { return instanceSlot.load(); }

bool instance_createMailslot() {
  mailslot::Handle slot = mailslot::invalid;
  if (!createMailslot(&slot, kInstanceSlot)) return false;
  instanceSlot.store(slot);
  return true;
}

void instance_closeMailslot() {
  const mailslot::Handle slot = instanceSlot.exchange(mailslot::invalid);
  if (slot != mailslot::invalid) mailslot::close(slot);
}

bool instance_startListener() {
  std::lock_guard<std::mutex> g(listenerLock);
  if (listenerThread.joinable()) return true;
  listenerStopping = false;
  try {
    listenerThread = std::thread(listenerLoop);
  } catch (...) {
    vxcLogAt("ERROR", kSource, 60, "_beginthread () failed. Error %d", errno);
    return false;
  }
  return true;
}

void instance_stopListener() {
  std::thread running;
  {
    std::lock_guard<std::mutex> g(listenerLock);
    listenerStopping = true;
    running = std::move(listenerThread);
  }
  listenerWake.notify_all();
  if (running.joinable()) running.join();
}

bool instance_isRequest(std::string_view message) {
  if (message.empty() || message.size() > 4) return false;
  unsigned value = 0;
  for (char c : message) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  return value <= 2047;
}

bool writeMailslot(const char* name, const void* bytes, std::uint32_t count) {
  int error = 0;
  const mailslot::Handle slot = mailslot::open(std::string_view(name), &error);
  if (slot == mailslot::invalid) {
    vxcLogAt("ERROR", kSource, 30, "Failed to open file %s. Error %d", name, error);
    return false;
  }
  const bool written = mailslot::write(slot, bytes, count, &error);
  mailslot::close(slot);
  if (!written) {
    vxcLogAt("ERROR", kSource, 36, "Error writing to mailslot %d", error);
    return false;
  }
  return true;
}

bool instance_askRunningInstance() {
  if (vxwin::messageBox(nullptr,
                        u"Конфигуратор уже запущен на этом сервере. \nЕсли вы продолжите, другой пользователь должен "
                        u"будет закрыть приложение. \nПродолжить?",
                        u"Varnex", vxwin::MB_YESNO) != vxwin::IDYES)
    return false;
  vxwin::DialogTemplate wait;
  wait.resourceId = 105;
  wait.caption = u"Внимание";
  wait.width = 230;
  wait.height = 75;
  wait.centredOnScreen = true;
  wait.buttons = false;
  wait.fontFace = u"Microsoft Sans Serif";
  wait.fontPoints = 8;
  wait.items.push_back(vxwin::DialogItem{kWaitText, 57, 17, 110, 38, true});
  vxwin::dialogBox(wait, nullptr, instance_waitDialogProc, 0);
  waitWindow.store(nullptr);
  waitOver.store(true);
  // The reply listener closes the slot within its next read time; the slot is gone when this returns.
  for (int i = 0; i < 50 && replyListenerRunning.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!replyListenerRunning.load()) {
    const mailslot::Handle reply = replySlot.exchange(mailslot::invalid);
    if (reply != mailslot::invalid) mailslot::close(reply);
  }
  if (instanceSlot.load() != mailslot::invalid) return true;
  // A wait that ended on a quit (refused, cancelled, not set up) has said what it had to say; a box now would
  // be ended by that quit at once, so it is not asked. The quit itself is taken: this console ends anyway.
  if (vxwin::quitPending()) {
    vxwin::Msg m;
    while (vxwin::getMessage(&m)) {
    }
    return false;
  }
  vxwin::messageBox(nullptr, kRefusal, u"Varnex", vxwin::MB_OK);
  return false;
}

void instance_setTimesForTests(std::uint32_t answerMs, std::uint32_t waitMs) {
  answerTimeMs.store(answerMs);
  waitTimeMs.store(waitMs);
}
