/*
 * Keeps a process-wide table of windows, classes and observers, and one message queue for each
 * thread that uses it, and moves messages between them. A post lands in the queue of the window's
 * thread, which takes it out through retrieve and hands it to the window's filter and procedure
 * through callWindow. A send calls the procedure directly on the window's own thread; from another
 * thread it queues a request and blocks until the answer comes. Two kinds of mutex guard the
 * state: the registry's and each queue's. Where both are held, the registry's is taken first.
 * Window procedures, observers, tasks and drop functions run with neither held, because they call
 * back into this code.
 */
#include "platform/win/msgwin.h"

#include "platform/win/msgcore.h"
#include "platform/win/paintdc.h"
#include "platform/win/uiobserver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vxwin {

// The way beginPaint and endPaint reach the record inside a PaintDC: the first stamps the areas
// into it, the second numbers it and moves it out.
class PaintAccess {
 public:
  static PaintRecord& record(PaintDC& dc) { return dc.record_; }
};

namespace {

struct ThreadQueue;

// Guarded by the registry mutex, except id, queue and threadId: these are set once in
// createWindow, so a holder of the shared_ptr may read them without the lock, even after the
// window left the table.
struct Window {
  uintptr_t id = 0;
  std::u16string className;
  WNDPROC proc = nullptr;
  std::u16string title;
  Rect rect;
  uintptr_t parent = 0;
  uintptr_t owner = 0;
  uint32_t style = 0;
  bool enabled = true;
  int64_t enabledAt = 0;  // when it last took input again after being disabled (inputClockNow)
  bool visible = false;
  // Set for the whole tree before its first WM_DESTROY. From then on liveQueue refuses posts and
  // timers for the window, and a nested destroyWindow returns at once.
  bool destroying = false;
  // The higher value is nearer the front. New and raised windows take ++topZ, lowered ones
  // --bottomZ, so the two ends move apart.
  int32_t z = 0;
  std::shared_ptr<ThreadQueue> queue;
  uint32_t threadId = 0;
  std::map<std::string, void*, std::less<>> props;
  MessageFilter filter = nullptr;
  void* filterTag = nullptr;
  // Goes together with the window's id in its queue's dirty set: this flag and the rectangle say
  // what needs painting, the set makes the loop produce WM_PAINT.
  bool invalid = false;
  Rect invalidRect;
  PaintRecord lastPaint;
};

struct ClassInfo {
  std::u16string name;
  WNDPROC proc = nullptr;
  uint32_t style = 0;
  uint16_t atom = 0;
};

// Either a message or a task: with a task set, msg and its parameters are not looked at.
struct Posted {
  uintptr_t hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int64_t time = 0;
  // Frees what the parameters point to when the message is thrown away undelivered. Once the
  // message is delivered, the payload is the receiver's business.
  DropFunction drop = nullptr;
  std::function<void()> task;
  // Marks a task that carries user input: takePosted drops it if the window or one of its parents
  // is disabled when its turn comes.
  bool input = false;
  InputStamp served{};  // the input being served when it was posted (see servedInput)
};

// One send between threads, shared by both sides, so that it outlives whichever of them lets go
// first.
struct Sent {
  uintptr_t hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<ThreadQueue> replyTo;
  // Guarded by replyTo->mutex.
  enum class State { waiting, done, failed } state = State::waiting;
  LRESULT result = 0;
};

struct Timer {
  uintptr_t hwnd = 0;
  uintptr_t id = 0;
  uint32_t period = 0;
  int64_t due = 0;
  // Order of creation, which decides between timers due at the same moment. Setting an existing
  // timer again keeps its number.
  uint64_t seq = 0;
};

// What one thread has to serve. All of it is guarded by mutex, apart from threadId, which is set
// before the queue is shared.
struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable cv;
  uint32_t threadId = 0;
  // Cleared under the mutex when the thread ends. Posts and sends check it under the same lock, so
  // nothing enters the queue after teardownThread emptied it.
  bool alive = true;
  // True once the thread created a window or ran a loop. A worker that only sends has a queue for
  // its replies but leaves this false.
  bool ui = false;
  // Remembered, not just signalled: a wake-up that comes between a nested loop's look at its
  // condition and its wait would otherwise be lost.
  bool woken = false;
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  // A flag and not a queue entry, so a quit is taken only after the posted messages have run out.
  bool quit = false;
  int quitCode = 0;
  std::string quitCause;       // what asked for the pending quit
  std::string takenQuitCause;  // what asked for the last quit a loop took
  std::vector<Timer> timers;
  uint64_t timerSeq = 0;
  // A set, so a window invalidated ten times before it is served gets one WM_PAINT.
  std::set<uintptr_t> dirty;
  int waiters = 0;  // threads blocked on cv: nobody to wake means no wake-up call

  // Call it with the mutex held through lk; takes no deadline or one. The count changes only under
  // that mutex, which is why wake can trust it.
  template <class Lock, class... Until>
  void wait(Lock& lk, Until... until) {
    ++waiters;
    if constexpr (sizeof...(Until) == 0) cv.wait(lk);
    else cv.wait_until(lk, until...);
    --waiters;
  }
  // Caller holds the mutex. It leaves woken alone: the waiting loop checks its queue again but
  // does not return to its caller for this.
  void wake() {
    if (waiters) cv.notify_all();
  }
};

// The two atomics work as a pair. forEachObserver raises inflight before it reads alive, and
// removeObserver clears alive before it reads inflight, so either the call sees the removal or the
// removal sees the call and waits. Swapping either order would let a call start on an observer
// already given up.
struct ObserverEntry {
  UiObserver* observer = nullptr;
  std::atomic<bool> alive{true};
  std::atomic<int> inflight{0};
};

struct Registry {
  std::mutex mutex;
  std::map<uintptr_t, std::shared_ptr<Window>> windows;  // ids grow, so map order is creation order
  // Goes up by 0x10 for each window and is not reused, so a handle kept after its window died does
  // not come to name a newer one.
  uintptr_t nextId = 0x10000;
  std::map<std::u16string, ClassInfo> classes;  // key: folded name
  uint16_t nextAtom = 0xC000;
  std::map<std::u16string, UINT> messages;  // key: folded name
  UINT nextMessage = kRegisteredMessageFirst;
  int32_t topZ = 0;
  int32_t bottomZ = 0;
  Rect monitor{0, 0, 1920, 1080};
  uint32_t cursor = IDC_ARROW;
  // Weak, because a queue belongs to its thread and its windows; entries of ended threads are
  // swept out when myQueue adds a new one.
  std::vector<std::weak_ptr<ThreadQueue>> queues;
  uint64_t paintSequence = 0;
  ExitHook exitHook = nullptr;
  void* exitTag = nullptr;

  // Separate from the registry mutex: the list of observers is copied under it and the calls are
  // made after it is released.
  std::mutex observerMutex;
  std::vector<std::shared_ptr<ObserverEntry>> observers;
};

// Never destroyed: detached worker threads may still post while the process ends.
Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<uint32_t> g_nextThreadId{1};
std::atomic<Clock*> g_clock{nullptr};

void teardownThread(const std::shared_ptr<ThreadQueue>& q);

// Built when a thread first uses it and destroyed as the thread ends, which is what tears down the
// queue and the windows left over.
struct ThreadState {
  uint32_t id = g_nextThreadId.fetch_add(1);
  uint32_t lastError = 0;
  int inSend = 0;
  // Depth of observer calls on this thread; removeObserver reads it to tell whether it is being
  // called from inside one.
  int notifying = 0;
  // Saves taking the queue's lock on each call once ui has been set, since ui does not go back to
  // false.
  bool uiMarked = false;
  std::shared_ptr<ThreadQueue> queue;
  ~ThreadState() {
    if (queue) teardownThread(queue);
  }
};
thread_local ThreadState t_state;

// Gives the calling thread's queue, making and registering it on first use. With ui true the
// thread also counts as one that runs a loop, which makes threadHasQueue answer true and a message
// box wait in a nested loop instead of blocking.
std::shared_ptr<ThreadQueue> myQueue(bool ui) {
  if (!t_state.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = t_state.id;
    {
      std::lock_guard lk(reg().mutex);
      auto& qs = reg().queues;
      qs.erase(std::remove_if(qs.begin(), qs.end(), [](auto& w) { return w.expired(); }), qs.end());
      qs.push_back(q);
    }
    t_state.queue = q;
  }
  if (ui && !t_state.uiMarked) {
    std::lock_guard lk(t_state.queue->mutex);
    t_state.queue->ui = true;
    t_state.uiMarked = true;
  }
  return t_state.queue;
}

