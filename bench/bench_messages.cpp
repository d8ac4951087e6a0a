// Cross-thread send round trips and post throughput of the message layer, each beside its anchor: the
// same hand-over written directly with a mutex and a condition variable, which no queue can beat.
#include "platform/win/msgwin.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace vxwin;

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kCount = WM_APP + 2;
constexpr UINT kStop = WM_APP + 3;

std::atomic<uint64_t> g_counted{0};

LRESULT benchProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case kPing: return static_cast<LRESULT>(w + 1);
    case kCount: g_counted.fetch_add(1, std::memory_order_release); return 0;
    case kStop: postQuitMessage(0); return 0;
    default: return defWindowProc(h, m, w, l);
  }
}

// A UI thread with one window, running its main loop until stopped.
class UiThread {
 public:
  UiThread() {
    if (!isClassRegistered(u"VxBenchWindow")) registerClass(WindowClass{u"VxBenchWindow", benchProc, 0});
    thread_ = std::thread([this] {
      CreateParams p;
      p.className = u"VxBenchWindow";
      window_.store(createWindow(p));
      runMessageLoop();
      destroyWindow(window_.load());
    });
    while (!window_.load()) std::this_thread::yield();
  }
  ~UiThread() {
    postMessage(window_.load(), kStop, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_.load(); }

 private:
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

void BM_SendRoundTrip(benchmark::State& state) {
  UiThread ui;
  WPARAM n = 0;
  for (auto _ : state) {
    LRESULT r = 0;
    sendMessage(ui.window(), kPing, n, 0, &r);
    benchmark::DoNotOptimize(r);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendRoundTrip)->UseRealTime();

// Anchor: one request and one answer between two threads through a mutex and condition variables.
void BM_AnchorCondvarRoundTrip(benchmark::State& state) {
  std::mutex m;
  std::condition_variable toServer, toClient;
  uint64_t request = 0, answer = 0;
  bool pending = false, stop = false;
  std::thread server([&] {
    std::unique_lock lk(m);
    for (;;) {
      toServer.wait(lk, [&] { return pending || stop; });
      if (stop) return;
      answer = request + 1;
      pending = false;
      toClient.notify_one();
    }
  });
  uint64_t n = 0;
  for (auto _ : state) {
    std::unique_lock lk(m);
    request = n++;
    pending = true;
    toServer.notify_one();
    toClient.wait(lk, [&] { return !pending; });
    benchmark::DoNotOptimize(answer);
  }
  {
    std::lock_guard lk(m);
    stop = true;
  }
  toServer.notify_one();
  server.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorCondvarRoundTrip)->UseRealTime();

// Posts from a worker to the UI thread; an iteration is a batch of posts and ends when the UI thread
// has dispatched all of them.
void BM_PostThroughput(benchmark::State& state) {
  const int64_t batch = state.range(0);
  UiThread ui;
  uint64_t expected = g_counted.load();
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) postMessage(ui.window(), kCount, 0, 0);
    expected += static_cast<uint64_t>(batch);
    while (g_counted.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostThroughput)->Arg(1000)->UseRealTime();

// Anchor: the same batches through a plain deque guarded by a mutex, consumed by another thread.
void BM_AnchorDequeThroughput(benchmark::State& state) {
  const int64_t batch = state.range(0);
  std::mutex m;
  std::condition_variable cv;
  std::deque<uint64_t> q;
  std::atomic<uint64_t> consumed{0};
  bool stop = false;
  std::thread consumer([&] {
    std::unique_lock lk(m);
    for (;;) {
      cv.wait(lk, [&] { return !q.empty() || stop; });
      if (q.empty() && stop) return;
      while (!q.empty()) {
        benchmark::DoNotOptimize(q.front());
        q.pop_front();
        consumed.fetch_add(1, std::memory_order_release);
      }
    }
  });
  uint64_t expected = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) {
      std::lock_guard lk(m);
      q.push_back(static_cast<uint64_t>(i));
      cv.notify_one();
    }
    expected += static_cast<uint64_t>(batch);
    while (consumed.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  {
    std::lock_guard lk(m);
    stop = true;
  }
  cv.notify_one();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AnchorDequeThroughput)->Arg(1000)->UseRealTime();

// Posting to a window of the same thread and pumping, as the UI thread does with its own deferred work.
void BM_PostAndPumpSameThread(benchmark::State& state) {
  const int64_t batch = state.range(0);
  if (!isClassRegistered(u"VxBenchWindow")) registerClass(WindowClass{u"VxBenchWindow", benchProc, 0});
  CreateParams p;
  p.className = u"VxBenchWindow";
  HWND h = createWindow(p);
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) postMessage(h, kCount, 0, 0);
    benchmark::DoNotOptimize(pumpMessages());
  }
  destroyWindow(h);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostAndPumpSameThread)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
