// The browser mirror's side of a full rebuild of a 1024-row list: the engine's flush (journal taken and
// encoded into one batch) and the batch's size; a row click on that list for comparison; and, as the
// anchor measured in the same run, the same tree written through a general JSON library.
// The browser's side (patch received to frame rendered) is measured in the page by bench/browser-rebuild and
// bench/browser-console.
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/input.h"
#include "platform/htmlayout/journal.h"
#include "platform/view/mirror.h"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using htmlayout::dom::element;

constexpr int rows = 1024;

vxwin::LRESULT pageProc(HWND, vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM) { return 0; }

std::string rowsHtml(int generation) {
  std::string out;
  char row[384];
  for (int i = 0; i < rows; ++i) {
    std::snprintf(row, sizeof row,
                  "<tr><td>00:1A:2B:%02X:%02X:%02X</td><td>192.0.2.%d</td><td>TERM-%04d</td><td>%s</td>"
                  "<td>Комментарий %d</td></tr>",
                  (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF, 1 + i % 250, i + generation, i % 3 ? "7.1.15" : "6.2.79",
                  generation);
    out += row;
  }
  return out;
}

struct Page {
  HWND hwnd = nullptr;
  element body;
  Page() {
    if (!vxwin::isClassRegistered(u"BenchMirrorPage")) vxwin::registerClass({u"BenchMirrorPage", pageProc, 0});
    vxwin::CreateParams p;
    p.className = u"BenchMirrorPage";
    p.x = 0;
    p.width = 1000;
    p.height = 700;
    hwnd = vxwin::createWindow(p);
    std::string html = "<html><head><style>table { behavior: sel-grid; }</style></head><body><table id=list>"
                       "<tbody id=rows>" +
                       rowsHtml(0) + "</tbody></table></body></html>";
    HTMLayoutLoadHtml(hwnd, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size()));
    body = element::root_element(hwnd).find_first("#rows");
  }
  ~Page() { vxwin::destroyWindow(hwnd); }
};

// Engine flush of a full rebuild: the rebuild itself is not timed, only taking its journal and encoding it.
void BM_MirrorFlushOfFullRebuild(benchmark::State& state) {
  Page page;
  vxview::BrowserMirror mirror;
  mirror.flush();
  std::string html[2] = {rowsHtml(1), rowsHtml(2)};
  size_t bytes = 0;
  int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page.body.set_html(html[generation++ & 1]);
    state.ResumeTiming();
    std::string batch = mirror.flush();
    bytes = batch.size();
    benchmark::DoNotOptimize(batch.data());
  }
  state.counters["patch_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MirrorFlushOfFullRebuild)->Unit(benchmark::kMillisecond);

// The rebuild in the engine plus the flush: what the UI thread spends before the page gets the patch.
void BM_MirrorRebuildAndFlush(benchmark::State& state) {
  Page page;
  vxview::BrowserMirror mirror;
  mirror.flush();
  std::string html[2] = {rowsHtml(1), rowsHtml(2)};
  int generation = 0;
  for (auto _ : state) {
    page.body.set_html(html[generation++ & 1]);
    benchmark::DoNotOptimize(mirror.flush().size());
  }
}
BENCHMARK(BM_MirrorRebuildAndFlush)->Unit(benchmark::kMillisecond);

// A click on a row of the 1024: only the states that changed travel.
void BM_MirrorRowClick(benchmark::State& state) {
  Page page;
  vxview::BrowserMirror mirror;
  mirror.flush();
  uint32_t ids[2] = {htmlayout::node_id(page.body.child(10).child(0)),
                     htmlayout::node_id(page.body.child(900).child(0))};
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    htmlayout::input::click(page.hwnd, ids[n++ & 1]);
    std::string batch = mirror.flush();
    bytes = batch.size();
    benchmark::DoNotOptimize(batch.data());
  }
  state.counters["patch_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MirrorRowClick)->Unit(benchmark::kMicrosecond);

// Anchor: the same 1024-row tree, snapshotted and written by nlohmann::json.
using vxutf::toUtf8;

nlohmann::json toJson(const htmlayout::node_snapshot& n) {
  nlohmann::json out;
  out["id"] = n.id;
  if (n.tag.empty()) {
    out["t"] = toUtf8(n.text);
    return out;
  }
  out["tag"] = n.tag;
  if (!n.attributes.empty()) {
    nlohmann::json& attrs = out["a"] = nlohmann::json::array();
    for (const auto& [name, value] : n.attributes) {
      attrs.push_back(name);
      attrs.push_back(toUtf8(value));
    }
  }
  if (n.states) out["s"] = n.states;
  nlohmann::json& kids = out["k"] = nlohmann::json::array();
  for (const auto& c : n.children) kids.push_back(toJson(c));
  return out;
}

void BM_AnchorGeneralJsonOfTheSameTree(benchmark::State& state) {
  Page page;
  htmlayout::journal_take(page.hwnd);
  size_t bytes = 0;
  for (auto _ : state) {
    htmlayout::node_snapshot root;
    htmlayout::document_snapshot(page.hwnd, root);
    std::string text = toJson(root).dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AnchorGeneralJsonOfTheSameTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
