/*
 * Wraps malloc, realloc and free; vxMalloc and vxRealloc first ask a per-thread countdown whether
 * this request must fail.
 */
#include "common/vxalloc.h"

#include <cerrno>
#include <cstdlib>

namespace {
// Per thread, so a test arming the hook never disturbs the log writers or other threads.
thread_local long okLeft = -1;  // -1: hook disarmed
thread_local long failLeft = 0;
thread_local long allocations = 0;
}  // namespace

bool vxAllocShouldFail() {
  ++allocations;
  if (okLeft < 0) return false;
  // Armed with (2, 1), two requests pass, the third fails and disarms the hook, and the fourth
  // passes.
  if (okLeft > 0) {
    --okLeft;
    return false;
  }
  if (failLeft > 0) {
    if (--failLeft == 0) okLeft = -1;
    errno = ENOMEM;
    return true;
  }
  okLeft = -1;
  return false;
}

void* vxMalloc(std::size_t size) {
  if (vxAllocShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* vxRealloc(void* block, std::size_t size) {
  if (vxAllocShouldFail()) return nullptr;
  // Size 0 could make realloc free the block, so one byte is requested instead.
  return std::realloc(block, size == 0 ? 1 : size);
}

void vxFree(void* block) { std::free(block); }

void vxAllocFailAfter(long okCount, long failCount) {
  okLeft = okCount < 0 ? 0 : okCount;
  failLeft = failCount < 1 ? 1 : failCount;
}

void vxAllocFailReset() {
  okLeft = -1;
  failLeft = 0;
}

long vxAllocCount() { return allocations; }
