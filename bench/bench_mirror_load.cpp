// The mirror's input round trip under hostile connections: a POST of an input event sent, taken by the
// server, handed to the UI thread, its acknowledgement published and read from the page's stream, while
// connections without any key are held open (reopened whenever the server ends them):
//   - 64 silent and 8 slowly trickling ones;
//   - 140 with a small receive buffer that pipeline 16 KiB of script requests each and read nothing, more
//     than the server has slots. The page's input connection is a new one for every event here, as a browser's
//     would be after its keep-alive connection was pushed out.
// The anchor, in the same run and alternating with it: the same round trip on a second console with none of
// them. The two medians should stay within 1.5x of each other.
#include "platform/view/mirrorAccess.h"
#include "platform/view/mirrorServer.h"
#include "tests/support/rawSocket.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vxtest::readUntil;
using vxtest::sendAll;

// The console's side, reduced to what the round trip needs: the UI thread applies each event and
// publishes the batch that acknowledges it.
struct Console {
  vxview::MirrorServer server;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<vxview::MirrorInput> queue;
  bool stopping = false;
  std::thread ui;
  uint64_t seq = 0;

  Console() {
    server.setInputSink([this](const vxview::MirrorInput& e) {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(e);
      wake.notify_one();
      return true;
    });
    server.setFullStateRequest([this] { server.publishFull("{\"seq\":0,\"ops\":[{\"op\":\"full\"}]}"); });
    vxview::MirrorServerConfig config;
    config.port = 0;
    server.start(config);
    ui = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex);
      while (true) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        vxview::MirrorInput e = queue.front();
        queue.pop_front();
        lock.unlock();
        server.publish("{\"seq\":" + std::to_string(++seq) + ",\"ops\":[{\"op\":\"ack\",\"page\":" +
                       std::to_string(e.page) + ",\"n\":" + std::to_string(e.seq) + "}]}");
        lock.lock();
      }
    });
  }
  ~Console() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    ui.join();
    server.stop();
  }
};

// 64 silent and 8 trickling connections, kept open for as long as it runs.
struct HostileLoad {
  int port;
  std::vector<int> silent, slow;
  std::atomic<bool> running{true};
  std::thread keeper;

