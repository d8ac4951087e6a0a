// Small text file readers: a whole file of either encoding into a fixed wide buffer, and a line reader of
// 8-bit settings files with the comment and blank rules of the configuration format.
#pragma once

#include "common/stroka.h"

#include <cstdint>

class dirEnum;

inline constexpr std::uint32_t smallTextUnits = 16384;

// The whole text, NUL-terminated; false when the file is missing or cannot be read.
bool readSmallTextFile(const char16_t* path, char16_t* buffer);

class textFileReader {
 public:
  textFileReader() = default;
  ~textFileReader();
  textFileReader(const textFileReader&) = delete;
  textFileReader& operator=(const textFileReader&) = delete;

  bool open(const char16_t* path);
  bool readLine();
  bool parseIPv4(std::uint32_t* out) const;
  const char* line() const { return current.c_str(); }

  char* text = nullptr;
  std::uint32_t length = 0;
  std::uint32_t position = 0;
  stroka<char> current;
};

// A folder named as a MAC with "." separators whose "ip" file starts with a valid address.
bool isTerminalFolderWithIp(const dirEnum& entry);
