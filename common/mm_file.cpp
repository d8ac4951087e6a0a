/*
 * Maps a whole file and walks it line by line without copying text. After open(), each nextLine()
 * moves the cursor past the current line to the next non-empty one, and the lineSpan methods
 * consume that line from its front. Spans point into the mapping, so they must not be used after
 * close() or another open().
 */
#include "common/mm_file.h"

#include "common/textEncoding.h"
#include "common/vxcLog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
void report(int line) { vxcLogError("mm_file", line); }
}  // namespace

// The public view and size are const references to the private fields: they follow open() and
// close() by themselves and cannot be written from outside.
mm_file::mm_file() : view(view_), size(size_) {}

mm_file::~mm_file() { close(); }

bool mm_file::open(const char16_t* path) {
  close();
  std::u16string p = path ? path : u"";
  // Opened first on its own so that a file that cannot be opened is told from one that cannot be mapped.
  int fd = vxfs::open(p, vxfs::OpenMode::read);
  if (fd < 0) {
    int err = errno;
    vxcLogAt("ERROR", "mm_file", 21, "mm file open <%s> failed %x", wideToUtf8(p).c_str(), unsigned(err));
    return false;
  }
  bool mapped = vxfs::map(p, map_);
  // Saved before the close, which may change errno.
  int err = errno;
  vxfs::close(fd);
  // Sizes and line lengths are 32-bit, so a mapping of 4 GiB or more is undone and logged as
  // EFBIG.
  if (!mapped || map_.size > 0xFFFFFFFFu) {
    vxfs::unmap(map_);
    vxcLogAt("ERROR", "mm_file", 40, "mm file map <%s> failed %x", wideToUtf8(p).c_str(),
             unsigned(mapped ? EFBIG : err));
    return false;
  }
  view_ = map_.data;
  size_ = std::uint32_t(map_.size);
  isOpen_ = true;
  line = lineSpan{};
  return true;
}

void mm_file::close() {
  if (isOpen_) vxfs::unmap(map_);
  isOpen_ = false;
  view_ = nullptr;
  size_ = 0;
  line = lineSpan{};
}

bool mm_file::nextLine() {
  const char* begin = reinterpret_cast<const char*>(view_);
  if (!line.start) {
    if (!view_ || size_ == 0) return false;
    line.start = begin;
    line.length = 0;
  }
  const char* end = begin + size_;
  // Start plus length is still the line's end when the caller has consumed part of the line,
  // because the span methods shorten length by as much as they move start.
  line.start += line.length;
  line.length = 0;
  if (line.start >= end) return false;
  while (line.start < end && (*line.start == '\r' || *line.start == '\n')) ++line.start;
  const char* p = line.start;
  while (p < end && *p != '\r' && *p != '\n') ++p;
  line.length = std::uint32_t(p - line.start);
  // Runs of CR and LF count as one separator, so "a\r\n\r\nb" gives "a", then "b"; false means the
  // end of the file, not a blank line.
  return line.length > 0;
}

bool lineSpan::skipPrefix(const char* literal, bool step) {
  if (!start) {
    report(264);
    return false;
  }
  if (length == 0) {
    report(265);
    return false;
  }
  std::size_t n = literal ? std::strlen(literal) : 0;
  if (n > length || std::memcmp(start, literal, n) != 0) return false;
  if (step) {
    start += n;
    length -= std::uint32_t(n);
    // A prefix that fills the whole line is consumed, yet the result is false because nothing
    // follows it. Without step the same match returns true.
    if (length == 0) {
      report(277);
      return false;
    }
  }
  return true;
}

int lineSpan::find(char c) const {
  if (!start) {
    report(304);
    return 0;
  }
  for (std::uint32_t i = 0; i < length; ++i)
    if (start[i] == c) return int(i);
  return -1;
}

int lineSpan::findLast(char c) const {
  if (!start) {
    report(319);
    return 0;
  }
  // Counts from length down to 1 and looks at i - 1, so the unsigned index never wraps below zero.
  for (std::uint32_t i = length; i > 0; --i)
    if (start[i - 1] == c) return int(i - 1);
  return -1;
}

bool lineSpan::advance(std::uint32_t count) {
  if (!start) {
    report(337);
    return false;
  }
  // Clamped to the line: advancing 10 in a line of 4 stops at its end and returns false.
  if (count > length) count = length;
  start += count;
  length -= count;
  return length > 0;
}

bool lineSpan::skipBlanks() {
  if (!start) {
    report(357);
    return false;
  }
  while (length > 0 && (*start == ' ' || *start == '\t')) {
    ++start;
    --length;
  }
  return length > 0;
}
