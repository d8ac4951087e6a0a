// basic_log: the lines of one log in memory, each with its time stamp, as UTF-16 ready to be drawn. Text
// arrives as UTF-8 or Windows-1251 bytes. At 10240 lines the oldest 1024 go at once and onLinesDropped() is
// called. Used on the UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct logLine {
  std::uint16_t length;
  char16_t stamp[15];  // "[hh-mm-ss-mmm] "
  char16_t text[1];    // length units and a NUL
};

class basic_log {
 public:
  static constexpr std::uint32_t maxLines = 10240;
  static constexpr std::uint32_t dropLines = 1024;
  static constexpr std::uint32_t maxDecodedUnits = 4096;

  basic_log();
  virtual ~basic_log();
  basic_log(const basic_log&) = delete;
  basic_log& operator=(const basic_log&) = delete;

  void add(const char* text);
  void storeLine(const char16_t* stamp, const char* bytes, std::uint32_t n, bool ascii);
  void clear();
  virtual void onLinesDropped() {}

  const logLine* lineAt(std::uint32_t index) const { return index < count_ ? lines_[index] : nullptr; }
  const std::uint32_t& count;
  std::int32_t feedMark = -1;

  // The stamp of the current local time, without its trailing blank: "[hh-mm-ss-mmm]".
  static void formatStamp(char16_t (&out)[15]);

 private:
  logLine** lines_ = nullptr;
  std::uint32_t count_ = 0;
};

// One UTF-8 sequence of 1 to 3 bytes; 0 when the bytes start no valid sequence.
int utf8DecodeChar(const unsigned char* p, std::size_t remaining, char16_t* out);
// Windows-1251 byte to UTF-16; 0x98, undefined there, gives U+FFFF.
char16_t cp1251ToUnicode(unsigned char b);
