// Window classes and windows: creation and destruction order, handles, lookups, geometry, monitors,
// enabling and input, properties, registered messages, last error.
#include <thread>

#include "platform/win/msgwin.h"
#include "platform/win/uiobserver.h"
#include "tests/platform/win/test_msg_fixture.h"

namespace vxtest {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class WindowTest : public MsgTest {};

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); }

TEST_F(WindowTest, ClassNamesAreCaseFreeAndRegisterOnce) {
  // The class is registered under one spelling and then looked up, used and registered again under
  // others, so each step also checks that case is ignored.
  ASSERT_NE(registerClass(WindowClass{u"VxClassOnce", plainProc, 0}), 0);
  EXPECT_EQ(registerClass(WindowClass{u"vxCLASSonce", plainProc, 0}), 0);
  EXPECT_EQ(lastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_TRUE(isClassRegistered(u"VXCLASSONCE"));

  CreateParams p;
  p.className = u"NoSuchClass";
  EXPECT_EQ(createWindow(p), nullptr);
  EXPECT_EQ(lastError(), ERROR_CANNOT_FIND_WND_CLASS);

  p.className = u"vxclassonce";
  HWND h = createWindow(p);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(getClassName(h), u"VxClassOnce");  // the registered spelling
  // A class cannot go while a window of it exists, so the same call fails here and succeeds once h
  // is destroyed.
  EXPECT_FALSE(unregisterClass(u"VxClassOnce"));
  EXPECT_EQ(lastError(), ERROR_CLASS_HAS_WINDOWS);
  destroyWindow(h);
  EXPECT_TRUE(unregisterClass(u"VxClassOnce"));
}

TEST_F(WindowTest, CreationRunsCreateSynchronouslyAndHandlesAreOpaque) {
  TestWindow a, b;
  HWND ha = makeWindow(a);
  HWND hb = makeWindow(b);
  ASSERT_NE(ha, nullptr);
  ASSERT_NE(hb, nullptr);
  EXPECT_NE(ha, hb);
  for (HWND h : {ha, hb}) {
    EXPECT_NE(reinterpret_cast<uintptr_t>(h), 0u);
    EXPECT_NE(reinterpret_cast<uintptr_t>(h), ~uintptr_t{0});
  }
  // WM_CREATE first, before createWindow returned, with the caller's parameter; then size and position.
  ASSERT_GE(a.log.size(), 3u);
  // The size check above keeps these indexes within the log. Only the first three messages are
  // fixed; more may follow. The size is packed with the width in the low word and the height in
  // the high word, so 300 by 200 is 200 * 65536 + 300.
  EXPECT_EQ(a.log[0].msg, WM_CREATE);
  EXPECT_EQ(a.log[1].msg, WM_SIZE);
  EXPECT_EQ(a.log[1].lParam, makeLParam(300, 200));
  EXPECT_EQ(a.log[2].msg, WM_MOVE);
  EXPECT_EQ(a.log[2].lParam, makeLParam(10, 20));
  EXPECT_EQ(windowFromId(windowId(ha)), ha);
  EXPECT_EQ(windowFromId(12345), nullptr);

  // A procedure answering -1 to WM_CREATE refuses the window.
  TestWindow refused;
  // A returned value is the answer to the message; nullopt leaves the message to the usual
  // handling.
  refused.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(makeWindow(refused), nullptr);
  EXPECT_FALSE(isWindow(refused.hwnd));
  // A refused window still gets both destroy messages, though no size or position, so a procedure
  // that cleans up in WM_DESTROY must cope with a creation that failed halfway.
  EXPECT_EQ(refused.messages(false), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, DestroyGoesOwnedFirstThenParentBeforeChildren) {
  std::vector<std::pair<char, UINT>> order;
  auto tracer = [&](char name) {
    // The name is copied because the parameter is gone once tracer returns; order is shared by
    // reference, so all four windows write into one sequence.
    return [&order, name](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_DESTROY) {
        EXPECT_TRUE(isWindow(h));  // still a window while it is being destroyed
        order.emplace_back(name, m);
      }
      if (m == WM_NCDESTROY) order.emplace_back(name, m);
      return std::nullopt;
    };
  };
  TestWindow top, child, grandchild, owned;
  top.on = tracer('T');
  child.on = tracer('C');
  grandchild.on = tracer('G');
  owned.on = tracer('O');
  HWND ht = makeWindow(top);
  HWND hc = makeWindow(child, ht, WS_CHILD);
  HWND hg = makeWindow(grandchild, hc, WS_CHILD);
  HWND ho = makeWindow(owned, hc);  // owned by the top-level window of what it was given
  EXPECT_EQ(getOwner(ho), ht);
  EXPECT_EQ(getParent(hg), hc);
  EXPECT_EQ(childWindows(ht), std::vector<HWND>{hc});

  ASSERT_TRUE(destroyWindow(ht));
  // The owned window is finished completely before the top one starts. WM_DESTROY then runs
  // downwards, T, C, G, and WM_NCDESTROY comes back up, G, C, T. A parent can therefore still
  // reach its children in WM_DESTROY, while its own WM_NCDESTROY comes after they are gone.
  std::vector<std::pair<char, UINT>> expected{{'O', WM_DESTROY},   {'O', WM_NCDESTROY}, {'T', WM_DESTROY},
                                              {'C', WM_DESTROY},   {'G', WM_DESTROY},   {'G', WM_NCDESTROY},
                                              {'C', WM_NCDESTROY}, {'T', WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {ht, hc, hg, ho}) EXPECT_FALSE(isWindow(h));
  EXPECT_FALSE(destroyWindow(ht));
  EXPECT_EQ(lastError(), ERROR_INVALID_WINDOW_HANDLE);

  // A destroyed handle is never handed out again.
  TestWindow later;
  HWND hl = makeWindow(later);
  for (HWND h : {ht, hc, hg, ho}) EXPECT_NE(hl, h);
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroysAndCallsTheProcedure) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  // Clears this thread's error first, so that the last check can tell whether the worker's failure
  // leaked into it.
  setLastError(ERROR_SUCCESS);
  uint32_t err = 0;
  bool destroyed = true;
  // The error is read inside the worker because it is kept per thread. Joining at once makes both
  // results readable here without a lock.
  std::thread([&] {
    destroyed = destroyWindow(h);
    err = lastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(err, ERROR_WINDOW_OF_OTHER_THREAD);
  EXPECT_TRUE(isWindow(h));
  EXPECT_EQ(lastError(), ERROR_SUCCESS) << "the last error belongs to each thread";
}

TEST_F(WindowTest, FindWindowLooksAtTopLevelWindowsOfAClass) {
  TestWindow a, b, c;
  HWND ha = makeWindow(a, nullptr, 0, u"first");
  HWND hb = makeWindow(b, nullptr, 0, u"second");
  makeWindow(c, ha, WS_CHILD, u"child");
  // Two windows match, and the one created first is returned, in line with the order findWindows
  // gives below.
  EXPECT_EQ(findWindow(u"vxtestWINDOW"), ha);
  EXPECT_EQ(findWindow(kTestClass, u"second"), hb);
  // The title does exist, but on a WS_CHILD window, which the search passes over.
  EXPECT_EQ(findWindow(kTestClass, u"child"), nullptr);
  EXPECT_EQ(findWindows(kTestClass), (std::vector<HWND>{ha, hb}));
  EXPECT_EQ(findWindow(u"RARodoveVXRC"), nullptr);
}

TEST_F(WindowTest, RegisteredMessagesAreStablePerName) {
  UINT a = registerWindowMessage(u"WM_COPY_DISPLAY_PARAMETERS");
  EXPECT_GE(a, kRegisteredMessageFirst);
  EXPECT_LE(a, 0xFFFFu);
  // The name is matched without regard to case, as class names are. An empty name gets no number,
  // and 0 reports that.
  EXPECT_EQ(registerWindowMessage(u"wm_copy_display_parameters"), a);
  EXPECT_NE(registerWindowMessage(u"VX_OTHER_MESSAGE"), a);
  EXPECT_EQ(registerWindowMessage(u""), 0u);
}

TEST_F(WindowTest, GeometryChangesReachTheProcedure) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  // Drops the size and position messages from creation, so that the counts of one below belong to
  // setWindowPos alone.
  tw.log.clear();
  ASSERT_TRUE(setWindowPos(h, nullptr, 100, 50, 1200, 950, SWP_NOZORDER));
  Rect r;
  ASSERT_TRUE(getWindowRect(h, &r));
  // Right and bottom are position plus size: 100 + 1200 and 50 + 950. The client area below has
  // the full 1200 by 950, so no frame is taken off.
  EXPECT_EQ(r, (Rect{100, 50, 1300, 1000}));
  ASSERT_TRUE(getClientRect(h, &r));
  EXPECT_EQ(r, (Rect{0, 0, 1200, 950}));
  ASSERT_EQ(tw.of(WM_MOVE).size(), 1u);
  EXPECT_EQ(tw.of(WM_MOVE)[0].lParam, makeLParam(100, 50));
  ASSERT_EQ(tw.of(WM_SIZE).size(), 1u);
  EXPECT_EQ(tw.of(WM_SIZE)[0].lParam, makeLParam(1200, 950));

  // NOMOVE and NOSIZE keep those parts; an unchanged rectangle sends nothing.
  tw.log.clear();
  setWindowPos(h, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
  getWindowRect(h, &r);
  // The zeros passed as position are ignored: 100 + 640 gives 740 and 50 + 480 gives 530.
  EXPECT_EQ(r, (Rect{100, 50, 740, 530}));
  setWindowPos(h, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The second call names the position the window already has and its zero size is ignored, so the
  // only message is the WM_SIZE from the first call.
  EXPECT_EQ(tw.messages(false), std::vector<UINT>{WM_SIZE});

  // Sent to the bottom of the stack, as a hidden log view is.
  TestWindow other;
  HWND ho = makeWindow(other);
  showWindow(h, SW_SHOW);
  setWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  WindowInfo ih, io;
  getWindowInfo(h, &ih);
  getWindowInfo(ho, &io);
  // zOrder grows towards the top, so the window sent to the bottom has the smaller number.
  EXPECT_LT(ih.zOrder, io.zOrder);
  EXPECT_FALSE(ih.visible);
  // The last one is taken because showing the window earlier may have logged one as well; a wParam
  // of 0 means hidden.
  EXPECT_EQ(tw.of(WM_SHOWWINDOW).back().wParam, 0u);
}

TEST_F(WindowTest, OneMonitorAnswersTheNearestAndNullRules) {
  setMonitorRect(Rect{0, 0, 1920, 1080});
  // The right and bottom edges lie outside the monitor: x 1919 is on it, 1920 is not. The far
  // negative x is close to the end of the int range, where 1920 minus x is 2147484968 and no
  // longer fits 32 bits.
  struct Case {
    Point pt;
    bool onMonitor;
  } cases[] = {
      {{0, 0}, true}, {{1919, 1079}, true}, {{1920, 500}, false}, {{INT32_MIN + 600, 475}, false}, {{-1, -1}, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
    // The null rule tells whether the point is on the monitor; the nearest rule has to find the
    // single monitor for every point, however far off.
    EXPECT_EQ(monitorFromPoint(c.pt, MONITOR_DEFAULTTONULL) != nullptr, c.onMonitor);
    HMONITOR m = monitorFromPoint(c.pt, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(m, nullptr);
    MonitorInfo mi;
    ASSERT_TRUE(getMonitorInfo(m, &mi));
    EXPECT_EQ(mi.monitor, (Rect{0, 0, 1920, 1080}));
  }
  // The browser reports a smaller viewport: a window off it finds no monitor.
  setMonitorRect(Rect{0, 0, 1280, 720});
  TestWindow tw;
  HWND h = makeWindow(tw);
  moveWindow(h, 1500, 800, 100, 100);
  EXPECT_EQ(monitorFromWindow(h, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_NE(monitorFromWindow(h, MONITOR_DEFAULTTONEAREST), nullptr);
  EXPECT_FALSE(getMonitorInfo(nullptr, nullptr));
  // Goes back to the full rectangle, so that the small viewport does not carry over into what runs
  // next.
  setMonitorRect(Rect{0, 0, 1920, 1080});
}

TEST_F(WindowTest, DisabledWindowsAndTheirChildrenGetNoInput) {
  TestWindow top, child;
  HWND ht = makeWindow(top);
  HWND hc = makeWindow(child, ht, WS_CHILD);
  top.log.clear();
  EXPECT_FALSE(enableWindow(ht, false));  // was enabled
  EXPECT_EQ(top.of(WM_ENABLE).size(), 1u);
  // Disabling the parent leaves the child's own flag alone. Whether input may reach a window
  // depends on its ancestors too, so acceptsInput is the one to ask before delivering any.
  EXPECT_TRUE(isWindowEnabled(hc));
  EXPECT_FALSE(acceptsInput(hc));

  // The drop callback captures nothing, so its counter has to be static. It is reset by hand
  // because a static keeps its value when the test is repeated in one process.
  static std::atomic<int> dropped{0};
  dropped = 0;
  auto drop = [](UINT, WPARAM, LPARAM) { ++dropped; };
  bool taskRan = false;
  postMessage(ht, WM_LBUTTONDOWN, 0, 0, drop);
  postMessage(hc, WM_KEYDOWN, VK_RETURN, 0, drop);
  postMessage(hc, WM_APP + 1, 0, 0);  // not input: still delivered
  postTask(
      hc, [&] { taskRan = true; }, true);  // input task: dropped unrun
  pumpMessages();
  // The two are the mouse and key messages. The discarded task was posted without a callback, so
  // it shows only in taskRan staying false.
  EXPECT_EQ(dropped, 2);
  EXPECT_FALSE(taskRan);
  EXPECT_EQ(child.messages(), std::vector<UINT>{WM_APP + 1});

  EXPECT_TRUE(enableWindow(ht, true));  // was disabled
  postMessage(hc, WM_KEYDOWN, VK_RETURN, 0, drop);
  postTask(
      hc, [&] { taskRan = true; }, true);
  pumpMessages();
  // Still 2 from the first round: now that the parent is enabled, the same key message and task
  // get through. The child's log was not cleared either, so it still begins with the earlier
  // WM_APP + 1.
  EXPECT_EQ(dropped, 2);
  EXPECT_TRUE(taskRan);
  EXPECT_EQ(child.messages(), (std::vector<UINT>{WM_APP + 1, WM_KEYDOWN}));
}

TEST_F(WindowTest, PropertiesTitlesAndParents) {
  TestWindow a, b;
  HWND ha = makeWindow(a);
  HWND hb = makeWindow(b, ha, WS_CHILD);
  int value = 7;
  EXPECT_TRUE(setProp(ha, "page", &value));
  // The property holds the caller's pointer, not a copy of the value, so the object must live as
  // long as the property is used.
  EXPECT_EQ(getProp(ha, "page"), &value);
  EXPECT_EQ(removeProp(ha, "page"), &value);
  EXPECT_EQ(getProp(ha, "page"), nullptr);

  EXPECT_TRUE(setWindowText(ha, u"Varnex Zuzove"));
  EXPECT_EQ(getWindowText(ha), u"Varnex Zuzove");

  EXPECT_EQ(setParent(ha, hb), nullptr) << "a window cannot go inside its own child";
  EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
  TestWindow c;
  HWND hc = makeWindow(c);
  // Success returns the former parent, here ha, while the refused call above returned null. The
  // child then leaves the old parent's list.
  EXPECT_EQ(setParent(hb, hc), ha);
  EXPECT_EQ(getParent(hb), hc);
  EXPECT_EQ(childWindows(ha), std::vector<HWND>{});
}

// The page engine sits in front of a window's procedure: what it handles never reaches the procedure,
// whether the message was posted, sent from this thread or sent from another.
TEST_F(WindowTest, MessageFilterRunsBeforeTheProcedure) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  // The filter captures nothing and reaches this through the tag, which is handed back on each
  // call, so the object has to outlive the filter.
  struct Seen {
    std::atomic<int> count{0};
  } seen;
  auto filter = [](HWND, UINT m, WPARAM, LPARAM, bool* handled, void* tag) -> LRESULT {
    // Counts each message the filter sees, handled or not; the loop below relies on that.
    ++static_cast<Seen*>(tag)->count;
    *handled = m == WM_APP;
    return *handled ? 77 : 0;
  };
  ASSERT_TRUE(setMessageFilter(h, filter, &seen));
  LRESULT r = 0;
  EXPECT_TRUE(sendMessage(h, WM_APP, 0, 0, &r));
  EXPECT_EQ(r, 77);
  LRESULT fromWorker = 0;
  // A send from another thread waits until the window's own thread handles it. Joining before
  // pumping would therefore block both threads for good.
  std::thread worker([&] { EXPECT_TRUE(sendMessage(h, WM_APP, 0, 0, &fromWorker)); });
  postMessage(h, WM_APP, 0, 0);
  postMessage(h, WM_APP + 1, 0, 0);
  while (seen.count < 4) pumpMessages();
  // The loop above ends at four filter calls: the direct send, the worker's send and the two
  // posted messages. By then the worker has its answer or is about to get it.
  worker.join();
  EXPECT_EQ(fromWorker, 77);
  // WM_APP came three times and none reached the procedure; only the message the filter left
  // unhandled did.
  EXPECT_EQ(tw.messages(), std::vector<UINT>{WM_APP + 1});
  // A null filter removes the old one, so the WM_APP sent next is the first to reach the
  // procedure.
  setMessageFilter(h, nullptr, nullptr);
  sendMessage(h, WM_APP, 0, 0);
  EXPECT_EQ(tw.messages(), (std::vector<UINT>{WM_APP + 1, WM_APP}));
  EXPECT_FALSE(setMessageFilter(nullptr, filter, &seen));
}

// Everything the mirror needs to follow a window's life arrives through the observer.
TEST_F(WindowTest, ObserverFollowsTheWindowsLife) {
  // Records each notice as text. The digits after "changed" are enabled, then visible, so "changed
  // 01" is a window that is disabled but still shown.
  struct Watch : UiObserver {
    std::vector<std::string> seen;
    void windowCreated(const WindowInfo& i) override { seen.push_back("created " + std::to_string(i.visible)); }
    void windowChanged(const WindowInfo& i) override {
      seen.push_back("changed " + std::to_string(i.enabled) + std::to_string(i.visible));
    }
    void windowDestroyed(HWND) override { seen.push_back("destroyed"); }
  } watch;
  addObserver(&watch);
  TestWindow tw;
  HWND h = makeWindow(tw);
  showWindow(h, SW_SHOW);
  enableWindow(h, false);
  destroyWindow(h);
  // The observer is registered by address and lives on this stack, so it must be removed before
  // the test ends. The window made next checks that notices have stopped, as the expected list
  // ends with "destroyed".
  removeObserver(&watch);
  TestWindow after;
  makeWindow(after);
  EXPECT_EQ(watch.seen, (std::vector<std::string>{"created 0", "changed 11", "changed 01", "destroyed"}));
}

}  // namespace
}  // namespace vxtest
