// Load, flatten and save of a maximal terminal configuration: 200 common options, 100 templates, 8 screens
// (4 per monitor) of 42 connections, each connection with its own corrections and a registered connection
// file. The anchors read and replace the same file's bytes without parsing, so the figures can be read as
// "so many times the bare file I/O" on any machine.
#include "common/CLSI.h"
#include "common/vxcLogSetup.h"
#include "platform/win/files.h"
#include "vxc/model/GUIConfigFile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

// Builds the configuration in memory, saves it once and keeps only the file and its bytes. The
// templates and connections it registers, like the options put into allTemplate, stay in place for
// the benchmarks that load the file later.
struct maximalConfig {
  std::u16string folderPath;
  std::u16string path;
  std::u16string copyPath;
  // Read back from the saved file. The size feeds the throughput figures, and the content is what
  // the write anchor writes.
  std::string bytes;

  ~maximalConfig() {
    // Both files go before the folder, so that it is empty when it is removed.
    vxfs::removeFile(path);
    vxfs::removeFile(copyPath);
    vxfs::removeFolder(folderPath);
  }

  maximalConfig() {
    vxcLogSetLineSink([](void*, const char*, std::size_t) {}, nullptr);
    char folder[] = "/tmp/bench_config.XXXXXX";
    // Aborts instead of skipping, because no benchmark here can run without the folder.
    if (!mkdtemp(folder)) std::abort();
    folderPath = vxfs::consolePath(folder);
    path = vxfs::consolePath(std::string(folder) + "/config.vxc");
    copyPath = vxfs::consolePath(std::string(folder) + "/copy.vxc");

    for (int a = 0; a < 20; ++a) allTemplate.set(("policy" + std::to_string(a)).c_str(), u"general value", nullptr);
    for (int t = 0; t < 100; ++t) {
      auto* tpl = new GUITemplatesFile(("template" + std::to_string(t)).c_str());
      for (int o = 0; o < 20; ++o)
        tpl->set(("option" + std::to_string((t * 7 + o) % 200)).c_str(), u"template value", nullptr);
      registerTemplate(tpl);
    }
    for (int c = 0; c < 42; ++c) {
      auto* conn = new GUIConnectionsFile(("connection" + std::to_string(c)).c_str());
      conn->set("server", u"192.0.2.10", nullptr);
      conn->set("protocol", u"rdp", nullptr);
      // The letter repeats after 26 files: c = 0 gives "Desk A", c = 25 "Desk Z", c = 26 "Desk A"
      // again and c = 41 "Desk P".
      conn->set("displayName", (u"Desk " + std::u16string(1, static_cast<char16_t>(u'A' + c % 26))).c_str(), nullptr);
      for (int o = 0; o < 10; ++o) conn->set(("cparam" + std::to_string(o)).c_str(), u"value", nullptr);
      registerConnection(conn);
    }

    GUIConfigFile c;
    for (int o = 0; o < 200; ++o)
      c.options.set(("option" + std::to_string(o)).c_str(), u"a configuration value of some length", nullptr);
    // Only names are added here. resolveTemplates has to find the objects behind them, which is
    // why the templates were registered first.
    for (int t = 0; t < 100; ++t) c.addTemplateName(("template" + std::to_string(t)).c_str());
    for (int m = 0; m < 2; ++m) {
      for (int s = 0; s < 4; ++s) {
        // The first monitor's first screen is taken as already present in a new configuration, so
        // seven calls make eight screens.
        if (!(m == 0 && s == 0)) c.addScreen(m == 1);
        screen* scr = c.getRecord(s, m == 1);
        for (int e = 0; e < 42; ++e) {
          auto* entry = new connectionEntry(("connection" + std::to_string(e)).c_str());
          // "cparam1" is also set in every connection file, so this entry overrides a value, while
          // "port" is one the files don't have.
          entry->options.set("cparam1", u"corrected", nullptr);
          entry->options.set("port", u"3389", nullptr);
          scr->connections.push(entry);
        }
      }
    }
    // An empty result from the resolve calls means that no name was left unresolved. The || chain
    // saves only after all three succeed, so a file with dangling names is never measured.
    if (!c.resolveTemplates().empty() || !c.resolveConnections(false).empty() || !c.resolveConnections(true).empty() ||
        !c.save(path.c_str()))
      std::abort();
    if (!vxfs::readFile(path, bytes)) std::abort();
  }
};

// Each benchmark calls this ahead of its loop, so building and saving the configuration stays out
// of the timings. The files live until the program ends.
maximalConfig& config() {
  static maximalConfig c;
  return c;
}

void BM_load(benchmark::State& state) {
  auto& m = config();
  for (auto _ : state) {
    // A new object per iteration, so loading starts from an empty configuration; its construction
    // and destruction are part of the time.
    GUIConfigFile c;
    if (!c.load(m.path.c_str(), nullptr)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(c.options.count());
  }
  // Iterations times file size gives bytes per second, directly comparable with the read anchor's
  // rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(m.bytes.size()));
}

void BM_flatten(benchmark::State& state) {
  auto& m = config();
  GUIConfigFile loaded;
  if (!loaded.load(m.path.c_str(), nullptr)) state.SkipWithError("load failed");
  for (auto _ : state) {
    // flatten works on the object itself, so each iteration needs an unflattened copy. The cost of
    // that copy is included in the figure.
    GUIConfigFile c(loaded);
    if (!c.flatten()) state.SkipWithError("flatten failed");
    benchmark::DoNotOptimize(c.options.count());
  }
}

void BM_save(benchmark::State& state) {
  auto& m = config();
  GUIConfigFile loaded;
  if (!loaded.load(m.path.c_str(), nullptr)) state.SkipWithError("load failed");
  for (auto _ : state) {
    // Writes to copyPath and leaves config.vxc alone, since the load benchmarks still need it
    // unchanged.
    if (!loaded.save(m.copyPath.c_str())) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(m.bytes.size()));
}

void BM_loadFlattenSave(benchmark::State& state) {
  auto& m = config();
  for (auto _ : state) {
    GUIConfigFile c;
    if (!c.load(m.path.c_str(), nullptr) || !c.flatten() || !c.save(m.copyPath.c_str()))
      state.SkipWithError("load, flatten or save failed");
  }
}

// Anchor: the same bytes read whole, without decoding or parsing.
void BM_anchor_readFile(benchmark::State& state) {
  auto& m = config();
  // Declared outside the loop so that its memory can be reused; the anchor then shows mostly the
  // read itself.
  std::string out;
  for (auto _ : state) {
    if (!vxfs::readFile(m.path, out)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(m.bytes.size()));
}

// Anchor: the same bytes replacing the file whole (temporary file and rename), without formatting.
void BM_anchor_writeFileAtomic(benchmark::State& state) {
  auto& m = config();
  for (auto _ : state) {
    // Targets the same path as BM_save, so both replace a file in the same folder.
    if (!vxfs::writeFileAtomic(m.copyPath, m.bytes.data(), m.bytes.size())) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(m.bytes.size()));
}

}  // namespace

BENCHMARK(BM_anchor_readFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_anchor_writeFileAtomic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_flatten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_loadFlattenSave)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
