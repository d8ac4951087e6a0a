// Costs of the foundation's hot paths, each beside an anchor measured in the same run:
// a log line (opened, written and closed per line) against one write() to a file kept open,
// and the parsers and conversions against the C library's nearest equivalent.
#include "common/MAC.h"
#include "common/ipv4Text.h"
#include "common/stroka.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "common/vxcLogSetup.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// The static is initialised once, so every call returns the same folder and the benchmarks can
// share it.
std::string tempFolder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/vxbenchXXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

void BM_vxcLogAtLine(benchmark::State& state) {
  vxcLogSetFolder(tempFolder().c_str());
  for (auto _ : state) vxcLogAt("ERROR", "bench", 42, VXC_INTERNAL_ERROR, 2);
  // Takes the log off the folder before its file is deleted, so later benchmarks don't log into
  // it. The cast gives the null a pointer type for choosing the overload.
  vxcLogSetFolder(static_cast<const char*>(nullptr));
  std::filesystem::remove(tempFolder() + "/vxc.log");
}
BENCHMARK(BM_vxcLogAtLine);

void BM_anchor_writeToOpenFile(benchmark::State& state) {
  std::string path = tempFolder() + "/anchor.log";
  // Opened and closed outside the loop, so one iteration is a single write call with no open or
  // close in it.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  const char line[] =
      "[01.01.2026 00:00:00]                bench (   42): -- ERROR -- INTERNAL ERROR (2). Please, contact Varnex tech support.\r\n";
  // The - 1 leaves out the literal's terminating zero, which doesn't belong in a log line.
  for (auto _ : state) benchmark::DoNotOptimize(write(fd, line, sizeof line - 1));
  close(fd);
  std::filesystem::remove(path);
}
BENCHMARK(BM_anchor_writeToOpenFile);

void BM_parseIPv4(benchmark::State& state) {
  std::uint32_t a = 0;
  for (auto _ : state) {
    // The spaces around the address make the parser's trimming part of the cost. The inet_pton
    // anchor gets the bare address, because that function accepts no spaces.
    benchmark::DoNotOptimize(parseIPv4(" 192.168.100.254 ", &a, nullptr));
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_parseIPv4);

void BM_anchor_inet_pton(benchmark::State& state) {
  in_addr a{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(inet_pton(AF_INET, "192.168.100.254", &a));
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_anchor_inet_pton);

void BM_parseDecimal(benchmark::State& state) {
  std::int32_t v = 0;
  for (auto _ : state) {
    // One above the smallest 32-bit value, -2147483648, so the parser handles a sign, ten digits
    // and its range check close to the limit.
    benchmark::DoNotOptimize(parseDecimal(" -2147483647 ", &v, nullptr));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_parseDecimal);

void BM_anchor_strtol(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strtol(" -2147483647 ", nullptr, 10));
}
BENCHMARK(BM_anchor_strtol);

void BM_wideToUtf8Text(benchmark::State& state) {
  // U+0416 takes two bytes in UTF-8, so the 200 characters become 400 bytes plus a terminator and
  // fit well into out.
  std::u16string text(200, u'\u0416');
  char out[1024];
  for (auto _ : state) benchmark::DoNotOptimize(wideToUtf8Text(out, text.c_str()));
}
BENCHMARK(BM_wideToUtf8Text);

void BM_MACParseAndText(benchmark::State& state) {
  MAC m;
  // Six pairs of digits and five separators are 17 characters, plus the terminating zero.
  char t[18];
  for (auto _ : state) {
    // The mixed upper and lower case takes the parser through both forms of the hex letters.
    benchmark::DoNotOptimize(m.parse("00:1a:2B:3c:4D:5e", ':'));
    benchmark::DoNotOptimize(m.toText(t));
  }
}
BENCHMARK(BM_MACParseAndText);

void BM_strokaAppend(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty in each iteration, so growing to the final 16 * 13 = 208 characters, and
    // freeing them, is measured every time.
    stroka<char16_t> s;
    for (int i = 0; i < 16; ++i) s.append(u"option=value;");
    benchmark::DoNotOptimize(s.text);
  }
}
BENCHMARK(BM_strokaAppend);

void BM_anchor_u16stringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s;
    for (int i = 0; i < 16; ++i) s.append(u"option=value;");
    // Passing the data pointer keeps the compiler from dropping the string and its appends as
    // unused.
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_anchor_u16stringAppend);

}  // namespace

BENCHMARK_MAIN();
