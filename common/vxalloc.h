// The program's heap allocation, in one place, so tests can make an allocation fail.
//
// Strings, heap buffers and container copies allocate only through these functions. Nothing
// throws: a failed allocation returns null and the caller reports it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

// Raw blocks (malloc family). vxFree(nullptr) is harmless.
void* vxMalloc(std::size_t size);
void* vxRealloc(void* block, std::size_t size);
void vxFree(void* block);

// True when the allocation about to be made must fail (the test hook below). Used by vxNew.
bool vxAllocShouldFail();

// Object allocation: a plain non-throwing new, so objects made here are released with delete
// and objects made with new may be handed to containers that delete them.
template <class T, class... Args>
T* vxNew(Args&&... args) {
  if (vxAllocShouldFail()) return nullptr;
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

// Test hook, per thread: after `okCount` further successful allocations of this thread, the next
// `failCount` allocations fail (then allocation works again). vxAllocFailReset() disarms it.
void vxAllocFailAfter(long okCount, long failCount = 1);
void vxAllocFailReset();
// Number of allocations of this thread that went through vxMalloc/vxRealloc/vxNew (failed ones too).
long vxAllocCount();
