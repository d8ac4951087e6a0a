// The queue: post order, sends between threads inside every kind of wait, payload ownership when a
// message cannot be delivered, quit through nested loops, timers on the manual clock, painting.
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"
#include "platform/win/uiobserver.h"
#include "tests/platform/win/test_msg_fixture.h"
#include "tests/support/msgdoubles.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace vxtest {
namespace {

class QueueTest : public MsgTest {};

constexpr UINT kSeen = WM_APP + 11;  // carries a heap MAC the receiver frees
constexpr UINT kStop = WM_APP + 20;

uint8_t* newMac() {
  auto* mac = new uint8_t[6];
  std::memcpy(mac, "\x00\x1A\x2B\x3C\x4D\x5E", 6);
  return mac;
}
void freeMac(UINT, WPARAM, LPARAM lParam) { delete[] reinterpret_cast<uint8_t*>(lParam); }

TEST_F(QueueTest, PostedMessagesRunInOrderAfterTheCurrentHandler) {
  TestWindow tw;
  std::vector<std::string> trace;
  tw.on = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) {
      postMessage(h, WM_APP + 1, 0, 0);
      trace.push_back("A start");
      trace.push_back("A end");
    } else if (m == WM_APP + 1 || m == WM_APP + 2) {
      trace.push_back(m == WM_APP + 1 ? "B" : "C" + std::to_string(w));
    }
    return std::nullopt;
  };
  HWND h = makeWindow(tw);
  postMessage(h, WM_APP, 0, 0);
  postMessage(h, WM_APP + 2, 1, 0);
  postMessage(h, WM_APP + 2, 2, 0);
  EXPECT_EQ(pumpMessages(), 4);
  EXPECT_EQ(trace, (std::vector<std::string>{"A start", "A end", "C1", "C2", "B"}));
}

// What an input posts (the close a close box asks for, a task) is served as that input's, however much later it
// runs and whatever ran between; what is posted outside an input, or from another thread, is nobody's.
TEST_F(QueueTest, APostedMessageIsServedUnderTheTimeOfTheInputThatPostedIt) {
  TestWindow tw;
  std::vector<std::pair<UINT, int64_t>> seen;
  tw.on = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CLOSE || m == WM_APP) {
      seen.emplace_back(m, inputMadeAt());
      return 0;
    }
    return std::nullopt;
  };
  HWND h = makeWindow(tw);
  setInputMadeAt(1000);
  postMessage(h, WM_CLOSE, 0, 0);
  postTask(h, [&] { seen.emplace_back(0, inputMadeAt()); });
  setInputMadeAt(0);
  postMessage(h, WM_APP, 0, 0);
  std::thread([h] { postMessage(h, WM_APP, 0, 0); }).join();
  setInputMadeAt(2000);  // an input served around the loop does not lend its time to what others posted
  EXPECT_EQ(pumpMessages(), 4);
  EXPECT_EQ(inputMadeAt(), 2000);
  setInputMadeAt(0);
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, int64_t>>{{WM_CLOSE, 1000}, {0, 1000}, {WM_APP, 0}, {WM_APP, 0}}));
}