// Folds the ASCII letters alone: 'A' (65) becomes 'a' (97), while Cyrillic or accented letters
// stay as they are and so compare with their case.
char16_t foldChar(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
std::u16string fold(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = foldChar(c);
  return r;
}
bool equalFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldChar(a[i]) != foldChar(b[i])) return false;
  return true;
}

uintptr_t idOf(HWND h) { return reinterpret_cast<uintptr_t>(h); }
HWND handleOf(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// Caller holds reg().mutex.
std::shared_ptr<Window> findLocked(HWND h) {
  if (!h) return nullptr;
  auto it = reg().windows.find(idOf(h));
  return it == reg().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> find(HWND h) {
  std::lock_guard lk(reg().mutex);
  return findLocked(h);
}

// Runs f on the window under the registry lock; for a handle that names no window, sets the last error
// and gives `failed`.
template <class R, class F>
R withWindow(HWND h, R failed, F&& f) {
  // The mutex stays held while f runs and is not recursive: f must not call anything that takes it
  // again, such as isWindow or sendMessage.
  std::lock_guard lk(reg().mutex);
  auto w = findLocked(h);
  if (!w) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return failed;
  }
  return f(*w);
}

// Hands out strong references gathered under the registry lock, so that callers can lock each
// queue afterwards even if its thread ends meanwhile.
std::vector<std::shared_ptr<ThreadQueue>> allQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> qs;
  std::lock_guard lk(reg().mutex);
  for (auto& w : reg().queues)
    if (auto q = w.lock()) qs.push_back(q);
  return qs;
}

// Caller holds the registry mutex. The copy is what observers receive, as they are called after
// the lock is released.
WindowInfo infoLocked(const Window& w) {
  WindowInfo i;
  i.hwnd = handleOf(w.id);
  i.className = w.className;
  i.title = w.title;
  i.rect = w.rect;
  i.parent = handleOf(w.parent);
  i.owner = handleOf(w.owner);
  i.style = w.style;
  i.enabled = w.enabled;
  i.visible = w.visible;
  i.zOrder = w.z;
  i.threadId = w.threadId;
  return i;
}

// Caller holds the registry mutex. Input needs the window and all its parents enabled; owners are
// not looked at. An id of 0 gives true because the walk has nothing to check, so acceptsInput
// tests for a null handle itself.
bool acceptsInputLocked(uintptr_t id) {
  auto& ws = reg().windows;
  while (id) {
    auto it = ws.find(id);
    if (it == ws.end()) return false;
    if (!it->second->enabled) return false;
    id = it->second->parent;
  }
  return true;
}

// Takes a fresh snapshot, so the observers see what the window's procedure may have changed
// meanwhile. Does nothing if the window is gone.
void notifyChanged(HWND h) {
  WindowInfo info;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) return;
    info = infoLocked(*w);
  }
  detail::forEachObserver([&](UiObserver& o) { o.windowChanged(info); });
}

Clock* clock() {
  Clock* c = g_clock.load();
  return c ? c : &steadyClock();
}

// Sets woken as well as signalling, so that retrieve returns Got::woken and a nested loop tests
// its condition again.
void wakeQueue(ThreadQueue& q) {
  std::lock_guard lk(q.mutex);
  q.woken = true;
  q.wake();
}

// Ends a send. State and result are written under the sender's mutex, the one it waits with, so it
// sees both or neither.
void complete(const std::shared_ptr<Sent>& s, bool ok, LRESULT result) {
  std::lock_guard lk(s->replyTo->mutex);
  s->state = ok ? Sent::State::done : Sent::State::failed;
  s->result = result;
  s->replyTo->wake();
}

// Runs the window's filter and then its procedure, on the window's own thread only. Since 0 is
// also a proper result, delivered tells whether the window was there to receive the message.
LRESULT callWindow(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool* delivered) {
  WNDPROC proc = nullptr;
  MessageFilter filter = nullptr;
  // Copied under the lock and called without it: the procedure may create, destroy or send, and
  // each of these locks the registry again.
  void* tag = nullptr;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w || w->threadId != t_state.id) {
      if (delivered) *delivered = false;
      return 0;
    }
    proc = w->proc;
    filter = w->filter;
    tag = w->filterTag;
  }
  if (delivered) *delivered = true;
  if (filter) {
    // A filter that sets handled keeps the message from the procedure, and its own result is the
    // answer.
    bool handled = false;
    LRESULT r = filter(h, msg, wParam, lParam, &handled, tag);
    if (handled) return r;
  }
  return proc ? proc(h, msg, wParam, lParam) : defWindowProc(h, msg, wParam, lParam);
}

void serveSent(const std::shared_ptr<Sent>& s) {
  // Counted for as long as the procedure runs, so that inSendMessage is true in it. A depth and
  // not a flag, because a procedure may send and serve another request meanwhile.
  ++t_state.inSend;
  bool delivered = false;
  LRESULT r = callWindow(handleOf(s->hwnd), s->msg, s->wParam, s->lParam, &delivered);
  --t_state.inSend;
  complete(s, delivered, r);
}

// The outcome of one step. Only message and quit fill the Msg; served means that a sent message or
// a task already ran inside the step.
enum class Got { message, quit, served, woken, none };

// Every cause asked before the quit is taken is kept, in order: the first may not be the one that mattered.
void addQuitCause(ThreadQueue& q, std::string_view cause) {
  // Caller holds the queue's mutex. Causes "a" and "b", asked for in that order, are kept as "a;
  // then b"; an empty cause adds nothing.
  if (cause.empty()) return;
  if (!q.quitCause.empty()) q.quitCause += "; then ";
  q.quitCause += cause;
}

thread_local InputStamp g_served{};  // each thread's own: the input it serves now

// Each message and task served stands for itself: the time of the input being served (set by its source inside
// the message that brings it) is not that of the messages a nested loop serves meanwhile. A message posted while
// an input was served (the close a close box asks for) is served as that input's, whenever it runs.
using ownInputTime = InputTimeScope;

// The posted message at the front of the queue, with the queue's lock held. Without `remove`, a plain message
// is only looked at; the rest is taken from the queue and handled here: a post for a window that went (or
// input for one that takes none) is dropped, a task is run (Got::served), a quit is noted. Nothing when the
// caller has to look at the queue again, with the lock held again.
std::optional<Got> takePosted(ThreadQueue& q, std::unique_lock<std::mutex>& lk, Msg* out, bool remove) {
  Posted& front = q.posted.front();
  if (!remove && !front.task && !front.input && !isInputMessage(front.msg) && front.msg != WM_QUIT) {
    *out = Msg{handleOf(front.hwnd), front.msg, front.wParam, front.lParam, front.time, front.served};
    return Got::message;
  }
  // Moved out before pop_front, which ends the life of what front refers to, and before the lock
  // is released.
  Posted p = std::move(front);
  q.posted.pop_front();
  lk.unlock();
  bool deliver = true;
  // Without a payload to free, input to filter or a task to run, a message for a window that went
  // meanwhile is simply not delivered by dispatch; the rest is checked here.
  if (p.drop || p.task || p.input || isInputMessage(p.msg)) {
    // A post that raced with the destruction of its window is dropped like the ones queued before.
    std::lock_guard rl(reg().mutex);
    deliver = reg().windows.count(p.hwnd) != 0;
    if (deliver && (p.input || isInputMessage(p.msg))) deliver = acceptsInputLocked(p.hwnd);
  }
  if (!deliver) {
    // The payload is freed with no lock held, and the lock is taken again because the caller goes
    // round its loop with it.
    if (p.drop) p.drop(p.msg, p.wParam, p.lParam);
    lk.lock();
    return std::nullopt;
  }
  if (p.task) {
    // The task runs without the lock and Got::served leaves it released, so retrieve has to return
    // right away. A nested loop can then look at its condition after each task.
    ownInputTime own(p.served);
    p.task();
    return Got::served;
  }
  if (p.msg == WM_QUIT && !p.task) {
    // A posted quit is a quit, whoever it was posted to.
    lk.lock();
    // Noted only: the caller looks at the queue again, so posts behind this one are still served
    // before the quit is taken.
    q.quit = true;
    q.quitCode = static_cast<int>(p.wParam);
    addQuitCause(q, "a WM_QUIT message posted to a window");
    return std::nullopt;
  }
  *out = Msg{handleOf(p.hwnd), p.msg, p.wParam, p.lParam, p.time, p.served};
  return Got::message;
}

