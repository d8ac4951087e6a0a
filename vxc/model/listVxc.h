// Lists of terminals by MAC, one entry a line:
//
//   MAC [(PREFIX@NAME)] [WORD ...] [# COMMENT]
//
// The MAC is the first 17 characters (any one separator character between the pairs). The bracket holds a
// designation: its part before the first "@" is the prefix, the rest (or all of it without "@") the name.
// Words are runs of non-blank characters; "#" ends the entry's text wherever it stands.
#pragma once

#include "common/MAC.h"
#include "common/stroka.h"

#include <cstdint>
#include <vector>

struct listVxcEntry {
  MAC mac;
  stroka<char> bracketPrefix;  // empty when the designation has no "@"
  stroka<char> bracketName;
  stroka<char> comment;
  std::vector<stroka<char>> words;
};

// Longest line a list may hold; a longer one is refused whole rather than read cut.
inline constexpr std::size_t listVxcLineMax = 4095;
inline constexpr std::size_t listVxcDesignationMax = 63;  // prefix and name, each
inline constexpr std::size_t listVxcWordMax = 31;

// Parses one line into a fresh entry. On failure the entry keeps what was read before the failing part
// (the MAC, the comment, bracket parts).
bool listVxc_parseLine(listVxcEntry& entry, const char* line);
// Cuts the buffer at its first "#" and keeps the trimmed rest as the comment when it is not empty; true.
bool listVxc_stripComment(listVxcEntry& entry, char* buffer);
// The first 17 characters of the text as the entry's MAC.
bool listVxc_parseMac(listVxcEntry& entry, const char* text);
// Cuts the text after its last non-blank (in place) and returns its first non-blank; a text of blanks only
// becomes empty and is returned as it is.
char* trimBlanks(char* text);

// A list of entries. Nothing loads one yet: making it is reported, so a caller that starts to use it shows
// up in the log.
class listVxc {
 public:
  explicit listVxc(const std::uint32_t* argument);

  std::uint32_t value = 0;
  std::vector<listVxcEntry> entries;
};
