// The queue: post order, sends between threads inside every kind of wait, payload ownership when a
// message cannot be delivered, quit through nested loops, timers on the manual clock, painting.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"
#include "platform/win/uiobserver.h"
#include "tests/support/msgdoubles.h"
#include "tests/platform/win/test_msg_fixture.h"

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

void waitUntil(const std::function<bool()>& cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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
      postQuitMessage(3);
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
