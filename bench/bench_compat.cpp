// The version check of a large terminal configuration: every option of the configuration, of 100 templates,
// and of 336 connection entries (two monitors of four screens of 42 entries) with their connection files,
// checked against the plug-in of a version. Against 7.1.15 everything fits; against 6.2.79 every template
// and every entry is refused, so the findings are built too. The anchor runs the same option checks through
// the plug-in on a flat array, without the walk and without any findings: the floor of the check.
#include "common/CLSI.h"
#include "common/optionList.h"
#include "common/specLoad.h"
#include "common/vxcLogSetup.h"
#include "platform/win/files.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/versionCompatibility.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes the last entry of the list as the plug-in just loaded, which relies on a load adding at
// the end. An empty list gives null, and the callers test for that.
const specPlugin* loadPlugin(specLoad& list, const char* version) {
  list.loadLibrary(vxfs::consolePath(buildFolder() + "plugins/" + version).c_str());
  return list.count() ? list.at(list.count() - 1) : nullptr;
}

// The arguments of one checkOptionAgainstSpec call, held as copies so that the anchor loop never
// goes through an option list.
struct check {
  std::string key;
  std::u16string value;
  std::uint32_t mask;
};

struct largeConfiguration {
  specLoad plugins;
  const specPlugin* v6 = nullptr;
  const specPlugin* v7 = nullptr;
  GUIConfigFile config;
  // With C configuration options and K connection options, all differently named and set into
  // empty lists, this holds C + 100 * C + 336 * (K + 2) entries; the 2 are each entry's own
  // "protocol" and "port".
  std::vector<check> flat;  // every option the walk checks, in the same order

  largeConfiguration() {
    // The sink drops every log line, so log output neither mixes with the report nor adds its cost
    // to the timings.
    vxcLogSetLineSink([](void*, const char*, std::size_t) {}, nullptr);
    v6 = loadPlugin(plugins, "6.2.79");
    v7 = loadPlugin(plugins, "7.1.15");
    // Without both plug-ins the configuration stays empty.
    if (!v6 || !v7) return;

    // The options of 7.1.15 at their default values, by scope.
    std::vector<const optionDescriptor*> common, connection;
    for (std::int32_t i = 0; i < v7->count(); ++i) {
      const optionDescriptor* d = v7->byIndex(i);
      // Two separate tests, not an else: an option flagged for both scopes goes into both lists.
      if (d->flags & SPEC_SCOPE_CONFIG) common.push_back(d);
      if (d->flags & SPEC_SCOPE_CONNECTION) connection.push_back(d);
    }
    // Uses the plug-in's own default values, which should pass that plug-in's check; the benchmark
    // against 7.1.15 confirms this before it measures.
    auto fill = [&](optionList& list, const std::vector<const optionDescriptor*>& from) {
      for (const optionDescriptor* d : from) list.set(d->name, d->defaultValue, nullptr);
    };
    // Stores the list's mask with each option, so the flat check judges it in the same scope as
    // the walk does.
    auto record = [&](const optionList& list) {
      for (std::uint32_t i = 0; i < list.count(); ++i)
        flat.push_back({list.at(i)->key.text, list.at(i)->value.text, list.mask()});
    };

    fill(config.options, common);
    record(config.options);
    for (int t = 0; t < 100; ++t) {
      auto* tpl = new GUITemplatesFile(("template" + std::to_string(t)).c_str());
      fill(*tpl, common);
      registerTemplate(tpl);
      config.resolvedTemplates.push(tpl);
    }
    // Reads the templates back from resolvedTemplates rather than recording them while they are
    // made, so the flat order follows the array the configuration holds.
    for (std::uint32_t t = 0; t < config.resolvedTemplates.count; ++t) record(*config.resolvedTemplates.item[t]);
    std::vector<GUIConnectionsFile*> files;
    // Only 42 files exist, and entry e of every screen points to file e. The eight screens
    // therefore refer to each file eight times, which gives the 336 entries.
    for (int c = 0; c < 42; ++c) {
      auto* file = new GUIConnectionsFile(("connection" + std::to_string(c)).c_str());
      fill(*file, connection);
      registerConnection(file);
      files.push_back(file);
    }
    for (const bool monitor2 : {false, true}) {
      for (std::uint32_t s = 0; s < 4; ++s) {
        // Adds a screen only where the monitor has too few, so getRecord finds one at index s
        // whether or not a new configuration starts with a screen.
        if (config.screens(monitor2).count <= s) config.addScreen(monitor2);
        screen* scr = config.getRecord(static_cast<int>(s), monitor2);
        // Drops whatever the screen may start with, so it holds exactly 42 entries and the walk
        // matches the flat array.
        scr->clearConnections();
        for (int e = 0; e < 42; ++e) {
          auto* entry = new connectionEntry(files[static_cast<std::size_t>(e)]->name);
          // Links the file directly, so no resolving by name is needed before the check.
          entry->connection = files[static_cast<std::size_t>(e)];
          entry->options.set("protocol", u"spice", nullptr);  // refused by 6.2.79
          entry->options.set("port", u"3389", nullptr);
          scr->connections.push(entry);
          // Recorded once per entry and not once per file, the file's options ahead of the entry's
          // own. Changing this order or count would make the anchor measure different work from
          // the walk.
          record(*entry->connection);
          record(entry->options);
        }
      }
    }
  }
};