// The timer that is due first at `now` (the earliest, then the first set), if any; `nextDue` is when the
// first of all of them is.
Timer* dueTimer(ThreadQueue& q, int64_t now, int64_t& nextDue) {
  Timer* due = nullptr;
  nextDue = INT64_MAX;
  // Caller holds the queue's mutex; the result points into the vector and is good only that long.
  // At now = 100, timers due at 100, 90 (seq 3) and 90 (seq 1) give the one with seq 1, and
  // nextDue is 90.
  for (auto& t : q.timers) {
    if (t.due <= now && (!due || t.due < due->due || (t.due == due->due && t.seq < due->seq))) due = &t;
    nextDue = std::min(nextDue, t.due);
  }
  return due;
}

// One step of every loop of the thread. Messages sent from other threads and posted tasks are run here
// (Got::served); a wake-up of a nested loop gives Got::woken so that it looks at its condition again.
Got retrieve(const std::shared_ptr<ThreadQueue>& q, Msg* out, bool block, bool remove, bool takeQuit) {
  std::unique_lock lk(q->mutex);
  // The order of the checks is the order of service: sent messages, posted ones, quit, painting,
  // timers, and last the wake-up. A quit that is pending therefore holds back painting and timers
  // but not posts.
  for (;;) {
    if (!q->sent.empty()) {
      auto s = q->sent.front();
      // Taken out before it is run, so a sender whose time is up finds it missing and knows that
      // it is being served.
      q->sent.pop_front();
      lk.unlock();
      serveSent(s);
      return Got::served;
    }
    if (!q->posted.empty()) {
      if (std::optional<Got> got = takePosted(*q, lk, out, remove)) return *got;
      continue;
    }
    if (q->quit) {
      // pumpMessages passes false here: it stops at a quit and leaves it for the loop that should
      // end.
      if (!takeQuit) return Got::none;
      *out = Msg{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, clock()->nowMs()};
      if (remove) {
        q->quit = false;
        // Kept for takenQuitCause, so that a nested loop can post the quit again together with its
        // reasons.
        q->takenQuitCause = std::move(q->quitCause);
        q->quitCause.clear();
      }
      return Got::quit;
    }
    if (!q->dirty.empty()) {
      // The lowest id, which is the window created first. With only a peek the entry stays and the
      // same WM_PAINT is offered again.
      uintptr_t id = *q->dirty.begin();
      if (remove) q->dirty.erase(q->dirty.begin());
      *out = Msg{handleOf(id), WM_PAINT, 0, 0, clock()->nowMs()};
      return Got::message;
    }
    int64_t now = clock()->nowMs();
    int64_t nextDue = INT64_MAX;
    if (Timer* due = dueTimer(*q, now, nextDue)) {
      *out = Msg{handleOf(due->hwnd), WM_TIMER, due->id, 0, now};
      // Counted from now and not from the missed time, so a late loop gets one tick and no burst:
      // with period 100, a timer due at 1000 and served at 1350 is next due at 1450.
      if (remove) due->due = now + due->period;
      return Got::message;
    }
    if (q->woken) {
      q->woken = false;
      return Got::woken;
    }
    if (!block) return Got::none;
    // A deadline in real time makes sense only with the steady clock. With another clock the loop
    // sleeps until something wakes it, which is why clockChanged has to be called when that clock
    // moves.
    if (nextDue != INT64_MAX && clock() == &steadyClock()) {
      q->wait(lk, std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(nextDue - now, 1)));
    } else {
      q->wait(lk);
    }
  }
}

// After WM_PAINT ran: a procedure that did not paint still counts as having painted, so that an invalid
// window cannot keep the loop busy for ever.
// A window invalidated again while it painted (the log view does so when its view moved) keeps that.
void afterPaint(HWND h) {
  std::lock_guard lk(reg().mutex);
  auto w = findLocked(h);
  if (!w) return;
  // Registry mutex first, then the queue's. takePosted releases the queue before it takes the
  // registry, and the opposite order there would deadlock with this.
  std::lock_guard ql(w->queue->mutex);
  // An id back in dirty means that the window was invalidated during its painting, so the flag has
  // to stay for the next WM_PAINT.
  if (!w->queue->dirty.count(w->id)) w->invalid = false;
}

