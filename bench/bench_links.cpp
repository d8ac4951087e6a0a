// The console's live links under load, each beside its anchor in the same run:
//   - hellos accepted per second when 1024 terminals answer one request (request sent, every answer
//     parsed, verified, recorded in its terminal folder and handed to the main window), against the
//     raw Ed25519 verification rate of this machine (BM_ed25519VerifyRaw) and the parse alone;
//   - the latency of one hello from its datagram to the main window's terminal-seen handler;
//   - log lines per second through the log pipe from four simulated services at once.
//
//   bench_links --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The network parts run in a private network namespace the program makes for itself (root needed;
// without it only the verification and parse benchmarks run). Nothing leaves that namespace.
#include "bench/benchSupport.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/terminalID.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "common/vxc_protocol.h"
#include "platform/win/files.h"
#include "platform/win/msgwin.h"
#include "platform/win/pipe.h"
#include "platform/win/registry.h"
#include "tools/helloBuilder.h"
#include "tools/terminalTestKey.h"
#include "vxc/terminals/vxcu.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTerminals = 1024;
bool networkReady = false;

std::atomic<long> seenCount{0};
std::atomic<long> lineCount{0};

vxwin::LRESULT benchProc(HWND h, vxwin::UINT msg, vxwin::WPARAM w, vxwin::LPARAM l) {
  if (msg == vxwin::WM_APP + 11 && l) {
    vxFree(reinterpret_cast<void*>(l));
    ++seenCount;
    return 1;
  }
  if (msg == vxwin::WM_APP + 1 && l) {
    vxFree(reinterpret_cast<void*>(l));
    ++lineCount;
    return 1;
  }
  return vxwin::defWindowProc(h, msg, w, l);
}

bool run(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A temporary installation: registry hives, program and data folders, the private runtime folder.
std::string makeInstallation() {
  char pattern[] = "/tmp/vxbench-links-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  std::string root = std::string(pattern) + "/";
  const char* data[] = {"connections", "everyone", "keys",   "logs", "templates", "terminals",    "dhcp",
                        "audit",       "graphic",  "chrome", "vlc",  "vxs",       "updateimages", "server"};
  const char* programs[] = {"bin", "bin/skin", "data", "docs", "tftpdroot"};
  mkdir((root + "registry").c_str(), 0700);
  mkdir((root + "run").c_str(), 0700);
  mkdir((root + "programs").c_str(), 0755);
  mkdir((root + "data").c_str(), 0755);
  for (auto d : programs) mkdir((root + "programs/" + d).c_str(), 0755);
  for (auto d : data) mkdir((root + "data/" + d).c_str(), 0755);
  reg::Key k = vxbench::useInstallation(root);
  // The simulated terminals sign with the project's test key; this installation trusts it, as the demo does.
  reg::setValue(k, std::string_view("TerminalKey"), reg::binary, vxtestkey::terminalPublic, 32);
  reg::closeKey(k);
  vxcProtocol::setSigningKey(vxtestkey::terminalPublic);
  return root;
}

struct linksSetup {
  std::string root;
  HWND window = nullptr;
  std::vector<vxhello::bytes> hellos;

  linksSetup() {
    root = makeInstallation();
    fileio::init();
    vxwin::WindowClass wc;
    wc.name = u"VxBenchLinks";
    wc.proc = &benchProc;
    vxwin::registerClass(wc);
    vxwin::CreateParams p;
    p.className = u"VxBenchLinks";
    window = vxwin::createWindow(p);
    vxapp::setMainWindow(window);
    vxapp::setLoggingWindow(window);
    terminalID::setLeaseQueryTimeout(50);
    for (int i = 0; i < kTerminals; ++i) {
      const std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x10, std::uint8_t(i >> 8), std::uint8_t(i)};
      vxhello::bytes b = vxhello::head("6.2.79", "term-" + std::to_string(i), mac);
      vxhello::platform(b, 2);
      vxhello::sign(b, vxtestkey::terminalSeed);
      hellos.push_back(std::move(b));
    }
  }
  ~linksSetup() { vxfs::removeTree(vxfs::consolePath(root)); }
};

linksSetup& setup() {
  static linksSetup s;
  return s;
}

// ---------------------------------------------------------------- anchors

void BM_ed25519VerifyRaw(benchmark::State& state) {
  auto& s = setup();
  const auto& hello = s.hellos[0];
  for (auto _ : state) {
    int r = ed25519Verify(hello.data() + hello.size() - 64, hello.data(), hello.size() - 65);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ed25519VerifyRaw);

void BM_parseSignedHello(benchmark::State& state) {
  auto& s = setup();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& b = s.hellos[i++ % s.hellos.size()];
    vxcHello hello(0x0100007F);
    bool ok = vxcProtocol::parseHello(hello, b.data(), b.size());
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_parseSignedHello);

// ---------------------------------------------------------------- the announce road

int sender() {
  static int fd = socket(AF_INET, SOCK_DGRAM, 0);
  return fd;
}

void sendHello(const vxhello::bytes& b) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(779);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(sender(), b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void BM_hellosAfterOneRequest(benchmark::State& state) {
  if (!networkReady) {
    state.SkipWithError("needs root for a private network namespace");
    return;
  }
  auto& s = setup();
  long missing = 0;
  for (auto _ : state) {
    long start = seenCount.load();
    vxcu_broadcastRequest();
    // 1024 terminals answer at once.
    std::thread terminals([&] {
      for (const auto& b : s.hellos) sendHello(b);
    });
    vxbench::pumpUntil(seenCount, start + kTerminals, 10000);
    terminals.join();
    missing += start + kTerminals - seenCount.load();
  }
  state.SetItemsProcessed(state.iterations() * kTerminals - missing);
  state.counters["lost"] = double(missing);
}
BENCHMARK(BM_hellosAfterOneRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_helloToHandlerLatency(benchmark::State& state) {
  if (!networkReady) {
    state.SkipWithError("needs root for a private network namespace");
    return;
  }
  auto& s = setup();
  std::size_t i = 0;
  for (auto _ : state) {
    long start = seenCount.load();
    sendHello(s.hellos[i++ % s.hellos.size()]);
    vxbench::pumpUntil(seenCount, start + 1, 5000);
  }
}
BENCHMARK(BM_helloToHandlerLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------- the log pipe

void BM_logLinesFourServices(benchmark::State& state) {
  setup();
  const long perService = 5000;
  for (auto _ : state)
    vxbench::fourServicesSend(perService, "[%ld] 192.0.2.7 GET /varnex/6.2.79/initrd 200", lineCount);
  state.SetItemsProcessed(state.iterations() * 4 * perService);
}
BENCHMARK(BM_logLinesFourServices)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // First: --help and a wrong option end the program inside these, which must happen before any link
  // thread runs (a running thread's object destroyed at exit aborts the program).
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0 && run({"ip", "link", "set", "lo", "up"})) networkReady = true;
  else std::fprintf(stderr, "bench_links: not root or no namespace: the network benchmarks are skipped\n");
  setup();
  if (networkReady) vxcu_start();
  serversLog::start();
  benchmark::RunSpecifiedBenchmarks();
  serversLog::stop();
  benchmark::Shutdown();
  return 0;
}
