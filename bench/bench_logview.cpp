// Log lines from four simulated services through the log pipe into the painted log view, against the pipe
// alone, in the same run:
//   - BM_pipeAlone: the services' lines through the pipe to a window that only frees the records;
//   - BM_pipeIntoLogView: the same lines to the logging window, which routes each one into its service's
//     log and to the terminal it names, with the TFTP log shown and painted (throttled) as the lines come.
//
//   bench_logview --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Everything stays on this machine: the pipe is a Unix socket in a private runtime folder.
#include "bench/benchSupport.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/vxalloc.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/win/files.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"
#include "platform/win/pipe.h"
#include "platform/win/registry.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/terminals/logRouting.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kPerService = 5000;
std::atomic<long> records{0};

vxwin::LRESULT freeingProc(HWND h, vxwin::UINT msg, vxwin::WPARAM w, vxwin::LPARAM l) {
  if (msg == vxapp::msgLogRecord && l) {
    vxFree(reinterpret_cast<void*>(l));
    ++records;
    return 1;
  }
  return vxwin::defWindowProc(h, msg, w, l);
}

vxwin::LRESULT pageProc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
  bool handled = false;
  intptr_t r = HTMLayoutProcND(h, m, w, l, &handled);
  return handled ? r : vxwin::defWindowProc(h, m, w, l);
}

// Counts the records the logging window takes, before its procedure routes them.
vxwin::LRESULT countRecords(HWND, vxwin::UINT msg, vxwin::WPARAM, vxwin::LPARAM, bool* handled, void*) {
  if (msg == vxapp::msgLogRecord) ++records;
  *handled = false;
  return 0;
}

struct setupState {
  std::string root;
  HWND plain = nullptr;
  HWND page = nullptr;
  HWND view = nullptr;
  terminal* named = nullptr;

  setupState() {
    char pattern[] = "/tmp/vxbench-logview-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = std::string(pattern) + "/";
    for (const char* d : {"registry", "run", "programs", "programs/bin", "programs/bin/skin", "data", "data/logs",
                          "data/terminals", "data/dhcp"})
      mkdir((root + d).c_str(), 0700);
    reg::closeKey(vxbench::useInstallation(root));
    fileio::init();

    vxwin::WindowClass plainClass;
    plainClass.name = u"VxBenchLogPlain";
    plainClass.proc = &freeingProc;
    vxwin::registerClass(plainClass);
    vxwin::CreateParams p;
    p.className = plainClass.name;
    plain = vxwin::createWindow(p);

    // The main window's page with the log view and its scrollbar, as the log pane has them.
    LoggingRegisterClass();
    vxwin::WindowClass pageClass;
    pageClass.name = u"VxBenchLogPage";
    pageClass.proc = &pageProc;
    vxwin::registerClass(pageClass);
    vxwin::CreateParams pp;
    pp.className = pageClass.name;
    page = vxwin::createWindow(pp);
    vxapp::setMainWindow(page);
    HTMLayoutSetCallback(page, mainNotifyCallback, nullptr);
    const std::string html = "<html><body><widget type=\"logview\" style=\"behavior:logview\"></widget>"
                             "<widget id=\"log_scrollbar\" type=\"vscrollbar\"></widget></body></html>";
    HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
    view = vxapp::loggingWindow();
    if (!view) std::abort();
    vxwin::moveWindow(view, 0, 0, 900, 40 * 13);
    vxwin::setMessageFilter(view, &countRecords, nullptr);
    console().shownLog = tftpLogShown;

    // The terminal the lines name.
    std::uint8_t mac[6] = {0x02, 0x56, 0x58, 0x20, 0x00, 0x07};
    named = new terminal(MAC(mac), 0x0702000Cu);  // 12.0.2.7
    uiTerminals::add(named);
  }
  ~setupState() { vxfs::removeTree(vxfs::consolePath(root)); }
};

setupState& setup() {
  static setupState s;
  return s;
}

// The lines name the terminal of the setup, so that the logging window also routes each one to its log.
void fourServices() {
  vxbench::fourServicesSend(kPerService, "[12.0.2.7] GET /varnex/6.2.79/initrd 200 (%ld)", records);
}

void BM_pipeAlone(benchmark::State& state) {
  setupState& s = setup();
  vxapp::setLoggingWindow(s.plain);
  for (auto _ : state) fourServices();
  state.SetItemsProcessed(state.iterations() * 4 * kPerService);
}
BENCHMARK(BM_pipeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_pipeIntoLogView(benchmark::State& state) {
  setupState& s = setup();
  vxapp::setLoggingWindow(s.view);
  std::uint64_t paintsBefore = vxwin::lastPaint(s.view).sequence;
  for (auto _ : state) fourServices();
  state.SetItemsProcessed(state.iterations() * 4 * kPerService);
  state.counters["painted"] = vxwin::lastPaint(s.view).sequence != paintsBefore ? 1 : 0;
}
BENCHMARK(BM_pipeIntoLogView)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup();
  serversLog::start();
  benchmark::RunSpecifiedBenchmarks();
  serversLog::stop();
  benchmark::Shutdown();
  return 0;
}