// A worker sends the "terminal seen" message with a heap MAC while the UI thread waits in each kind of
// wait it has. The message must run on the UI thread inside that wait, and the receiver frees the MAC.
TEST_F(QueueTest, SendsFromWorkersAreServedInsideEveryWait) {
  enum class Wait { mainLoop, modalLoop, messageBox, ownSend };
  for (Wait wait : {Wait::mainLoop, Wait::modalLoop, Wait::messageBox, Wait::ownSend}) {
    SCOPED_TRACE(static_cast<int>(wait));
    const uint32_t ui = currentThreadId();
    std::atomic<uint32_t> ranOn{0};
    std::atomic<bool> stop{false};
    TestWindow main;
    main.on = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      if (m == kSeen) {
        EXPECT_TRUE(inSendMessage());
        ranOn = currentThreadId();
        delete[] reinterpret_cast<uint8_t*>(l);
        return 1;
      }
      if (m == kStop) {
        stop = true;
        postQuitMessage(0);
      }
      return std::nullopt;
    };
    HWND h = makeWindow(main);

    auto sendSeen = [h] {
      uint8_t* mac = newMac();
      LRESULT r = 0;
      if (!sendMessage(h, kSeen, 0, reinterpret_cast<LPARAM>(mac), &r)) delete[] mac;
      EXPECT_EQ(r, 1);
    };

    std::thread worker;
    std::atomic<HWND> peer{nullptr};
    TestWindow peerWindow;  // lives until the worker that owns its window has ended
    switch (wait) {
      case Wait::mainLoop:
        worker = std::thread([&] {
          sendSeen();
          postMessage(h, kStop, 0, 0);
        });
        EXPECT_EQ(runMessageLoop(), 0);
        break;
      case Wait::modalLoop:
        worker = std::thread([&] {
          sendSeen();
          postMessage(h, kStop, 0, 0);
        });
        runModalLoop([&] { return !stop; });
        break;
      case Wait::messageBox: {
        ScriptedMessageBoxes boxes;
        boxes.leaveOpen();
        worker = std::thread([&] {
          waitUntil([] { return !openMessageBoxes().empty(); });
          sendSeen();
          answerMessageBox(openMessageBoxes()[0].id, IDOK);
        });
        EXPECT_EQ(messageBox(h, u"wait", u"Varnex", MB_OK), IDOK);
        break;
      }
      case Wait::ownSend: {
        // The UI thread sends to a window of another thread whose handler sends back to the UI thread:
        // neither may wait for the other without serving it.
        peerWindow.on = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
          if (m == WM_APP + 5) {
            sendSeen();
            return 5;
          }
          if (m == kStop) postQuitMessage(0);
          return std::nullopt;
        };
        worker = std::thread([&] {
          peer = makeWindow(peerWindow);
          runMessageLoop();
          destroyWindow(peer);
        });
        waitUntil([&] { return peer.load() != nullptr; });
        LRESULT r = 0;
        EXPECT_TRUE(sendMessage(peer, WM_APP + 5, 0, 0, &r));
        EXPECT_EQ(r, 5);
        EXPECT_TRUE(postMessage(peer, kStop, 0, 0));
        break;
      }
    }
    worker.join();
    EXPECT_EQ(ranOn, ui);
    destroyWindow(h);
    Msg m;
    while (peekMessage(&m)) {
    }
  }
}