void teardownThread(const std::shared_ptr<ThreadQueue>& q) {
  std::vector<Posted> dropped;
  std::vector<std::shared_ptr<Sent>> failed;
  {
    std::lock_guard lk(q->mutex);
    // Set in the same locked step that empties the queue, so a post or send sees either a live
    // queue or a closed one and cannot slip in between.
    q->alive = false;
    for (auto& p : q->posted) dropped.push_back(std::move(p));
    q->posted.clear();
    for (auto& s : q->sent) failed.push_back(s);
    q->sent.clear();
    q->timers.clear();
    q->dirty.clear();
  }
  // Senders blocked on this thread would otherwise wait for ever; they return false with
  // ERROR_INVALID_WINDOW_HANDLE.
  for (auto& s : failed) complete(s, false, 0);
  for (auto& p : dropped)
    if (p.drop && !p.task) p.drop(p.msg, p.wParam, p.lParam);
  // The thread's windows go without messages: their procedures may refer to objects already gone.
  std::vector<HWND> gone;
  {
    std::lock_guard lk(reg().mutex);
    for (auto it = reg().windows.begin(); it != reg().windows.end();) {
      if (it->second->queue == q) {
        gone.push_back(handleOf(it->first));
        it = reg().windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  // After the windows have left the table and outside its lock, as observers may ask about
  // windows.
  for (HWND h : gone) detail::forEachObserver([&](UiObserver& o) { o.windowDestroyed(h); });
}

class SteadyClock : public Clock {
 public:
  int64_t nowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

// Children in pre-order (parent first). Caller holds reg().mutex.
void collectTree(uintptr_t root, std::vector<uintptr_t>& out) {
  // With A holding B and C, and B holding D, the list is A, B, D, C if B was created before C.
  // destroyWindow reads it forwards for WM_DESTROY and backwards for WM_NCDESTROY. Children
  // already being destroyed are left out with all they contain.
  out.push_back(root);
  for (auto& [id, w] : reg().windows)
    if (w->parent == root && !w->destroying) collectTree(id, out);
}

// Clears what a thread's queue still holds for windows just destroyed. The entries are collected
// first, so that their drop functions run after the lock is released.
void dropQueued(const std::shared_ptr<ThreadQueue>& q, const std::set<uintptr_t>& ids) {
  std::vector<Posted> dropped;
  {
    std::lock_guard lk(q->mutex);
    for (auto it = q->posted.begin(); it != q->posted.end();) {
      if (ids.count(it->hwnd)) {
        dropped.push_back(std::move(*it));
        it = q->posted.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(q->timers, [&](const Timer& t) { return ids.count(t.hwnd) != 0; });
    for (uintptr_t id : ids) q->dirty.erase(id);
  }
  for (auto& p : dropped)
    if (p.drop && !p.task) p.drop(p.msg, p.wParam, p.lParam);
}

bool sendFromOtherThread(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam, int64_t timeoutMs,
                         LRESULT* result) {
  // The queue serves only to receive the answer, so the thread is not marked as one that runs a
  // loop.
  auto me = myQueue(false);
  auto s = std::make_shared<Sent>();
  s->hwnd = w->id;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->replyTo = me;
  auto target = w->queue;
  {
    std::lock_guard lk(target->mutex);
    if (!target->alive) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->sent.push_back(s);
    target->wake();
  }
  // A negative timeout means no limit. The deadline is in real time, whatever clock setClock
  // installed.
  const bool timed = timeoutMs >= 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  std::unique_lock lk(me->mutex);
  // Messages sent to this thread meanwhile are served, or two threads sending to each other would wait
  // for ever.
  auto serveIncoming = [&] {
    if (me->sent.empty()) return false;
    auto incoming = me->sent.front();
    me->sent.pop_front();
    lk.unlock();
    serveSent(incoming);
    lk.lock();
    return true;
  };
  while (s->state == Sent::State::waiting) {
    if (serveIncoming()) continue;
    if (timed && std::chrono::steady_clock::now() >= deadline) {
      // This thread's lock is released before the target's is taken: two threads whose sends to
      // each other time out together would otherwise each hold the lock the other needs.
      lk.unlock();
      bool withdrawn = false;
      {
        std::lock_guard tl(target->mutex);
        // Still in the queue means that the receiver has not started and the request can be taken
        // back. Not found means that it is running, and then the call lasts longer than its
        // timeout.
        auto it = std::find(target->sent.begin(), target->sent.end(), s);
        if (it != target->sent.end()) {
          target->sent.erase(it);
          withdrawn = true;
        }
      }
      lk.lock();
      if (withdrawn) {
        setLastError(ERROR_TIMEOUT);
        return false;
      }
      // It already runs: wait for its end, since the receiver may hold the payload.
      while (s->state == Sent::State::waiting)
        if (!serveIncoming()) me->wait(lk);
      break;
    }
    if (timed) me->wait(lk, deadline);
    else me->wait(lk);
  }
  // Failed: the window went before its turn came, or its thread ended with the request still
  // queued.
  if (s->state != Sent::State::done) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (result) *result = s->result;
  return true;
}

// The common path of all sends. On the window's own thread the procedure is called directly, ahead
// of anything queued; otherwise the call waits for the other thread, at most timeoutMs, or without
// limit when that is negative.
bool sendImpl(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, int64_t timeoutMs, LRESULT* result) {
  auto w = find(h);
  if (!w) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (w->threadId == t_state.id) {
    bool delivered = false;
    LRESULT r = callWindow(h, msg, wParam, lParam, &delivered);
    // The window can go between the lookup and the call, when another thread is not involved but
    // its entry was found stale.
    if (!delivered) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (result) *result = r;
    return true;
  }
  return sendFromOtherThread(w, msg, wParam, lParam, timeoutMs, result);
}

// For messages whose answer does not matter. It still waits without limit when the window belongs
// to another thread, so it must not be called with a lock held.
void sendNotification(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) { sendImpl(h, msg, wParam, lParam, -1, nullptr); }

}  // namespace

// ---- detail seams ----
namespace detail {

void forEachObserver(const std::function<void(UiObserver&)>& fn) {
  std::vector<std::shared_ptr<ObserverEntry>> entries;
  {
    std::lock_guard lk(reg().observerMutex);
    // Works on a copy, so an observer may add or remove observers during its call. One removed
    // meanwhile is skipped by its alive flag.
    entries = reg().observers;
  }
  for (auto& e : entries) {
    e->inflight.fetch_add(1);
    if (e->alive.load()) {
      ++t_state.notifying;
      fn(*e->observer);
      --t_state.notifying;
    }
    e->inflight.fetch_sub(1);
  }
}

size_t observerCount() {
  std::lock_guard lk(reg().observerMutex);
  return reg().observers.size();
}

bool threadHasQueue() {
  if (!t_state.queue) return false;
  std::lock_guard lk(t_state.queue->mutex);
  return t_state.queue->ui;
}

// Needed after changing, from another thread, something that a nested loop's condition reads; the
// loop may be asleep. A thread without a queue is not found and nothing happens.
void wakeThread(uint32_t threadId) {
  for (auto& q : allQueues())
    if (q->threadId == threadId) wakeQueue(*q);
}

HWND disableOwnerFor(HWND owner) {
  HWND top = nullptr;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(owner);
    while (w && w->parent) w = findLocked(handleOf(w->parent));
    // Null when it is disabled already, so only the box that disabled it enables it again. With
    // two boxes over one window, the first gets the handle and the second null, and closing the
    // second leaves the window disabled for the first.
    if (!w || !w->enabled) return nullptr;
    top = handleOf(w->id);
  }
  // Outside the block above, because enableWindow takes the registry lock and sends WM_ENABLE.
  enableWindow(top, false);
  return top;
}

}  // namespace detail

void addObserver(UiObserver* observer) {
  if (!observer) return;
  // The same observer added twice is called twice, and removeObserver takes out one entry at a
  // time.
  auto e = std::make_shared<ObserverEntry>();
  e->observer = observer;
  std::lock_guard lk(reg().observerMutex);
  reg().observers.push_back(e);
}

void removeObserver(UiObserver* observer) {
  std::shared_ptr<ObserverEntry> entry;
  {
    std::lock_guard lk(reg().observerMutex);
    auto& os = reg().observers;
    for (auto it = os.begin(); it != os.end(); ++it) {
      if ((*it)->observer == observer) {
        entry = *it;
        os.erase(it);
        break;
      }
    }
  }
  if (!entry) return;
  entry->alive.store(false);
  // Wait for calls in progress on other threads; a call on this very thread is the caller itself.
  if (t_state.notifying == 0)
    while (entry->inflight.load() > 0) std::this_thread::yield();
}

// ---- last error, threads ----
uint32_t lastError() { return t_state.lastError; }
void setLastError(uint32_t code) { t_state.lastError = code; }
uint32_t currentThreadId() { return t_state.id; }

// ---- classes ----
uint16_t registerClass(const WindowClass& wc) {
  if (wc.name.empty()) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lk(reg().mutex);
  // Names that differ only in ASCII case are one class. The name is stored as first written, and
  // that spelling is what getClassName gives for its windows.
  auto key = fold(wc.name);
  if (reg().classes.count(key)) {
    setLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassInfo c{wc.name, wc.proc, wc.style, reg().nextAtom++};
  reg().classes.emplace(key, c);
  return c.atom;
}

bool unregisterClass(std::u16string_view name) {
  std::lock_guard lk(reg().mutex);
  auto it = reg().classes.find(fold(name));
  if (it == reg().classes.end()) {
    setLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // Windows of all threads count, children too.
  for (auto& [id, w] : reg().windows) {
    if (equalFolded(w->className, name)) {
      setLastError(ERROR_CLASS_HAS_WINDOWS);
      return false;
    }
  }
  reg().classes.erase(it);
  return true;
}

bool isClassRegistered(std::u16string_view name) {
  std::lock_guard lk(reg().mutex);
  return reg().classes.count(fold(name)) != 0;
}

// ---- windows ----
HWND createWindow(const CreateParams& p) {
  // Also marks the thread as one with a message loop, since the window's messages will arrive
  // here.
  auto q = myQueue(true);
  HWND h = nullptr;
  WindowInfo info;
  {
    std::lock_guard lk(reg().mutex);
    auto c = reg().classes.find(fold(p.className));
    if (c == reg().classes.end()) {
      setLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    auto w = std::make_shared<Window>();
    const bool child = (p.style & WS_CHILD) != 0;
    if (p.parent) {
      auto parent = findLocked(p.parent);
      if (!parent) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // A child needs a parent in p.parent; for any other window that handle only names an owner
      // and may be null.
      if (child) {
        w->parent = parent->id;
      } else {
        // A top-level window is owned by the top-level window of whatever it was given.
        while (parent->parent) parent = findLocked(handleOf(parent->parent));
        w->owner = parent->id;
      }
    } else if (child) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    const Rect& mon = reg().monitor;
    int32_t x = p.x, y = p.y, cx = p.width, cy = p.height;
    // The default in x decides for y as well, and the one in width for height. On a monitor of
    // 1920 by 1080 a top-level window gets 1440 by 810 at its top left corner; a child gets zeros.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : mon.left;
      y = child ? 0 : mon.top;
    }
    if (cx == CW_USEDEFAULT) {
      cx = child ? 0 : mon.width() * 3 / 4;
      cy = child ? 0 : mon.height() * 3 / 4;
    }
    w->id = reg().nextId;
    reg().nextId += 0x10;
    w->className = c->second.name;
    // Copied from the class, so messages to the window need no look at the class table.
    w->proc = c->second.proc;
    w->title = p.title;
    w->rect = Rect{x, y, x + cx, y + cy};
    w->style = p.style;
    w->enabled = (p.style & WS_DISABLED) == 0;
    w->visible = (p.style & WS_VISIBLE) != 0;
    w->z = ++reg().topZ;
    w->queue = q;
    w->threadId = t_state.id;
    reg().windows.emplace(w->id, w);
    h = handleOf(w->id);
    info = infoLocked(*w);
  }
  detail::forEachObserver([&](UiObserver& o) { o.windowCreated(info); });
  // Lives on this stack frame: a procedure may keep createParam but not the pointer to this
  // structure.
  CreateStruct cs{p.createParam, &p};
  LRESULT r = callWindow(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), nullptr);
  // The procedure refused the window. The last error is set after destroyWindow, whose messages
  // may have set another.
  if (r == -1) {
    destroyWindow(h);
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // WM_CREATE may have destroyed the window without answering -1.
  if (!isWindow(h)) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Rect rc;
  // Read again from the table, as WM_CREATE may have moved or sized the window.
  getWindowRect(h, &rc);
  callWindow(h, WM_SIZE, SIZE_RESTORED, makeLParam(rc.width(), rc.height()), nullptr);
  callWindow(h, WM_MOVE, 0, makeLParam(rc.left, rc.top), nullptr);
  return h;
}

namespace {
WindowClosedByInput g_windowClosedHook = nullptr;
}  // namespace

// The hook is called by destroyWindow, without locks, for a top-level window that goes while an
// input with an id is being served.
void setWindowClosedByInputHook(WindowClosedByInput hook) { g_windowClosedHook = hook; }

// Destroys a window with its children and the windows it owns, on its own thread only. Order:
// owned windows first, then WM_DESTROY from the parent down, WM_NCDESTROY from the innermost up,
// removal from the table, and last the queue's leftovers and the observers.
bool destroyWindow(HWND h) {
  std::vector<uintptr_t> owned;
  bool topLevel = false;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (w->threadId != t_state.id) {
      setLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return false;
    }
    // A procedure may call destroyWindow again while it handles WM_DESTROY; that counts as
    // success.
    if (w->destroying) return true;
    topLevel = !w->parent;
    for (auto& [id, o] : reg().windows) {
      if (o->owner == w->id && !o->destroying) {
        if (o->threadId == t_state.id) owned.push_back(id);
        else o->owner = 0;  // another thread's window cannot be destroyed from here; it just loses its owner
      }
    }
  }
  // Collected above and destroyed here, because their procedures run and must not find the
  // registry locked.
  for (uintptr_t id : owned) destroyWindow(handleOf(id));
  // Told while the window still has its caption.
  if (topLevel && g_served.id && g_windowClosedHook) g_windowClosedHook(h, g_served);

  std::vector<uintptr_t> tree;
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard lk(reg().mutex);
    // Looked up again: the owned windows' procedures or the hook may have destroyed this one
    // meanwhile.
    auto w = findLocked(h);
    if (!w || w->destroying) return true;
    collectTree(w->id, tree);
    // All marked before the first message goes out, so a parent that destroys its child in
    // WM_DESTROY does not send the child's messages a second time.
    for (uintptr_t id : tree) reg().windows[id]->destroying = true;
    q = w->queue;
  }
  for (uintptr_t id : tree) callWindow(handleOf(id), WM_DESTROY, 0, 0, nullptr);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) callWindow(handleOf(*it), WM_NCDESTROY, 0, 0, nullptr);
  std::set<uintptr_t> ids(tree.begin(), tree.end());
  {
    std::lock_guard lk(reg().mutex);
    // Only now, so that procedures can still read captions, properties and parents during both
    // messages.
    for (uintptr_t id : tree) reg().windows.erase(id);
    for (auto& [id, o] : reg().windows)
      if (ids.count(o->owner)) o->owner = 0;
  }
  // After the removal: liveQueue finds no window any more, so new posts are refused while the old
  // ones are thrown away.
  dropQueued(q, ids);
  for (uintptr_t id : tree) detail::forEachObserver([&](UiObserver& o) { o.windowDestroyed(handleOf(id)); });
  return true;
}

bool isWindow(HWND h) { return find(h) != nullptr; }

LRESULT defWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE: destroyWindow(h); return 0;
    // Marks the window as painted; otherwise its WM_PAINT would come straight back.
    case WM_PAINT: validateRect(h); return 0;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

bool setMessageFilter(HWND h, MessageFilter filter, void* tag) {
  return withWindow(h, false, [&](Window& w) {
    w.filter = filter;
    // A window has one filter, and setting another replaces it. The tag goes when the filter does.
    w.filterTag = filter ? tag : nullptr;
    return true;
  });
}

bool getWindowInfo(HWND h, WindowInfo* out) {
  return withWindow(h, false, [&](Window& w) {
    if (out) *out = infoLocked(w);
    return out != nullptr;
  });
}

// The id is the handle's own value, for use where a pointer type does not fit. 0 stands for no
// window.
uint64_t windowId(HWND h) { return isWindow(h) ? idOf(h) : 0; }
HWND windowFromId(uint64_t id) {
  HWND h = handleOf(static_cast<uintptr_t>(id));
  return isWindow(h) ? h : nullptr;
}

bool getWindowRect(HWND h, Rect* out) {
  return withWindow(h, false, [&](Window& w) {
    if (out) *out = w.rect;
    return out != nullptr;
  });
}

bool getClientRect(HWND h, Rect* out) {
  Rect r;
  if (!getWindowRect(h, &r)) return false;
  *out = Rect{0, 0, r.width(), r.height()};
  return true;
}

// Applies position, size, order and visibility in one locked step and only then sends the
// messages, so a procedure that asks for the window's state sees all of it new.
bool setWindowPos(HWND h, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  bool moved = false, sized = false, shownChanged = false, changed = false;
  Rect now;
  bool visibleNow = false;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    Rect r = w->rect;
    // A position equal to the present one does not count as a move and sends no WM_MOVE; the size
    // below is treated likewise.
    if (!(flags & SWP_NOMOVE) && (x != r.left || y != r.top)) {
      r = Rect{x, y, x + r.width(), y + r.height()};
      moved = true;
    }
    if (!(flags & SWP_NOSIZE) && (cx != r.width() || cy != r.height())) {
      // Measured from the moved corner: a window at 10,10 to 110,60 sent to 50,20 with size 200 by
      // 100 first becomes 50,20 to 150,70 and then 50,20 to 250,120.
      r.right = r.left + cx;
      r.bottom = r.top + cy;
      sized = true;
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_BOTTOM) {
        w->z = --reg().bottomZ;
      } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        w->z = ++reg().topZ;
      } else if (auto a = findLocked(insertAfter)) {
        // One below the named window. If that one does not exist, the order stays as it was.
        w->z = a->z - 1;
      }
      changed = true;
    }
    if ((flags & SWP_SHOWWINDOW) && !w->visible) {
      w->visible = shownChanged = true;
    } else if ((flags & SWP_HIDEWINDOW) && w->visible) {
      w->visible = false;
      shownChanged = true;
    }
    now = w->rect;
    visibleNow = w->visible;
  }
  if (shownChanged) sendNotification(h, WM_SHOWWINDOW, visibleNow ? 1 : 0, 0);
  if (moved) sendNotification(h, WM_MOVE, 0, makeLParam(now.left, now.top));
  if (sized) sendNotification(h, WM_SIZE, SIZE_RESTORED, makeLParam(now.width(), now.height()));
  if (moved || sized || shownChanged || changed) notifyChanged(h);
  return true;
}

