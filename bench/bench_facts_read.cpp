// Reading the facts of every terminal folder, as the console does at start-up, against `cat` of the same
// files (the anchor: one process that only opens, reads and writes them).
//
//   bench_facts_read --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Both run on the same 1024 folders in a temporary tree; compare the medians of BM_readFacts and BM_catFacts.
#include "common/dirEnum.h"
#include "common/smallFiles.h"
#include "platform/win/files.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// With five files per folder this makes 5120 files, the number both benchmarks have to get
// through.
constexpr int kTerminals = 1024;

struct factsTree {
  std::string root;  // native, ends in "/"
  // Paths in the order they were written. BM_catFacts passes them to cat, so both benchmarks cover
  // the same files.
  std::vector<std::string> files;

  factsTree() {
    char pattern[] = "/tmp/vxbench-facts-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root = std::string(pattern) + "/";
    for (int i = 0; i < kTerminals; ++i) {
      char name[32];
      // Splits the index over the last two parts: i = 0 ends in "00.00" and i = 1023 in "03.FF".
      // Every name is unique and matches the pattern BM_readFacts searches for.
      std::snprintf(name, sizeof name, "AA.BB.CC.DD.%02X.%02X", i >> 8, i & 0xFF);
      std::string dir = root + name + "/";
      ::mkdir(dir.c_str(), 0755);
      // The last number runs from 1 to 250 and then repeats: i = 249 gives 250 and i = 250 gives 1
      // again.
      write(dir + "ip", "192.0.2." + std::to_string(i % 250 + 1) + "\n");
      write(dir + "version", "7.1.15\n");
      write(dir + "host", "terminal-" + std::to_string(i) + "\n");
      write(dir + "platform", "2\n");
      // UTF-16 text with a byte-order mark: 2 bytes for the mark and 12 for "user" and the line
      // end. The length 14 must be given, because a plain C string would stop at the first zero
      // byte, right after the "u".
      write(dir + "lastlogin", std::string("\xFF\xFE"
                                           "u\0s\0e\0r\0\r\0\n\0",
                                           14));
    }
  }
  ~factsTree() { vxfs::removeTree(vxfs::consolePath(root)); }

  void write(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is recorded.
    std::ofstream(path, std::ios::binary) << bytes;
    files.push_back(path);
  }
};

factsTree& tree() {
  static factsTree t;
  return t;
}

void BM_readFacts(benchmark::State& state) {
  std::u16string folder = vxfs::consolePath(tree().root);
  for (auto _ : state) {
    dirEnum terminals(folder.c_str(), "??.??.??.??.??.??");
    int read = 0;
    while (terminals.next()) {
      // The name pattern could also match a plain file, which has no facts below it.
      if (!terminals.isDirectory()) continue;
      std::u16string base = std::u16string(terminals.fullPath()) + u"\\";
      std::uint32_t ip = 0;
      char version[16], host[64], platform[16];
      char16_t lastLogin[64];
      // Each reader is expected to add 1 when it succeeds, so a full pass gives 1024 * 5 = 5120
      // and the test after the loop notices any other total.
      read += readIPFile((base + u"ip").c_str(), &ip);
      read += readFirstLine16((base + u"version").c_str(), version);
      read += readSmallFileLine((base + u"host").c_str(), host);
      read += readFirstLine16((base + u"platform").c_str(), platform);
      read += readFirstLineWide((base + u"lastlogin").c_str(), lastLogin);
    }
    if (read != kTerminals * 5) state.SkipWithError("a facts file was not read");
    benchmark::DoNotOptimize(read);
  }
  state.counters["folders"] = kTerminals;
}

void BM_catFacts(benchmark::State& state) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("cat"));
  // The pointers refer to the strings inside the shared tree, so its file list must not change
  // while argv is in use. All paths go on one command line, about 261 KB of text, so raising
  // kTerminals is limited by the system's argument size.
  for (std::string& f : tree().files) argv.push_back(f.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    // The child sends its output to /dev/null and becomes cat. If exec fails it leaves through
    // _exit, which skips the static destructors; a normal exit would run ~factsTree and delete the
    // tree while the parent still uses it.
    pid_t pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execvp("cat", argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Also catches the 127 with which a child ends when cat could not be started.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cat failed");
  }
  state.counters["folders"] = kTerminals;
}

}  // namespace

BENCHMARK(BM_readFacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_catFacts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
