// What the benchmarks of the console's live links share: an installation the console reads its settings from,
// the main thread's message pump while a count grows, and four boot services writing into the log pipe at once.
#pragma once

#include "common/serversLog.h"
#include "platform/win/files.h"
#include "platform/win/msgwin.h"
#include "platform/win/pipe.h"
#include "platform/win/registry.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vxbench {

// Points the console at the installation below root, whose folders the caller made: the registry hives and
// the runtime folder there, and the machine's settings naming its program and data folders. Returns the
// settings key still open, for any further value; the caller closes it.
inline reg::Key useInstallation(const std::string& root) {
  setenv("VARNEX_REGISTRY", (root + "registry").c_str(), 1);
  setenv("VARNEX_RUN", (root + "run").c_str(), 1);
  reg::Key k = reg::invalidKey;
  reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k);
  for (auto [name, sub] : {std::pair{"Programs", "programs/"}, std::pair{"Data", "data/"}}) {
    std::u16string text = vxfs::fromUtf8(root + sub);
    reg::setValue(k, std::string_view(name), reg::sz, text.c_str(), std::uint32_t((text.size() + 1) * 2));
  }
  return k;
}

// Serves the main thread's messages until the counter reaches the target or the time runs out.
inline void pumpUntil(const std::atomic<long>& counter, long target, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (counter.load() < target && std::chrono::steady_clock::now() < end) {
    if (vxwin::pumpMessages() == 0) std::this_thread::yield();
  }
}

// Four boot services (sender codes 2 to 5) each write perService lines into the log pipe on a connection of
// their own, all at once; a line's text is lineFormat with the line's number. Returns once `taken` has counted
// every line and each connection's closing record, or after 30 s.
inline void fourServicesSend(long perService, const char* lineFormat, const std::atomic<long>& taken) {
  const long start = taken.load();
  std::vector<std::thread> services;
  for (int code = 2; code <= 5; ++code) {
    services.emplace_back([code, perService, lineFormat] {
      vxpipe::Handle h = vxpipe::invalid;
      while (h == vxpipe::invalid) h = vxpipe::open(serversLog::pipeName);
      char text[96];
      for (long i = 0; i < perService; ++i) {
        text[0] = char(code);
        text[1] = 0;
        int n = std::snprintf(text + 2, sizeof text - 2, lineFormat, i);
        vxpipe::write(h, text, std::uint32_t(n + 2));
      }
      vxpipe::close(h);
    });
  }
  pumpUntil(taken, start + 4 * perService + 4, 30000);
  for (auto& t : services) t.join();
}

}  // namespace vxbench
