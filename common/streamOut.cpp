/*
 * Writes bytes at a moving cursor and asks for room when a write would pass the capacity. put
 * calls grow, which hands over to the growOp callback; growHeap, wrapped by growHeapFn, fits that
 * callback and moves the data to a heap block. Growth can change both start and cursor, so
 * addresses taken before a put may no longer be valid.
 */
#include "common/streamOut.h"

#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cstring>

// A cursor given by the origin must lie in the start buffer, because length() is the distance
// between the two.
streamOut::streamOut(const streamOrigin& origin, std::uint8_t* startArg, std::uint32_t capacityArg)
    : cursor(origin.cursor ? origin.cursor : startArg),
      file(origin.file ? origin.file : ""),
      line(origin.line),
      owned(origin.owned),
      start(startArg),
      capacity(capacityArg) {}

streamOut::~streamOut() {
  if (owned) vxFree(start);
}

std::uint8_t* streamOut::rewind() {
  cursor = start;
  if (onRewind) onRewind(*this);
  return start;
}

bool streamOut::grow(std::uint32_t needed) {
  if (!growOp) {
    // Nothing is dropped: the write that needed the room fails and what was written stays.
    vxcLog("FATAL ERROR: streamOut (file %s line %d) failed to grow.", file, line);
    return false;
  }
  return growOp(*this, needed) != nullptr && capacity >= needed;
}

std::uint8_t* streamOut::growHeap(std::uint32_t needed) {
  // Rounds up to whole steps, 4097 to 8192 and 0 to 4096; in 64 bits the addition cannot wrap.
  std::uint64_t rounded = (std::uint64_t(needed == 0 ? 1 : needed) + 4095) / 4096 * 4096;
  if (rounded > 0xFFFFF000u) return nullptr;
  std::uint32_t newCapacity = std::uint32_t(rounded);
  if (newCapacity <= capacity) return cursor;  // never shrink under what was written
  // Taken while cursor and start still belong to the same block; the new cursor is rebuilt from
  // it.
  std::uint32_t used = length();
  std::uint8_t* block;
  if (!owned) {
    vxcLog("WARNING: streamOut (file %s line %d) alloc %d bytes.", file, line, int(newCapacity));
    block = static_cast<std::uint8_t*>(vxMalloc(newCapacity));
    if (!block) return nullptr;  // the caller's buffer and cursor stay as they were
    // Copies the whole old capacity, so bytes beyond a cursor that was set back survive too.
    if (start && capacity) std::memcpy(block, start, capacity);
    owned = true;
  } else {
    vxcLog("WARNING: streamOut (file %s line %d) realloc to %d bytes.", file, line, int(newCapacity));
    block = static_cast<std::uint8_t*>(vxRealloc(start, newCapacity));
    // A failed realloc leaves the old block in place, still owned and freed by the destructor.
    if (!block) return nullptr;
  }
  start = block;
  capacity = newCapacity;
  cursor = start + used;
  return cursor;
}

bool streamOut::put(const void* data, std::uint32_t size) {
  std::uint64_t needed = std::uint64_t(length()) + size;
  if (needed > 0xFFFFFFFFu) return false;
  if (needed > capacity && !grow(std::uint32_t(needed))) return false;
  if (size) std::memcpy(cursor, data, size);
  cursor += size;
  return true;
}