TEST_F(QueueTest, UndeliverableMessagesLeaveThePayloadWithItsOwner) {
  static std::atomic<int> drops{0};
  drops = 0;
  auto countedFree = [](UINT m, WPARAM w, LPARAM l) {
    ++drops;
    freeMac(m, w, l);
  };

  // Null and destroyed windows: nothing is queued and the sender still owns the MAC.
  TestWindow gone;
  HWND hg = makeWindow(gone);
  destroyWindow(hg);
  for (HWND target : {static_cast<HWND>(nullptr), hg}) {
    uint8_t* mac = newMac();
    EXPECT_FALSE(postMessage(target, kSeen, 0, reinterpret_cast<LPARAM>(mac), countedFree));
    EXPECT_EQ(lastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(sendMessage(target, kSeen, 0, reinterpret_cast<LPARAM>(mac)));
    delete[] mac;
  }
  EXPECT_EQ(drops, 0);

  // Queued for a window that is destroyed before they run: each drop function runs once.
  TestWindow doomed;
  HWND hd = makeWindow(doomed);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(postMessage(hd, kSeen, 0, reinterpret_cast<LPARAM>(newMac()), countedFree));
  destroyWindow(hd);
  EXPECT_EQ(drops, 3);
  EXPECT_EQ(pumpMessages(), 0);

  // Queued for a thread that ends without serving them.
  std::atomic<HWND> h{nullptr};
  std::atomic<bool> posted{false};
  TestWindow ofThread;
  std::thread ui([&] {
    h = makeWindow(ofThread);
    waitUntil([&] { return posted.load(); });
  });
  waitUntil([&] { return h.load() != nullptr; });
  ASSERT_TRUE(postMessage(h, kSeen, 0, reinterpret_cast<LPARAM>(newMac()), countedFree));
  posted = true;
  ui.join();
  EXPECT_EQ(drops, 4);
  EXPECT_FALSE(isWindow(h));
}

// A send whose window goes before the UI thread got to it fails, so the sender frees the payload; a send
// with a time-out that the UI thread does not take in time is withdrawn and never runs later.
TEST_F(QueueTest, SendsThatNeverRanReportFailure) {
  std::atomic<HWND> h{nullptr};
  std::atomic<bool> sending{false};
  TestWindow tw;
  std::atomic<int> ran{0};
  tw.on = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == kSeen) {
      ++ran;
      delete[] reinterpret_cast<uint8_t*>(l);
    }
    return std::nullopt;
  };
  std::thread ui([&] {
    h = makeWindow(tw);
    waitUntil([&] { return sending.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    destroyWindow(h);
    pumpMessages();
  });
  waitUntil([&] { return h.load() != nullptr; });
  sending = true;
  uint8_t* mac = newMac();
  bool delivered = sendMessage(h, kSeen, 0, reinterpret_cast<LPARAM>(mac));
  EXPECT_FALSE(delivered);
  if (!delivered) delete[] mac;
  ui.join();
  EXPECT_EQ(ran, 0);

  TestWindow busy;
  busy.on = tw.on;
  HWND hb = makeWindow(busy);
  std::thread sender([&] {
    uint8_t* m2 = newMac();
    LRESULT r = 0;
    bool ok = sendMessageTimeout(hb, kSeen, 0, reinterpret_cast<LPARAM>(m2), 20, &r);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastError(), ERROR_TIMEOUT);
    if (!ok) delete[] m2;
  });
  sender.join();  // this thread never looked at its queue meanwhile
  pumpMessages();
  EXPECT_EQ(ran, 0);
}

// A quit ends every nested loop at once: each modal loop puts it back for the loop around it.
TEST_F(QueueTest, QuitEndsNestedLoopsAndReachesTheMainLoop) {
  TestWindow tw;
  std::vector<std::string> trace;
  tw.on = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) {
      trace.push_back("outer modal");
      postMessage(h, WM_APP + 1, 0, 0);
      bool normal = runModalLoop([] { return true; });
      trace.push_back(normal ? "outer ended normally" : "outer ended by quit");
    } else if (m == WM_APP + 1) {
      trace.push_back("inner modal");
      postMessage(h, WM_APP + 2, 0, 0);
      bool normal = runModalLoop([] { return true; });
      trace.push_back(normal ? "inner ended normally" : "inner ended by quit");
    } else if (m == WM_APP + 2) {
      postQuitMessage(3, "the listener died");
      postMessage(h, WM_APP + 3, 0, 0);  // posted before the quit is taken: still delivered
    } else if (m == WM_APP + 3) {
      trace.push_back("late post");
    }
    return std::nullopt;
  };
  HWND h = makeWindow(tw);
  postMessage(h, WM_APP, 0, 0);
  EXPECT_EQ(runMessageLoop(), 3);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer modal", "inner modal", "late post", "inner ended by quit",
                                             "outer ended by quit"}));
  EXPECT_FALSE(quitPending());
  EXPECT_EQ(takenQuitCause(), "the listener died") << "put back by each nested loop with its cause";
}