// Shared by all three benchmarks and built by whichever calls it first, outside its timed loop. No
// benchmark may change it, since the next one relies on the same content.
largeConfiguration& fixture() {
  static largeConfiguration f;
  return f;
}

void BM_checkVersionCompatibility_fits(benchmark::State& state) {
  largeConfiguration& f = fixture();
  if (!f.v7) return state.SkipWithError("plug-ins not built");
  incompatibleOptions own;
  std::vector<GUITemplatesFile*> templates;
  std::vector<incompatibleConnection> connections;
  // This untimed call proves that the configuration fits. If an option were refused, the timed
  // loop would also be building findings and would no longer show the plain cost of the walk.
  if (!f.config.checkVersionCompatibility(f.v7, &own, &templates, &connections))
    return state.SkipWithError("the configuration should fit 7.1.15");
  for (auto _ : state)
    benchmark::DoNotOptimize(f.config.checkVersionCompatibility(f.v7, &own, &templates, &connections));
  state.counters["options"] = static_cast<double>(f.flat.size());
}

void BM_checkVersionCompatibility_findings(benchmark::State& state) {
  largeConfiguration& f = fixture();
  if (!f.v6) return state.SkipWithError("plug-ins not built");
  incompatibleOptions own;
  std::vector<GUITemplatesFile*> templates;
  std::vector<incompatibleConnection> connections;
  for (auto _ : state)
    benchmark::DoNotOptimize(f.config.checkVersionCompatibility(f.v6, &own, &templates, &connections));
  // Read after the loop from containers that all iterations share. With everything refused they
  // show 100 templates and 336 entries, provided each call empties the containers first.
  state.counters["templates"] = static_cast<double>(templates.size());
  state.counters["entries"] = static_cast<double>(connections.size());
}

void BM_anchor_flatOptionChecks(benchmark::State& state) {
  largeConfiguration& f = fixture();
  if (!f.v7) return state.SkipWithError("plug-ins not built");
  for (auto _ : state) {
    int refused = 0;
    // Adds 1 for each option whose check returns something other than zero. The sum is handed to
    // DoNotOptimize so that the compiler can't drop the checks as unused.
    for (const check& c : f.flat) refused += checkOptionAgainstSpec(c.key.c_str(), c.value.c_str(), f.v7, c.mask) != 0;
    benchmark::DoNotOptimize(refused);
  }
  state.counters["options"] = static_cast<double>(f.flat.size());
}

}  // namespace

BENCHMARK(BM_anchor_flatOptionChecks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_checkVersionCompatibility_fits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_checkVersionCompatibility_findings)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