  explicit HostileLoad(int p) : port(p) {
    for (int i = 0; i < 64; ++i) silent.push_back(vxtest::connectLoopback(port));
    for (int i = 0; i < 8; ++i) slow.push_back(openSlow());
    keeper = std::thread([this] {
      while (running) {
        for (int& fd : silent) {
          pollfd p{fd, POLLIN | POLLRDHUP, 0};
          if (fd < 0 || (::poll(&p, 1, 0) > 0)) {
            if (fd >= 0) ::close(fd);
            fd = vxtest::connectLoopback(port);
          }
        }
        for (int& fd : slow) {
          if (fd < 0 || ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
            if (fd >= 0) ::close(fd);
            fd = openSlow();
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  int openSlow() {
    int fd = vxtest::connectLoopback(port);
    if (fd >= 0) sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    return fd;
  }
  ~HostileLoad() {
    running = false;
    keeper.join();
    for (int fd : silent) ::close(fd);
    for (int fd : slow) ::close(fd);
  }
};

// 140 connections with a 1 KiB receive buffer, each with 16 KiB of pipelined GET /mirror.js sent and nothing
// read; one the server ends is opened again at once.
struct PipeliningStrangers {
  static constexpr int count = 140;
  int port;
  std::vector<int> fds;
  std::atomic<bool> running{true};
  std::thread keeper;

  explicit PipeliningStrangers(int p) : port(p) {
    for (int i = 0; i < count; ++i) fds.push_back(open());
    keeper = std::thread([this] {
      while (running) {
        for (int& fd : fds) {
          pollfd p{fd, POLLRDHUP, 0};
          if (fd >= 0 && ::poll(&p, 1, 0) == 0) continue;
          if (fd >= 0) ::close(fd);
          fd = open();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  int open() const { return vxtest::openPipeliningStranger(port, "127.0.0.1:" + std::to_string(port), 16 * 1024); }
  ~PipeliningStrangers() {
    running = false;
    keeper.join();
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

// One page of a console: its secret, its stream, and a keep-alive connection for its input.
struct Page {
  Console& console;
  std::string host;
  std::string secret;
  int stream = -1;
  int input = -1;
  std::string streamBuffer, inputBuffer;
  uint64_t n = 0;

  explicit Page(Console& c) : console(c) {
    int port = console.server.port();
    host = "127.0.0.1:" + std::to_string(port);
    int fd = vxtest::connectLoopback(port);
    sendAll(fd, "POST /session HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                    "\r\nX-Vxc-Launch: " + console.server.token() + "\r\nContent-Length: 0\r\n\r\n");
    std::string buffer;
    if (readUntil(fd, buffer, "{\"page\":\"") && buffer.size() >= 64) secret = buffer.substr(0, 64);
    ::close(fd);
    stream = vxtest::connectLoopback(port);
    sendAll(stream, "GET /events HTTP/1.1\r\nHost: " + host + "\r\nX-Vxc-Page: " + secret + "\r\n\r\n");
    if (!readUntil(stream, streamBuffer, "\"op\":\"full\"")) {
      ::close(stream);
      stream = -1;
    }
    input = vxtest::connectLoopback(port);
  }
  ~Page() {
    ::close(stream);
    ::close(input);
  }
  bool ready() const { return stream >= 0 && input >= 0 && secret.size() == 64; }

  // POST sent to the acknowledgement read from the stream, in microseconds; negative when broken. With
  // fresh, the POST goes on a new connection (its connect is part of the time).
  double roundTrip(bool fresh = false) {
    ++n;
    std::string body = "{\"type\":\"click\",\"id\":1,\"win\":1,\"page\":1,\"n\":" + std::to_string(n) + "}";
    std::string request = "POST /input HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                          "\r\nContent-Type: application/json\r\nX-Vxc-Page: " + secret +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto start = std::chrono::steady_clock::now();
    if (fresh) {
      ::close(input);
      inputBuffer.clear();
      input = vxtest::connectLoopback(console.server.port());
    }
    if (!sendAll(input, request) || !readUntil(input, inputBuffer, "\r\n\r\n") ||
        !readUntil(stream, streamBuffer, "\"n\":" + std::to_string(n) + "}"))
      return -1;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The value below which `share` of the samples lie.
double quantile(std::vector<double> v, double share) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size())))];
}

struct RoundTrips {
  std::vector<double> quietUs, hostileUs;
};

// The round trips of the two pages, one after the other each time; the medians and their ratio become counters.
// A broken round trip ends the run as an error.
RoundTrips alternateRoundTrips(benchmark::State& state, Page& quiet, Page& hostile, bool fresh) {
  RoundTrips times;
  for (auto _ : state) {
    double a = quiet.roundTrip(fresh);
    double b = hostile.roundTrip(fresh);
    if (a < 0 || b < 0) {
      state.SkipWithError("round trip broken");
      break;
    }
    times.quietUs.push_back(a);
    times.hostileUs.push_back(b);
  }
  double q = median(times.quietUs), h = median(times.hostileUs);
  state.counters["quiet_us_median"] = q;
  state.counters["hostile_us_median"] = h;
  state.counters["hostile_to_quiet"] = q > 0 ? h / q : 0;
  return times;
}

// Two consoles in one process: one quiet (the anchor), one with 64 silent and 8 trickling connections
// held open. Round trips alternate between them, so both see the same machine at the same time.
void BM_InputRoundTripQuietAndUnderHostileConnections(benchmark::State& state) {
  Console quiet, hostile;
  Page quietPage(quiet), hostilePage(hostile);
  if (!quietPage.ready() || !hostilePage.ready()) {
    state.SkipWithError("no page");
    return;
  }
  HostileLoad load(hostile.server.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  alternateRoundTrips(state, quietPage, hostilePage, false);
  state.counters["held_connections"] = 72;
}
BENCHMARK(BM_InputRoundTripQuietAndUnderHostileConnections)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with 140 pipelining strangers that read nothing (more than the 128 slots), the input on a new
// connection each time on both consoles.
void BM_InputRoundTripQuietAndUnderPipeliningStrangers(benchmark::State& state) {
  Console quiet, hostile;
  Page quietPage(quiet), hostilePage(hostile);
  if (!quietPage.ready() || !hostilePage.ready()) {
    state.SkipWithError("no page");
    return;
  }
  PipeliningStrangers load(hostile.server.port());
  // Every slot is taken before the first round trip.
  for (int i = 0; i < 500 && hostile.server.connectionCount() < 128; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const RoundTrips times = alternateRoundTrips(state, quietPage, hostilePage, true);
  state.counters["quiet_us_p99"] = quantile(times.quietUs, 0.99);
  state.counters["hostile_us_p99"] = quantile(times.hostileUs, 0.99);
  state.counters["hostile_us_max"] = quantile(times.hostileUs, 1.0);
  state.counters["pipelining_strangers"] = PipeliningStrangers::count;
  state.counters["connections_open"] = hostile.server.connectionCount();
}
BENCHMARK(BM_InputRoundTripQuietAndUnderPipeliningStrangers)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
