// The page engine on the console's biggest page: the terminal list of 1024 rows as the list widget
// writes it. Parse and build it, select in it by id and by attribute, and measure what one row update
// puts into the journal. Anchors measured in the same run: copying and scanning the same markup bytes,
// finding a MAC text in a plain vector of the 1024 texts, and libgumbo (an HTML5 parser) parsing the same
// markup into its tree and freeing it, which the engine's parse and build should not be slower than.
#include <benchmark/benchmark.h>
#ifdef VX_HAVE_GUMBO
#include <gumbo.h>
#endif

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND benchPage() { return reinterpret_cast<HWND>(uintptr_t{0xB0}); }

std::string macText(int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "00:1A:2B:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
  return buf;
}

// One item as the list widget writes it: option, images, the column items, the access time.
std::string row(int i, bool current, const char* comment = "cabinet 12") {
  std::string mac = macText(i);
  std::string ip = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  std::string s = "<option class=\"online\"";
  if (current) s += " current ";
  s += " tlgID=\"" + mac + "\">";
  s += "<div class=\"div_h\"><div class=\"div_images\"><div class=\"platform_img\"><img src=\"x86.png\"></div>"
       "<div class=\"config_img\"><img src=\"config.png\"></div></div>\n<div class=\"div_col\">\n";
  s += "<div class=\"div_h\"><div name = \"MAC_item\" class = \"MAC_item sortProperty\">" + mac +
       "&nbsp;&nbsp;</div><div name=\"IP_item\" class=\"IP_item\"><a disabled target=\"blank\" href=\"http://" + ip +
       "\">" + ip + "</a></div><div><a disabled href=\"vxrc:" + ip + "\">vxrc</a></div></div>";
  s += "<div name=\"host_item\" class=\"host_item\">host-" + std::to_string(i) + "</div>";
  s += std::string("<div name=\"comment_item\" class=\"comment_item\">") + comment + "</div>";
  s += "<div class=\"div_h\"><div class=\"accesstime\">Сегодня</div><div name=\"version_item\" "
       "class=\"version_item\">v.7.1.15&nbsp;&nbsp;</div></div></div></div>\n</option>";
  return s;
}

std::string listMarkup() {
  std::string s;
  for (int i = 0; i < 1024; ++i) s += row(i, i == 0);
  return s;
}

const std::string& markup() {
  static const std::string m = listMarkup();
  return m;
}

void loadShell() {
  static const std::string shell =
      "<html><head><style>widget { behavior: none }</style></head><body><widget id=terminals_widget type=select>"
      "</widget></body></html>";
  HTMLayoutLoadHtml(benchPage(), reinterpret_cast<const uint8_t*>(shell.data()), static_cast<unsigned>(shell.size()));
}

htmlayout::dom::element widget() {
  return htmlayout::dom::element::root_element(benchPage()).find_first("widget#terminals_widget");
}

void BM_buildTerminalList1024(benchmark::State& state) {
  loadShell();
  htmlayout::dom::element w = widget();
  // The journal is taken as the mirror takes it after each dispatch: the new content is read from the page
  // when it is written out, not copied.
  for (auto _ : state) {
    w.set_html(markup());
    benchmark::DoNotOptimize(htmlayout::journal_take_views(benchPage()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markup().size()));
}
BENCHMARK(BM_buildTerminalList1024)->Unit(benchmark::kMillisecond);

#ifdef VX_HAVE_GUMBO
// The same markup as the widget's content: gumbo parses it as a fragment inside a div (a widget is an
// unknown element to it) and frees its tree, as set_html frees the list it replaces.
void BM_anchor_gumboParseTerminalList1024(benchmark::State& state) {
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_DIV;
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&options, markup().data(), markup().size());
    benchmark::DoNotOptimize(out->root);
    gumbo_destroy_output(&options, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markup().size()));
}
BENCHMARK(BM_anchor_gumboParseTerminalList1024)->Unit(benchmark::kMillisecond);
#endif

void BM_anchor_copyAndScanMarkup(benchmark::State& state) {
  for (auto _ : state) {
    std::string copy = markup();
    size_t tags = 0;
    for (const char* p = copy.data();
         (p = static_cast<const char*>(std::memchr(p, '<', copy.data() + copy.size() - p))); ++p)
      ++tags;
    benchmark::DoNotOptimize(tags);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markup().size()));
}
BENCHMARK(BM_anchor_copyAndScanMarkup)->Unit(benchmark::kMillisecond);

void BM_selectById(benchmark::State& state) {
  loadShell();
  widget().set_html(markup());
  htmlayout::dom::element root = htmlayout::dom::element::root_element(benchPage());
  for (auto _ : state) benchmark::DoNotOptimize(root.find_first("widget#terminals_widget"));
}
BENCHMARK(BM_selectById)->Unit(benchmark::kMicrosecond);

void BM_selectByAttributeLastRow(benchmark::State& state) {
  loadShell();
  htmlayout::dom::element w = widget();
  w.set_html(markup());
  std::string last = macText(1023);
  for (auto _ : state) benchmark::DoNotOptimize(w.find_first("option[tlgID=\"%s\"]", last.c_str()));
}
BENCHMARK(BM_selectByAttributeLastRow)->Unit(benchmark::kMicrosecond);

void BM_anchor_findMacInVector(benchmark::State& state) {
  std::vector<std::u16string> macs;
  for (int i = 0; i < 1024; ++i) {
    std::string m = macText(i);
    macs.emplace_back(m.begin(), m.end());
  }
  std::u16string last = macs.back();
  for (auto _ : state) benchmark::DoNotOptimize(std::find(macs.begin(), macs.end(), last));
}
BENCHMARK(BM_anchor_findMacInVector)->Unit(benchmark::kMicrosecond);

size_t snapshotBytes(const htmlayout::node_snapshot& n) {
  size_t b = n.tag.size() + n.text.size() * 2 + 8;
  for (auto& a : n.attributes) b += a.first.size() + a.second.size() * 2;
  for (auto& k : n.children) b += snapshotBytes(k);
  return b;
}

// One terminal changed: its item's content is written again, as the list widget does for one row.
void BM_journalOneRowUpdate(benchmark::State& state) {
  loadShell();
  htmlayout::dom::element w = widget();
  w.set_html(markup());
  htmlayout::journal_take(benchPage());
  std::string mac = macText(512);
  htmlayout::dom::element item = w.find_first("option[tlgID=\"%s\"]", mac.c_str());
  size_t patches = 0, bytes = 0;
  int flip = 0;
  for (auto _ : state) {
    std::string r = row(512, false, (flip++ & 1) ? "cabinet 12" : "cabinet 13");
    // The content between the item's tags.
    size_t open = r.find('>') + 1, close = r.rfind("</option>");
    item.set_html(r.substr(open, close - open));
    auto ps = htmlayout::journal_take(benchPage());
    patches = ps.size();
    bytes = 0;
    for (auto& p : ps) {
      bytes += p.name.size() + p.value.size() * 2 + 16;
      for (auto& k : p.children) bytes += snapshotBytes(k);
    }
  }
  state.counters["patches"] = static_cast<double>(patches);
  state.counters["journal_bytes"] = static_cast<double>(bytes);
  state.counters["list_bytes"] = static_cast<double>(markup().size());
}
BENCHMARK(BM_journalOneRowUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
