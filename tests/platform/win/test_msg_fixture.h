// Shared pieces of the message-layer tests: a window whose procedure records what it got and can be
// given a handler per test, and a fixture that leaves the thread's queue clean.
#pragma once

#include "platform/win/msgwin.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vxtest {

using namespace vxwin;

// Waits for what another thread does; a test that never sees it is stopped by its time limit.
inline void waitUntil(const std::function<bool()>& cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t thread;
};

// One test window. Its procedure appends every message to `log` and asks `on` first.
struct TestWindow {
  TestWindow() = default;
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  // The window may outlive the test's locals its handler refers to: cut it loose first.
  ~TestWindow() {
    if (hwnd && getProp(hwnd, "test.window") == this) {
      removeProp(hwnd, "test.window");
      if (getWindowThreadId(hwnd) == currentThreadId()) destroyWindow(hwnd);
    }
  }
  HWND hwnd = nullptr;
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> on;
  mutable std::mutex mutex;
  std::vector<Received> log;

  std::vector<UINT> messages(bool skipSetup = true) const {
    std::lock_guard lk(mutex);
    std::vector<UINT> r;
    for (auto& m : log)
      if (!skipSetup || (m.msg != WM_CREATE && m.msg != WM_SIZE && m.msg != WM_MOVE)) r.push_back(m.msg);
    return r;
  }
  std::vector<Received> of(UINT msg) const {
    std::lock_guard lk(mutex);
    std::vector<Received> r;
    for (auto& m : log)
      if (m.msg == msg) r.push_back(m);
    return r;
  }
};

inline LRESULT testWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* tw = static_cast<TestWindow*>(getProp(h, "test.window"));
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CreateStruct*>(lParam);
    tw = static_cast<TestWindow*>(cs->createParam);
    if (tw) {
      tw->hwnd = h;
      setProp(h, "test.window", tw);
    }
  }
  if (!tw) return defWindowProc(h, msg, wParam, lParam);
  {
    std::lock_guard lk(tw->mutex);
    tw->log.push_back(Received{msg, wParam, lParam, currentThreadId()});
  }
  if (tw->on)
    if (auto r = tw->on(h, msg, wParam, lParam)) return *r;
  return defWindowProc(h, msg, wParam, lParam);
}

inline constexpr char16_t kTestClass[] = u"VxTestWindow";

inline void ensureTestClass() {
  if (!isClassRegistered(kTestClass)) registerClass(WindowClass{kTestClass, testWndProc, 0});
}

inline HWND makeWindow(TestWindow& tw, HWND parent = nullptr, uint32_t style = 0, std::u16string title = u"t") {
  ensureTestClass();
  CreateParams p;
  p.className = kTestClass;
  p.title = std::move(title);
  p.style = style;
  p.x = 10;
  p.y = 20;
  p.width = 300;
  p.height = 200;
  p.parent = parent;
  p.createParam = &tw;
  return createWindow(p);
}

// Leaves no window, timer or quit of this thread behind for the next test.
class MsgTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (HWND h : allWindows())
      if (getWindowThreadId(h) == currentThreadId() && !getParent(h)) destroyWindow(h);
    pumpMessages();
    Msg m;
    while (peekMessage(&m, PM_REMOVE)) {
    }
  }
};

}  // namespace vxtest