bool moveWindow(HWND h, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  return setWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER);
}

// Returns whether the window was visible before, not whether the call worked. Each cmd except
// SW_HIDE shows it, and messages go out only on a change.
bool showWindow(HWND h, int cmd) {
  bool was = false, show = cmd != SW_HIDE;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    was = w->visible;
    w->visible = show;
  }
  if (was != show) {
    sendNotification(h, WM_SHOWWINDOW, show ? 1 : 0, 0);
    notifyChanged(h);
  }
  return was;
}

bool isWindowVisible(HWND h) {
  return withWindow(h, false, [](Window& w) { return w.visible; });
}

// Returns whether the window was disabled before. The flag and the WS_DISABLED style bit change
// together.
bool enableWindow(HWND h, bool enable) {
  bool wasDisabled = false;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    wasDisabled = !w->enabled;
    w->enabled = enable;
    // Stamped only on a real change, so that enabling an enabled window does not turn input made
    // just before into input made while disabled.
    if (enable && wasDisabled) w->enabledAt = inputClockNow();
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // Equal means changed: disabled before and enabled now, or enabled before and disabled now.
  if (wasDisabled == enable) {
    sendNotification(h, WM_ENABLE, enable ? 1 : 0, 0);
    notifyChanged(h);
  }
  return wasDisabled;
}

bool isWindowEnabled(HWND h) {
  return withWindow(h, false, [](Window& w) { return w.enabled; });
}

bool acceptsInput(HWND h) {
  std::lock_guard lk(reg().mutex);
  return h && acceptsInputLocked(idOf(h));
}

// Tells whether the input being served was made when the window could not take it, though it may
// take it by now. A click made at 4990 and served at 5010, on a window enabled again at 5000,
// gives true.
bool inputMadeWhileDisabled(HWND h) {
  const int64_t madeAt = g_served.madeAt;
  // A time of 0 means that no input time is known, and nothing is held against it.
  if (!h || !madeAt) return false;
  std::lock_guard lk(reg().mutex);
  auto& ws = reg().windows;
  for (uintptr_t id = idOf(h); id;) {
    auto it = ws.find(id);
    if (it == ws.end()) return false;
    // A disabled parent blocks its children, so each window up the chain is tested with its own
    // time.
    if (!it->second->enabled || madeAt < it->second->enabledAt) return true;
    id = it->second->parent;
  }
  return false;
}

bool setWindowText(HWND h, std::u16string_view text) {
  if (!withWindow(h, false, [&](Window& w) {
        w.title = text;
        return true;
      }))
    return false;
  notifyChanged(h);
  return true;
}

std::u16string getWindowText(HWND h) {
  return withWindow(h, std::u16string(), [](Window& w) { return w.title; });
}