// The loop that takes a quit can tell what asked for it: every cause asked before it was taken, in order; a
// quit posted like a message says so; a quit whose poster named nothing has no cause.
TEST_F(QueueTest, AQuitTakenTellsWhatAskedForIt) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  struct row {
    const char* name;
    void (*post)(HWND);
    const char* cause;
  };
  const row rows[] = {
      {"one cause", [](HWND) { postQuitMessage(0, "the main window was closed"); }, "the main window was closed"},
      {"two before it was taken",
       [](HWND) {
         postQuitMessage(0, "the listener died");
         postQuitMessage(1, "the main window was closed");
       },
       "the listener died; then the main window was closed"},
      {"none named", [](HWND) { postQuitMessage(0); }, ""},
      {"posted as a message", [](HWND w) { postMessage(w, WM_QUIT, 0, 0); }, "a WM_QUIT message posted to a window"},
      {"from a task on another thread's post",
       [](HWND w) { std::thread([w] { postTask(w, [] { postQuitMessage(0, "asked by a task"); }); }).join(); },
       "asked by a task"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    r.post(h);
    runMessageLoop();
    EXPECT_EQ(takenQuitCause(), r.cause);
    EXPECT_FALSE(quitPending());
  }
}

// While a dialog's loop runs, the main window is disabled: its timers and posted messages still arrive,
// its mouse and keyboard input does not. A quit posted like any message ends the loops like postQuit.
TEST_F(QueueTest, ModalLoopKeepsTheMainWindowServedButNotItsInput) {
  ManualClock clock;
  TestWindow main;
  HWND h = makeWindow(main);
  setTimer(h, 1, 1000);
  enableWindow(h, false);
  postMessage(h, WM_LBUTTONDOWN, 0, 0);
  postMessage(h, WM_APP + 2, 0, 0);
  EXPECT_TRUE(runModalLoop([&] {
    if (main.of(WM_TIMER).size() >= 3) return false;
    clock.advance(1000);
    return true;
  }));
  EXPECT_EQ(main.messages(), (std::vector<UINT>{WM_ENABLE, WM_APP + 2, WM_TIMER, WM_TIMER, WM_TIMER}));
  enableWindow(h, true);

  postMessage(h, WM_QUIT, 4, 0);
  EXPECT_FALSE(runModalLoop([] { return true; }));
  EXPECT_EQ(runMessageLoop(), 4);
}

// The main window's four timers over an hour of manual time, and what "coalesced" means.
TEST_F(QueueTest, TimersFireOnTheManualClockAndCoalesce) {
  ManualClock clock;
  TestWindow tw;
  HWND h = makeWindow(tw);
  struct Timer {
    uintptr_t id;
    uint32_t period;
    size_t inAnHour;
  } timers[] = {{1, 1000, 3600}, {7, 5000, 720}, {11, 60000, 60}, {13, 3600000, 1}};
  for (auto& t : timers) ASSERT_TRUE(setTimer(h, t.id, t.period));
  clock.advanceAndPump(3600000, 1000);
  for (auto& t : timers) {
    size_t n = 0;
    for (auto& m : tw.of(WM_TIMER)) n += m.wParam == t.id;
    EXPECT_EQ(n, t.inAnHour) << "timer " << t.id;
  }

  // Ten periods pass while nobody looks: one WM_TIMER, and the next one a full period after it.
  tw.log.clear();
  killTimer(h, 7);
  killTimer(h, 11);
  killTimer(h, 13);
  clock.advance(10000);
  EXPECT_EQ(pumpMessages(), 1);
  clock.advance(999);
  EXPECT_EQ(pumpMessages(), 0);
  clock.advance(1);
  EXPECT_EQ(pumpMessages(), 1);

  // Setting a timer again restarts its period; a killed timer is gone; timers die with their window.
  tw.log.clear();
  clock.advance(500);
  setTimer(h, 1, 1000);
  clock.advance(600);
  EXPECT_EQ(pumpMessages(), 0);
  clock.advance(400);
  EXPECT_EQ(pumpMessages(), 1);
  EXPECT_TRUE(killTimer(h, 1));
  EXPECT_FALSE(killTimer(h, 1));
  setTimer(h, 2, 1000);
  destroyWindow(h);
  clock.advance(5000);
  EXPECT_EQ(pumpMessages(), 0);
  EXPECT_FALSE(setTimer(h, 2, 1000));
}

