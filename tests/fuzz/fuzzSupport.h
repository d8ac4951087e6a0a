// What the fuzz targets share. A broken invariant aborts, so that libFuzzer stops and keeps the input that
// broke it. The console's log lines are dropped: the parsers report every refused input, and writing them
// would drown the run and slow it down.
#pragma once

#include "common/vxcLogSetup.h"

#include <cstddef>
#include <cstdlib>

namespace fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline void dropLogLines() {
  vxcLogSetLineSink([](void*, const char*, std::size_t) {}, nullptr);
}

}  // namespace fuzz