std::u16string getClassName(HWND h) {
  return withWindow(h, std::u16string(), [](Window& w) { return w.className; });
}

HWND getParent(HWND h) {
  return withWindow(h, HWND{}, [](Window& w) { return handleOf(w.parent); });
}

HWND getOwner(HWND h) {
  return withWindow(h, HWND{}, [](Window& w) { return handleOf(w.owner); });
}

// Changes the parent link alone; rectangle, style and owner stay. A null newParent makes the
// window top-level. Null is returned on failure, but also for a window that had no parent.
HWND setParent(HWND h, HWND newParent) {
  HWND old = nullptr;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (newParent) {
      auto p = findLocked(newParent);
      if (!p) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Refuse a parent that is the window itself or lies inside it.
      for (; p; p = p->parent ? findLocked(handleOf(p->parent)) : nullptr) {
        if (p->id == w->id) {
          setLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
      }
    }
    old = handleOf(w->parent);
    w->parent = idOf(newParent);
  }
  notifyChanged(h);
  return old;
}

uint32_t getWindowThreadId(HWND h) {
  return withWindow(h, 0u, [](Window& w) { return w.threadId; });
}

bool setProp(HWND h, std::string_view name, void* value) {
  return withWindow(h, false, [&](Window& w) {
    // Only the pointer is stored: nothing here frees it when the window goes.
    w.props[std::string(name)] = value;
    return true;
  });
}

void* getProp(HWND h, std::string_view name) {
  return withWindow(h, static_cast<void*>(nullptr), [&](Window& w) -> void* {
    auto it = w.props.find(name);
    return it == w.props.end() ? nullptr : it->second;
  });
}

void* removeProp(HWND h, std::string_view name) {
  return withWindow(h, static_cast<void*>(nullptr), [&](Window& w) -> void* {
    auto it = w.props.find(name);
    if (it == w.props.end()) return nullptr;
    void* v = it->second;
    w.props.erase(it);
    // Given back so that the caller can free what it points to.
    return v;
  });
}

// Looks at top-level windows in order of creation. The class is compared without ASCII case, the
// title exactly, and an empty title fits any window.
HWND findWindow(std::u16string_view className, std::u16string_view title) {
  std::lock_guard lk(reg().mutex);
  for (auto& [id, w] : reg().windows)
    if (!w->parent && equalFolded(w->className, className) && (title.empty() || w->title == title)) return handleOf(id);
  return nullptr;
}

std::vector<HWND> findWindows(std::u16string_view className) {
  std::vector<HWND> r;
  std::lock_guard lk(reg().mutex);
  for (auto& [id, w] : reg().windows)
    if (!w->parent && equalFolded(w->className, className)) r.push_back(handleOf(id));
  return r;
}

std::vector<HWND> childWindows(HWND parent) {
  std::vector<HWND> r;
  std::lock_guard lk(reg().mutex);
  // Direct children only. The test of parent matters: top-level windows have parent 0 and would
  // all match a null handle.
  for (auto& [id, w] : reg().windows)
    if (parent && w->parent == idOf(parent)) r.push_back(handleOf(id));
  return r;
}

// Disables this thread's visible top-level windows except front and those it owns, directly or
// through others. The list holds only the windows that were enabled, so the caller can enable
// exactly these again.
std::vector<HWND> disableWindowsBehind(HWND front) {
  std::vector<HWND> behind;
  {
    std::lock_guard lk(reg().mutex);
    auto& ws = reg().windows;
    const uintptr_t frontId = idOf(front);
    for (auto& [id, w] : ws) {
      if (w->parent || !w->visible || !w->enabled || w->threadId != t_state.id) continue;
      bool ownedByFront = false;
      int depth = 0;
      // Starts with the window itself, so front is left out too, and climbs the owners. For a
      // dialog owned by front the second step finds it; a main window without owner ends at 0 and
      // is disabled. The depth limit ends the climb even if owners formed a ring.
      for (uintptr_t o = id; o && !ownedByFront && ++depth < 64;) {
        ownedByFront = o == frontId;
        auto it = ws.find(o);
        o = it == ws.end() ? 0 : it->second->owner;
      }
      if (!ownedByFront) behind.push_back(handleOf(id));
    }
  }
  for (HWND h : behind) enableWindow(h, false);
  return behind;
}

std::vector<HWND> allWindows() {
  std::vector<HWND> r;
  std::lock_guard lk(reg().mutex);
  for (auto& [id, w] : reg().windows) r.push_back(handleOf(id));
  return r;
}

// The same name gives the same number to every thread for as long as the process runs; numbers are
// not given back. ASCII case is ignored.
UINT registerWindowMessage(std::u16string_view name) {
  if (name.empty()) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lk(reg().mutex);
  auto key = fold(name);
  auto it = reg().messages.find(key);
  if (it != reg().messages.end()) return it->second;
  if (reg().nextMessage > 0xFFFF) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  UINT m = reg().nextMessage++;
  reg().messages.emplace(key, m);
  return m;
}

// ---- post and send ----
namespace {
// The queue of a window that is not on its way out, or null.
std::shared_ptr<ThreadQueue> liveQueue(HWND h) {
  std::lock_guard lk(reg().mutex);
  auto w = findLocked(h);
  if (!w || w->destroying) return nullptr;
  return w->queue;
}

// Puts a message or task into the queue of the window's thread. When it returns false the drop
// function has not been called, so the payload is still the caller's.
bool postImpl(HWND h, Posted p) {
  auto q = liveQueue(h);
  if (!q) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  p.hwnd = idOf(h);
  p.time = clock()->nowMs();
  // The input that the poster is serving travels along, so what it causes later is still judged by
  // that input's time.
  p.served = g_served;
  std::lock_guard lk(q->mutex);
  // The thread may have ended since liveQueue looked; only the check under this lock decides.
  if (!q->alive) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  q->posted.push_back(std::move(p));
  q->wake();
  return true;
}
}  // namespace

bool postMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, DropFunction drop) {
  Posted p;
  p.msg = msg;
  p.wParam = wParam;
  p.lParam = lParam;
  p.drop = drop;
  return postImpl(h, std::move(p));
}

bool sendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return sendImpl(h, msg, wParam, lParam, -1, result);
}

bool sendMessageTimeout(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, int64_t timeoutMs, LRESULT* result) {
  // Raised to 0 because a negative value means no limit to sendImpl. With 0 a request that the
  // other thread has not started yet is taken back at once.
  return sendImpl(h, msg, wParam, lParam, std::max<int64_t>(timeoutMs, 0), result);
}

// Runs fn on the window's thread, in whichever of its loops comes round next. It is discarded
// unrun if the window goes first.
bool postTask(HWND h, std::function<void()> fn, bool input) {
  if (!fn) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Posted p;
  p.task = std::move(fn);
  p.input = input;
  return postImpl(h, std::move(p));
}

// True only for messages from another thread; a send within the thread calls the procedure
// directly and is not counted.
bool inSendMessage() { return t_state.inSend > 0; }

// ---- the loop ----
bool getMessage(Msg* out) {
  auto q = myQueue(true);
  Msg m;
  for (;;) {
    // Tasks and messages from other threads run inside retrieve; only something to dispatch, or a
    // quit, leaves this loop.
    Got g = retrieve(q, &m, true, true, true);
    if (g == Got::message || g == Got::quit) {
      if (out) *out = m;
      return g == Got::message;
    }
  }
}

bool peekMessage(Msg* out, UINT removeFlag) {
  auto q = myQueue(true);
  Msg m;
  for (;;) {
    Got g = retrieve(q, &m, false, removeFlag == PM_REMOVE, true);
    // Even a peek that removes nothing runs the sent messages and tasks that are waiting.
    if (g == Got::served || g == Got::woken) continue;
    if (g == Got::none) return false;
    if (out) *out = m;
    return true;
  }
}

LRESULT dispatchMessage(const Msg* msg) {
  // WM_QUIT has no window and ends here.
  if (!msg || !msg->hwnd) return 0;
  ownInputTime own(msg->input);
  LRESULT r = callWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam, nullptr);
  if (msg->message == WM_PAINT) afterPaint(msg->hwnd);
  return r;
}

int runMessageLoop() {
  Msg m;
  while (getMessage(&m)) dispatchMessage(&m);
  // The last message taken was WM_QUIT, which carries the exit code.
  return static_cast<int>(m.wParam);
}

