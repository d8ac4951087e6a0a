// The writer of the text configuration format: UTF-16LE with the FF FE mark, CRLF line ends.
//
// Services and terminals read these files at any moment, so a file is never rewritten in place: the lines go
// to a temporary file in the same folder and commit() puts it over the old file in one rename. A failure at
// any step leaves the old file as it was. A line the format cannot carry (see configPairFault) is refused
// instead of being written and read back cut, split or joined.
//
// The comments of the file being replaced are kept where they stood (keptComments): before the line of the same
// key, which is an option's name in the common part or under its connection entry, a template's or connection
// entry's name, or the place of a screen line among those of its kind.
#pragma once

#include "common/keptComments.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class optionList;

class configSaver {
 public:
  configSaver() = default;
  configSaver(const configSaver&) = delete;
  configSaver& operator=(const configSaver&) = delete;
  ~configSaver() { abandon(); }

  // Starts the file and takes the comments of the one it replaces; "Failed to read file." or "Failed to open
  // file." to the save-error policy when that fails.
  bool open(const char16_t* path);
  bool isOpen() const { return fd >= 0; }
  // The byte-order mark FF FE.
  bool writeMark();
  // A line that carries its own "\r\n", after the comments that stood before it.
  bool writeLine(const char16_t* line);
  // The same for a line of `count` units, which may hold a U+0000 (a closed value, see configValueCloser).
  bool writeLine(const char16_t* line, std::size_t count);
  // One "key=value\r\n" per option, in list order; the key widened byte by byte (sign extension), the value
  // closed where it needs it (configValueCloser).
  bool writeOptions(const optionList& list);
  // Writes the comments whose line is gone and those of the old file's end, then puts the written file in
  // place; false (and the old file kept) when anything failed before or now.
  bool commit();
  // Drops what was written; the old file stays.
  void abandon();

  // "Failed to save line: " + line (cut to 1023 units) to the save-error policy; false.
  bool lineError(const char16_t* line);
  // A refused key or value: "Cannot save option KEY (REASON)." to the save-error policy; false.
  bool refusedOption(const char* key, const char* reason);

 private:
  bool writeUnits(const char16_t* units, std::size_t count, int reportLine);
  // A whole line ("\r\n" at its end) with the comments kept for it; other text as it is.
  bool putLine(const char16_t* units, std::size_t count, int reportLine);
  bool putLines(const std::vector<std::u16string>& lines, int reportLine);
  bool flush(int reportLine);

  keptComments comments{commentSyntax::configuration};
  keptComments::keyFunction writtenKeys;

  int fd = -1;
  bool failed = false;
  std::size_t pending = 0;
  std::uint8_t staging[32 * 1024];
  char16_t path[260] = {};
};

// The keys of the lines of a configuration, template or connection file, in file order (see the top).
keptComments::keyFunction configLineKeys();