// The test driver may take the clock over after the main window set its timers in WM_CREATE.
TEST_F(QueueTest, TimersKeepTheirTimeLeftWhenTheClockIsTakenOver) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  setTimer(h, 11, 60000);
  {
    ManualClock clock;
    clock.advance(59000);  // a real millisecond or so may have passed before the take-over
    EXPECT_EQ(pumpMessages(), 0);
    clock.advance(1000);
    EXPECT_EQ(pumpMessages(), 1);
    EXPECT_EQ(tw.of(WM_TIMER).size(), 1u);
  }
  EXPECT_EQ(pumpMessages(), 0) << "back on the steady clock, a minute is left again";

  // The 32-bit tick follows the same clock and wraps as the platform's does.
  ManualClock clock(int64_t{0xFFFFFFFF} - 5);
  const uint32_t before = tickCount();
  clock.advance(11000);
  EXPECT_EQ(static_cast<uint32_t>(tickCount() - before), 11000u);
  EXPECT_LT(tickCount(), before);
}

// Timers and paint come only when nothing is posted: posted, then paint, then timers in due order.
TEST_F(QueueTest, PaintAndTimersWaitForAnEmptyQueue) {
  ManualClock clock;
  TestWindow tw;
  HWND h = makeWindow(tw);
  setTimer(h, 2, 2000);
  setTimer(h, 1, 1000);
  clock.advance(5000);
  postMessage(h, WM_APP, 0, 0);
  invalidateRect(h);
  invalidateRect(h);  // a second invalidation adds no second paint
  postMessage(h, WM_APP + 1, 0, 0);
  tw.log.clear();
  pumpMessages();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (auto& m : tw.log) got.emplace_back(m.msg, m.msg == WM_TIMER ? m.wParam : 0);
  std::vector<std::pair<UINT, WPARAM>> expected{
      {WM_APP, 0}, {WM_APP + 1, 0}, {WM_PAINT, 0}, {WM_TIMER, 1}, {WM_TIMER, 2}};
  EXPECT_EQ(got, expected);
}

// What waits only for paint is painted at once when asked (a flush that must carry it); while posted work
// waits, nothing is painted ahead of it.
TEST_F(QueueTest, PaintWaitingPaintsOnlyWhenNothingElseWaits) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  tw.log.clear();
  postMessage(h, WM_APP, 0, 0);
  invalidateRect(h);
  EXPECT_FALSE(paintWaiting());
  EXPECT_TRUE(tw.messages().empty());
  Msg m;
  ASSERT_TRUE(peekMessage(&m, PM_REMOVE));
  dispatchMessage(&m);
  EXPECT_TRUE(paintWaiting());
  EXPECT_EQ(tw.messages(), (std::vector<UINT>{WM_APP, WM_PAINT}));
  EXPECT_FALSE(isInvalid(h));
  EXPECT_FALSE(messagesWaiting());
  EXPECT_EQ(pumpMessages(), 0);
}