bool runModalLoop(const std::function<bool()>& keepRunning) {
  auto q = myQueue(true);
  Msg m;
  // Tested before each step, so at most one message or task runs between two looks. If it is false
  // at the start, nothing is served.
  while (keepRunning()) {
    Got g = retrieve(q, &m, true, true, true);
    if (g == Got::quit) {
      // Put back for the loops further out, each of which has to end too. The cause goes with it,
      // since taking the quit moved it to takenQuitCause.
      postQuitMessage(static_cast<int>(m.wParam), takenQuitCause());
      return false;
    }
    if (g == Got::message) dispatchMessage(&m);
  }
  return true;
}

// Serves what is ready without waiting and returns how many steps did something. A pending quit
// stays pending, and timers and painting wait behind it.
int pumpMessages() {
  auto q = myQueue(true);
  int count = 0;
  Msg m;
  for (;;) {
    Got g = retrieve(q, &m, false, true, false);
    if (g == Got::none) return count;
    if (g == Got::woken) continue;
    if (g == Got::message) dispatchMessage(&m);
    ++count;
  }
}

// Concerns the calling thread only. Asked twice before it is taken, the later exit code wins and
// both causes are kept.
void postQuitMessage(int exitCode, std::string_view cause) {
  auto q = myQueue(true);
  std::lock_guard lk(q->mutex);
  q->quit = true;
  q->quitCode = exitCode;
  addQuitCause(*q, cause);
  q->wake();
}

std::string takenQuitCause() {
  if (!t_state.queue) return {};
  std::lock_guard lk(t_state.queue->mutex);
  return t_state.queue->takenQuitCause;
}

bool messagesWaiting() {
  if (!t_state.queue) return false;
  std::lock_guard lk(t_state.queue->mutex);
  const ThreadQueue& q = *t_state.queue;
  // Timers and a pending quit are not counted.
  return !q.sent.empty() || !q.posted.empty() || !q.dirty.empty();
}

// Paints the invalid windows of this thread at once, ahead of timers. True when none is left;
// false when a sent or posted message came up, which must run first, or when the limit was
// reached.
bool paintWaiting() {
  const std::shared_ptr<ThreadQueue> q = t_state.queue;
  if (!q) return true;
  // A window that invalidates itself as it paints is painted again, a bounded number of times.
  for (int paints = 0; paints < 64; ++paints) {
    uintptr_t id = 0;
    {
      std::lock_guard lk(q->mutex);
      if (!q->sent.empty() || !q->posted.empty()) return false;
      if (q->dirty.empty()) return true;
      id = *q->dirty.begin();
      // Removed before the painting, so that an id found in the set afterwards means a new
      // invalidation.
      q->dirty.erase(q->dirty.begin());
    }
    const Msg paint{handleOf(id), WM_PAINT, 0, 0, clock()->nowMs()};
    dispatchMessage(&paint);
  }
  return false;
}

// Looks without taking: the quit stays for the loop.
bool quitPending(int* exitCode) {
  if (!t_state.queue) return false;
  std::lock_guard lk(t_state.queue->mutex);
  if (t_state.queue->quit && exitCode) *exitCode = t_state.queue->quitCode;
  return t_state.queue->quit;
}

// ---- timers ----
bool setTimer(HWND h, uintptr_t id, uint32_t periodMs) {
  auto q = liveQueue(h);
  if (!q) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  const uintptr_t window = idOf(h);
  // The platform's floor: shorter periods would only spin the loop.
  const uint32_t period = std::max<uint32_t>(periodMs, 10);
  const int64_t due = clock()->nowMs() + period;
  std::lock_guard lk(q->mutex);
  // The same window and id name the same timer: setting it again restarts it with the new period
  // instead of adding a second.
  for (auto& t : q->timers) {
    if (t.hwnd == window && t.id == id) {
      t.period = period;
      t.due = due;
      // A loop asleep until a later timer has to work out its deadline anew.
      q->wake();
      return true;
    }
  }
  q->timers.push_back(Timer{window, id, period, due, q->timerSeq++});
  q->wake();
  return true;
}

bool killTimer(HWND h, uintptr_t id) {
  auto w = find(h);
  if (!w) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto& q = *w->queue;
  std::lock_guard lk(q.mutex);
  // WM_TIMER is made up by retrieve when a timer is due and does not sit in the queue, so no late
  // tick has to be cleared away here.
  auto n = std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == w->id && t.id == id; });
  if (!n) {
    t_state.lastError = ERROR_TIMER_NOT_FOUND;
    return false;
  }
  return true;
}

Clock& steadyClock() {
  static SteadyClock* c = new SteadyClock;
  return *c;
}

void setClock(Clock* c) {
  // Timers already running keep the time they had left: a test may take the clock over after the main
  // window has set its timers.
  const int64_t before = clock()->nowMs();
  // The steady clock is stored as null, so both ways of asking for it look the same to clock().
  g_clock.store(c == &steadyClock() ? nullptr : c);
  // With the old clock at 500000 and a timer due at 500200, a new clock at 1000 gives a shift of
  // -499000 and a due time of 1200: still 200 to go.
  const int64_t shift = clock()->nowMs() - before;
  for (auto& q : allQueues()) {
    std::lock_guard lk(q->mutex);
    for (auto& t : q->timers) t.due += shift;
  }
  clockChanged();
}

int64_t clockNowMs() { return clock()->nowMs(); }
// Cut to 32 bits, so it starts again from 0 after about 49.7 days; compare by unsigned
// subtraction.
uint32_t tickCount() { return static_cast<uint32_t>(clock()->nowMs()); }

int64_t inputMadeAt() { return g_served.madeAt; }
// Replaces the whole stamp: the id and the drawn batch become 0, so inputMadeWhileBusy judges by
// time alone.
void setInputMadeAt(int64_t clockMs) { g_served = InputStamp{clockMs, 0, 0}; }
InputStamp servedInput() { return g_served; }
void setServedInput(const InputStamp& input) { g_served = input; }

namespace {
// The UI thread's alone: busy work runs there, and the input it refuses is served there.
int g_busyDepth = 0;
// When busy work last ended, on inputClockNow's scale, so that it can be compared with the time of
// an input.
int64_t g_busyEnd = 0;
// True from the return of busy work until busyWorkShownIn names the batch that shows its result.
bool g_busyUnshown = false;
uint64_t g_busyShownIn = 0;
}  // namespace

void beginBusyWork() { ++g_busyDepth; }
// Calls nest, and an end without a begin leaves the depth at 0. The end time is renewed by each of
// them, so the outermost one has the last word.
void endBusyWork() {
  if (g_busyDepth > 0) --g_busyDepth;
  g_busyEnd = inputClockNow();
}
bool busyWorkRunning() { return g_busyDepth > 0; }
int64_t busyWorkEndedAt() { return g_busyEnd; }
void busyWorkReturned() { g_busyUnshown = true; }
bool busyWorkUnshown() { return g_busyUnshown; }
void busyWorkShownIn(uint64_t batch) {
  g_busyUnshown = false;
  g_busyShownIn = batch;
}
// Whether the input being served was made without sight of the busy work's result. With the result
// shown in batch 12, an input from a page that had drawn 11 gives true and one that had drawn 12
// gives false.
bool inputMadeWhileBusy() {
  if (busyWorkRunning()) return true;
  // What the page had drawn tells it without a race: a result drawn while the work still ended, and clicked at
  // once, is dated before the end, but its page had drawn the batch that showed it.
  if (g_served.drawn) return g_busyUnshown || g_served.drawn < g_busyShownIn;
  // Without a batch number the times decide, and an input in the same millisecond as the end
  // counts as made during the work.
  return g_served.madeAt && g_served.madeAt <= g_busyEnd;
}
// Real time, untouched by setClock. One is added so that even a clock reading of 0 gives a value
// apart from 0, which stands for no known time.
int64_t inputClockNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;
}

// Only signals, without setting woken: a sleeping loop looks for due timers at the clock's new
// time and goes back to sleep if there are none.
void clockChanged() {
  for (auto& q : allQueues()) {
    std::lock_guard lk(q->mutex);
    q->wake();
  }
}

// ---- painting ----
bool invalidateRect(HWND h, const Rect* rect, bool erase) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    Rect whole{0, 0, w->rect.width(), w->rect.height()};
    Rect r = rect ? *rect : whole;
    // Areas still waiting are joined into the smallest rectangle around both: 0,0 to 10,10 and
    // 50,20 to 60,30 give 0,0 to 60,30.
    if (w->invalid) {
      r = Rect{std::min(r.left, w->invalidRect.left), std::min(r.top, w->invalidRect.top),
               std::max(r.right, w->invalidRect.right), std::max(r.bottom, w->invalidRect.bottom)};
    }
    w->invalid = true;
    w->invalidRect = r;
    q = w->queue;
  }
  {
    std::lock_guard lk(q->mutex);
    // Second step, after the registry lock is released: only the entry here makes the loop produce
    // WM_PAINT.
    q->dirty.insert(idOf(h));
    q->wake();
  }
  detail::forEachObserver([&](UiObserver& o) { o.windowInvalidated(h); });
  return true;
}

