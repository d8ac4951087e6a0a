// streamOut: a byte writer over the caller's buffer that moves to the heap and grows in 4096-byte steps.
#pragma once

#include <cstdint>

class streamOut;
using streamRewindFn = void (*)(streamOut& out);
using streamGrowFn = std::uint8_t* (*)(streamOut& out, std::uint32_t needed);

// Where a writer starts: the owner's source file and line (for messages) and whether the buffer is owned.
struct streamOrigin {
  std::uint8_t* cursor = nullptr;
  const char* file = "";
  int line = 0;
  bool owned = false;
};

class streamOut {
 public:
  streamOut(const streamOrigin& origin, std::uint8_t* start, std::uint32_t capacity);
  ~streamOut();  // frees an owned buffer
  streamOut(const streamOut&) = delete;
  streamOut& operator=(const streamOut&) = delete;

  std::uint32_t length() const { return std::uint32_t(cursor - start); }
  std::uint8_t* rewind();
  // Makes room for `needed` bytes in all; false when there is none (a writer without a grow operation
  // then fails the write and keeps what it had).
  bool grow(std::uint32_t needed);
  std::uint8_t* growHeap(std::uint32_t needed);
  static std::uint8_t* growHeapFn(streamOut& out, std::uint32_t needed) { return out.growHeap(needed); }

  // Puts bytes at the cursor, growing first when they would pass the capacity; false when they do not fit.
  bool put(const void* data, std::uint32_t size);

  std::uint8_t* cursor;
  const char* file;
  int line;
  bool owned;
  std::uint8_t* start;
  std::uint32_t capacity;
  streamRewindFn onRewind = nullptr;
  streamGrowFn growOp = nullptr;
};