// A child window paints text runs with colours and fills through the recording device context; the
// observer sees each finished paint, and a procedure that does not paint does not spin the loop.
TEST_F(QueueTest, ChildWindowsPaintThroughARecordingDeviceContext) {
  struct Watch : UiObserver {
    std::atomic<int> paints{0};
    void windowPainted(HWND, const PaintRecord&) override { ++paints; }
  } watch;
  addObserver(&watch);
  const COLORREF background = rgb(212, 208, 200);
  TestWindow host, log;
  HWND hh = makeWindow(host);
  log.on = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PaintDC* dc = beginPaint(h);
    EXPECT_NE(dc, nullptr);
    if (!dc) return 0;
    dc->setTextColor(rgb(0, 0, 0));
    dc->setBkColor(background);
    Rect client = dc->clientRect();
    std::u16string line = u"[10-00-00-000] DHCP";
    int32_t y = client.bottom - kLineHeight;
    dc->textOut(0, y, line);
    Point ext = dc->textExtent(line);
    dc->fillRect(Rect{ext.x, y, client.right, client.bottom}, background);
    dc->fillRect(Rect{0, 0, client.right, y}, background);
    endPaint(h, dc);
    return 0;
  };
  HWND hl = makeWindow(log, hh, WS_CHILD | WS_VISIBLE);
  moveWindow(hl, 0, 0, 400, 130);
  invalidateRect(hl);
  pumpMessages();
  PaintRecord rec = lastPaint(hl);
  ASSERT_EQ(rec.ops.size(), 3u);
  auto* run = std::get_if<TextRun>(&rec.ops[0]);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text, u"[10-00-00-000] DHCP");
  EXPECT_EQ(run->y, 130 - kLineHeight);
  EXPECT_EQ(run->backColour, background);
  auto* fill = std::get_if<FillRun>(&rec.ops[1]);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->rect.left, 19 * kCharWidth);
  EXPECT_FALSE(isInvalid(hl));
  EXPECT_EQ(watch.paints, 1);

  // The host never paints: one WM_PAINT, then the loop is idle again. A window that invalidates itself
  // while painting gets exactly one more paint.
  int hostPaints = 0;
  host.on = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    endPaint(h, beginPaint(h));
    if (++hostPaints == 2) invalidateRect(h);  // after its paint ended, as the log view does
    return 0;
  };
  invalidateRect(hh);
  EXPECT_EQ(pumpMessages(), 1);
  EXPECT_EQ(pumpMessages(), 0);
  invalidateRect(hh);
  EXPECT_EQ(pumpMessages(), 2);
  EXPECT_EQ(hostPaints, 3);
  EXPECT_FALSE(isInvalid(hh));
  removeObserver(&watch);
}

}  // namespace
}  // namespace vxtest

// Window classes and windows: creation and destruction order, handles, lookups, geometry, monitors,
// enabling and input, properties, registered messages, last error.
namespace vxtest {
namespace {

class WindowTest : public MsgTest {};

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); }

