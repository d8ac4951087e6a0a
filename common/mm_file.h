// mm_file: a read-only mapping of a whole file with a line cursor. The file stays share-locked for reading
// while mapped, so no writer of this system changes it under the reader.
#pragma once

#include "platform/win/files.h"

#include <cstdint>

struct lineSpan {
  const char* start = nullptr;
  std::uint32_t length = 0;

  bool skipPrefix(const char* literal, bool step);
  int find(char c) const;
  int findLast(char c) const;
  bool advance(std::uint32_t count);
  bool skipBlanks();
};

class mm_file {
 public:
  mm_file();
  ~mm_file();
  mm_file(const mm_file&) = delete;
  mm_file& operator=(const mm_file&) = delete;

  bool open(const char16_t* path);
  void close();
  bool nextLine();

  const std::uint8_t* const& view;  // null when nothing is mapped
  const std::uint32_t& size;
  lineSpan line;

 private:
  vxfs::Mapping map_;
  const std::uint8_t* view_ = nullptr;
  std::uint32_t size_ = 0;
  bool isOpen_ = false;
};