// Takes back both halves of an invalidation, the flag in the window and the entry in its queue.
bool validateRect(HWND h) {
  auto q = withWindow(h, std::shared_ptr<ThreadQueue>(), [](Window& w) {
    w.invalid = false;
    return w.queue;
  });
  if (!q) return false;
  std::lock_guard lk(q->mutex);
  q->dirty.erase(idOf(h));
  return true;
}

bool isInvalid(HWND h) {
  return withWindow(h, false, [](Window& w) { return w.invalid; });
}

bool updateWindow(HWND h) {
  if (!isWindow(h)) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!isInvalid(h)) return true;
  // Sent and not posted, so the painting is done on return. A window of another thread paints
  // there while this call waits.
  if (!sendMessage(h, WM_PAINT, 0, 0)) return false;
  afterPaint(h);
  validateRect(h);
  return true;
}

// These setters return the former value, so that the caller can put it back when done.
COLORREF PaintDC::setTextColor(COLORREF c) { return std::exchange(text_, c); }
COLORREF PaintDC::setBkColor(COLORREF c) { return std::exchange(back_, c); }
Font PaintDC::selectFont(const Font& font) { return std::exchange(font_, font); }

// The list that the drawing calls add to at the moment: nothing is drawn here, the operations are
// recorded for the observers and lastPaint.
std::vector<PaintOp>& PaintDC::target() {
  switch (drawing_) {
    case Drawing::wheelUp: return record_.wheelUp;
    case Drawing::wheelDown: return record_.wheelDown;
    case Drawing::toEnd: return record_.toEnd;
    case Drawing::view: break;
  }
  return record_.ops;
}

bool PaintDC::textOut(int32_t x, int32_t y, std::u16string_view text) {
  TextRun run;
  run.x = x;
  run.y = y;
  run.text.assign(text.data(), text.size());
  run.textColour = text_;
  run.backColour = back_;
  run.font = font_;
  target().emplace_back(std::in_place_type<TextRun>, std::move(run));
  return true;
}

bool PaintDC::fillRect(const Rect& rect, COLORREF colour) {
  target().emplace_back(std::in_place_type<FillRun>, FillRun{rect, colour});
  return true;
}

Point PaintDC::textExtent(std::u16string_view text) const {
  // Every UTF-16 unit counts as one cell of fixed width, so a character made of a surrogate pair
  // counts as two.
  return Point{static_cast<int32_t>(text.size()) * kCharWidth, kLineHeight};
}

// Works only on the window's own thread. The PaintDC it returns is the caller's until endPaint
// deletes it.
PaintDC* beginPaint(HWND h) {
  Rect client, invalid;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w || w->threadId != t_state.id) {
      setLastError(w ? ERROR_WINDOW_OF_OTHER_THREAD : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    client = Rect{0, 0, w->rect.width(), w->rect.height()};
    // Read before validateRect clears it. A window that is not invalid is painted whole.
    invalid = w->invalid ? w->invalidRect : client;
  }
  // Validated at the start of painting and not at the end, so an invalidation made while painting
  // survives to the next WM_PAINT.
  validateRect(h);
  auto* dc = new PaintDC;
  PaintAccess::record(*dc).client = client;
  PaintAccess::record(*dc).invalid = invalid;
  return dc;
}

bool endPaint(HWND h, PaintDC* dc) {
  if (!dc) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Takes the PaintDC over on every path from here, so it is freed even when the window has gone
  // meanwhile.
  std::unique_ptr<PaintDC> owned(dc);
  PaintRecord rec;
  {
    std::lock_guard lk(reg().mutex);
    auto w = findLocked(h);
    if (!w) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    // One count for all windows, raised under the lock, so that records can be put in order across
    // windows.
    PaintAccess::record(*dc).sequence = ++reg().paintSequence;
    w->lastPaint = std::move(PaintAccess::record(*dc));
    rec = w->lastPaint;
  }
  detail::forEachObserver([&](UiObserver& o) { o.windowPainted(h, rec); });
  return true;
}

PaintRecord lastPaint(HWND h) {
  return withWindow(h, PaintRecord{}, [](Window& w) { return w.lastPaint; });
}

// ---- monitors ----
namespace {
// There is one monitor. Its handle is only ever compared, so any fixed value that is not null
// would do.
HMONITOR theMonitor() { return reinterpret_cast<HMONITOR>(uintptr_t{0x4D4F4E31}); }
bool intersects(const Rect& a, const Rect& b) {
  // Right and bottom edges lie outside: a rectangle that begins at 1920 does not meet a monitor
  // that ends at 1920.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

HMONITOR monitorFromPoint(Point pt, uint32_t flags) {
  std::lock_guard lk(reg().mutex);
  if (reg().monitor.contains(pt.x, pt.y)) return theMonitor();
  // With a single monitor, each flag other than MONITOR_DEFAULTTONULL leads to the same answer.
  return flags == MONITOR_DEFAULTTONULL ? nullptr : theMonitor();
}

HMONITOR monitorFromRect(const Rect& rect, uint32_t flags) {
  std::lock_guard lk(reg().mutex);
  if (intersects(reg().monitor, rect)) return theMonitor();
  return flags == MONITOR_DEFAULTTONULL ? nullptr : theMonitor();
}

HMONITOR monitorFromWindow(HWND h, uint32_t flags) {
  Rect r;
  if (!getWindowRect(h, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : theMonitor();
  return monitorFromRect(r, flags);
}

bool getMonitorInfo(HMONITOR monitor, MonitorInfo* out) {
  if (monitor != theMonitor() || !out) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard lk(reg().mutex);
  out->monitor = reg().monitor;
  // The work area is the whole monitor: nothing is set aside along its edges.
  out->work = reg().monitor;
  out->primary = true;
  return true;
}

void setMonitorRect(const Rect& rect) {
  // An empty rectangle is ignored. Windows already there are neither moved nor told of a change.
  if (rect.width() <= 0 || rect.height() <= 0) return;
  std::lock_guard lk(reg().mutex);
  reg().monitor = rect;
}

Rect monitorRect() {
  std::lock_guard lk(reg().mutex);
  return reg().monitor;
}

// ---- cursor ----
namespace {
constexpr uint32_t kCursors[] = {IDC_ARROW,  IDC_IBEAM,  IDC_WAIT, IDC_CROSS,
                                 IDC_SIZEWE, IDC_SIZENS, IDC_HAND, IDC_APPSTARTING};
// The handle is the cursor's id itself, so nothing is allocated and nothing has to be freed.
HCURSOR cursorHandle(uint32_t id) { return reinterpret_cast<HCURSOR>(uintptr_t{id}); }
}  // namespace

HCURSOR loadCursor(uint32_t id) {
  for (uint32_t c : kCursors)
    if (c == id) return cursorHandle(id);
  setLastError(ERROR_NOT_FOUND);
  return nullptr;
}

// One cursor for the whole process, not one for each window or thread. Null stores 0, and
// observers hear only of real changes.
HCURSOR setCursor(HCURSOR cursor) {
  uint32_t id = cursorId(cursor);
  uint32_t old = 0;
  {
    std::lock_guard lk(reg().mutex);
    old = reg().cursor;
    reg().cursor = id;
  }
  if (old != id) detail::forEachObserver([&](UiObserver& o) { o.cursorChanged(id); });
  return old ? cursorHandle(old) : nullptr;
}

HCURSOR currentCursor() {
  std::lock_guard lk(reg().mutex);
  return reg().cursor ? cursorHandle(reg().cursor) : nullptr;
}

uint32_t cursorId(HCURSOR cursor) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cursor)); }

// ---- exit ----
void setExitHook(ExitHook hook, void* tag) {
  std::lock_guard lk(reg().mutex);
  reg().exitHook = hook;
  reg().exitTag = tag;
}

// With a hook installed this returns to its caller, so the code after a call must be ready to go
// on.
void exitProcess(int code) {
  ExitHook hook;
  void* tag;
  {
    std::lock_guard lk(reg().mutex);
    hook = reg().exitHook;
    tag = reg().exitTag;
  }
  if (hook) {
    hook(code, tag);
    return;
  }
  // Worker threads still run and own nothing that must be flushed; the process's own streams are.
  std::fflush(nullptr);
  // Ends the process without running destructors of static objects, which threads still at work
  // may be using.
  _exit(code);
}

}  // namespace vxwin