TEST_F(WindowTest, ClassNamesAreCaseFreeAndRegisterOnce) {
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
  EXPECT_EQ(a.log[0].msg, WM_CREATE);
  EXPECT_EQ(a.log[1].msg, WM_SIZE);
  EXPECT_EQ(a.log[1].lParam, makeLParam(300, 200));
  EXPECT_EQ(a.log[2].msg, WM_MOVE);
  EXPECT_EQ(a.log[2].lParam, makeLParam(10, 20));
  EXPECT_EQ(windowFromId(windowId(ha)), ha);
  EXPECT_EQ(windowFromId(12345), nullptr);

  // A procedure answering -1 to WM_CREATE refuses the window.
  TestWindow refused;
  refused.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(makeWindow(refused), nullptr);
  EXPECT_FALSE(isWindow(refused.hwnd));
  EXPECT_EQ(refused.messages(false), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, DestroyGoesOwnedFirstThenParentBeforeChildren) {
  std::vector<std::pair<char, UINT>> order;
  auto tracer = [&](char name) {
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
  setLastError(ERROR_SUCCESS);
  uint32_t err = 0;
  bool destroyed = true;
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
  EXPECT_EQ(findWindow(u"vxtestWINDOW"), ha);
  EXPECT_EQ(findWindow(kTestClass, u"second"), hb);
  EXPECT_EQ(findWindow(kTestClass, u"child"), nullptr);
  EXPECT_EQ(findWindows(kTestClass), (std::vector<HWND>{ha, hb}));
  EXPECT_EQ(findWindow(u"RARodoveVXRC"), nullptr);
}

TEST_F(WindowTest, RegisteredMessagesAreStablePerName) {
  UINT a = registerWindowMessage(u"WM_COPY_DISPLAY_PARAMETERS");
  EXPECT_GE(a, kRegisteredMessageFirst);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(registerWindowMessage(u"wm_copy_display_parameters"), a);
  EXPECT_NE(registerWindowMessage(u"VX_OTHER_MESSAGE"), a);
  EXPECT_EQ(registerWindowMessage(u""), 0u);
}

TEST_F(WindowTest, GeometryChangesReachTheProcedure) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  tw.log.clear();
  ASSERT_TRUE(setWindowPos(h, nullptr, 100, 50, 1200, 950, SWP_NOZORDER));
  Rect r;
  ASSERT_TRUE(getWindowRect(h, &r));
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
  EXPECT_EQ(r, (Rect{100, 50, 740, 530}));
  setWindowPos(h, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(tw.messages(false), std::vector<UINT>{WM_SIZE});

  // Sent to the bottom of the stack, as a hidden log view is.
  TestWindow other;
  HWND ho = makeWindow(other);
  showWindow(h, SW_SHOW);
  setWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  WindowInfo ih, io;
  getWindowInfo(h, &ih);
  getWindowInfo(ho, &io);
  EXPECT_LT(ih.zOrder, io.zOrder);
  EXPECT_FALSE(ih.visible);
  EXPECT_EQ(tw.of(WM_SHOWWINDOW).back().wParam, 0u);
}

TEST_F(WindowTest, OneMonitorAnswersTheNearestAndNullRules) {
  setMonitorRect(Rect{0, 0, 1920, 1080});
  struct Case {
    Point pt;
    bool onMonitor;
  } cases[] = {
      {{0, 0}, true}, {{1919, 1079}, true}, {{1920, 500}, false}, {{INT32_MIN + 600, 475}, false}, {{-1, -1}, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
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
  setMonitorRect(Rect{0, 0, 1920, 1080});
}

TEST_F(WindowTest, DisabledWindowsAndTheirChildrenGetNoInput) {
  TestWindow top, child;
  HWND ht = makeWindow(top);
  HWND hc = makeWindow(child, ht, WS_CHILD);
  top.log.clear();
  EXPECT_FALSE(enableWindow(ht, false));  // was enabled
  EXPECT_EQ(top.of(WM_ENABLE).size(), 1u);
  EXPECT_TRUE(isWindowEnabled(hc));
  EXPECT_FALSE(acceptsInput(hc));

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
  EXPECT_EQ(dropped, 2);
  EXPECT_FALSE(taskRan);
  EXPECT_EQ(child.messages(), std::vector<UINT>{WM_APP + 1});

  EXPECT_TRUE(enableWindow(ht, true));  // was disabled
  postMessage(hc, WM_KEYDOWN, VK_RETURN, 0, drop);
  postTask(
      hc, [&] { taskRan = true; }, true);
  pumpMessages();
  EXPECT_EQ(dropped, 2);
  EXPECT_TRUE(taskRan);
  EXPECT_EQ(child.messages(), (std::vector<UINT>{WM_APP + 1, WM_KEYDOWN}));
}

// Input that reaches a window late is told by its time: made while the window or a parent was disabled, it is
// not the window's to act on, though it now takes input again. Undated input cannot be told.
TEST_F(WindowTest, InputMadeWhileAWindowWasDisabledIsToldByItsTime) {
  TestWindow top, child;
  HWND ht = makeWindow(top);
  HWND hc = makeWindow(child, ht, WS_CHILD);
  const int64_t before = inputClockNow() - 1;
  setInputMadeAt(before);
  EXPECT_FALSE(inputMadeWhileDisabled(hc)) << "never disabled";
  enableWindow(ht, false);
  const int64_t during = inputClockNow();
  struct row {
    const char* name;
    int64_t madeAt;
    bool late;
  };
  for (const row& r : {row{"made while disabled, served while disabled", during, true}, row{"undated", 0, false}}) {
    setInputMadeAt(r.madeAt);
    EXPECT_EQ(inputMadeWhileDisabled(hc), r.late) << r.name;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  enableWindow(ht, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int64_t after = inputClockNow();
  for (const row& r : {row{"made before it was disabled, served after", before, true},
                       row{"made while disabled, served after", during, true}, row{"made after", after, false},
                       row{"undated", 0, false}}) {
    setInputMadeAt(r.madeAt);
    EXPECT_EQ(inputMadeWhileDisabled(hc), r.late) << r.name;
    EXPECT_EQ(inputMadeWhileDisabled(ht), r.late) << r.name;
  }
  setInputMadeAt(0);
}

TEST_F(WindowTest, PropertiesTitlesAndParents) {
  TestWindow a, b;
  HWND ha = makeWindow(a);
  HWND hb = makeWindow(b, ha, WS_CHILD);
  int value = 7;
  EXPECT_TRUE(setProp(ha, "page", &value));
  EXPECT_EQ(getProp(ha, "page"), &value);
  EXPECT_EQ(removeProp(ha, "page"), &value);
  EXPECT_EQ(getProp(ha, "page"), nullptr);

  EXPECT_TRUE(setWindowText(ha, u"Varnex Zuzove"));
  EXPECT_EQ(getWindowText(ha), u"Varnex Zuzove");

  EXPECT_EQ(setParent(ha, hb), nullptr) << "a window cannot go inside its own child";
  EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
  TestWindow c;
  HWND hc = makeWindow(c);
  EXPECT_EQ(setParent(hb, hc), ha);
  EXPECT_EQ(getParent(hb), hc);
  EXPECT_EQ(childWindows(ha), std::vector<HWND>{});
}

// The page engine sits in front of a window's procedure: what it handles never reaches the procedure,
// whether the message was posted, sent from this thread or sent from another.
TEST_F(WindowTest, MessageFilterRunsBeforeTheProcedure) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  struct Seen {
    std::atomic<int> count{0};
  } seen;
  auto filter = [](HWND, UINT m, WPARAM, LPARAM, bool* handled, void* tag) -> LRESULT {
    ++static_cast<Seen*>(tag)->count;
    *handled = m == WM_APP;
    return *handled ? 77 : 0;
  };
  ASSERT_TRUE(setMessageFilter(h, filter, &seen));
  LRESULT r = 0;
  EXPECT_TRUE(sendMessage(h, WM_APP, 0, 0, &r));
  EXPECT_EQ(r, 77);
  LRESULT fromWorker = 0;
  std::thread worker([&] { EXPECT_TRUE(sendMessage(h, WM_APP, 0, 0, &fromWorker)); });
  postMessage(h, WM_APP, 0, 0);
  postMessage(h, WM_APP + 1, 0, 0);
  while (seen.count < 4) pumpMessages();
  worker.join();
  EXPECT_EQ(fromWorker, 77);
  EXPECT_EQ(tw.messages(), std::vector<UINT>{WM_APP + 1});
  setMessageFilter(h, nullptr, nullptr);
  sendMessage(h, WM_APP, 0, 0);
  EXPECT_EQ(tw.messages(), (std::vector<UINT>{WM_APP + 1, WM_APP}));
  EXPECT_FALSE(setMessageFilter(nullptr, filter, &seen));
}

// Everything the mirror needs to follow a window's life arrives through the observer.
TEST_F(WindowTest, ObserverFollowsTheWindowsLife) {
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
  removeObserver(&watch);
  TestWindow after;
  makeWindow(after);
  EXPECT_EQ(watch.seen, (std::vector<std::string>{"created 0", "changed 11", "changed 01", "destroyed"}));
}

}  // namespace
}  // namespace vxtest
