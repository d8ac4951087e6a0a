/*
 * Replays the file line by line through the caller's test and collects the refused lines. Each
 * line is cut at its "#" and trimmed before the test, but stored whole, with its comment and
 * blanks.
 */
#include "common/linesNotKept.h"

#include "common/textConfigFile.h"
#include "platform/win/files.h"

std::vector<std::u16string> linesNotKept(const char16_t* path, const std::function<bool(const std::u16string&)>& kept) {
  std::vector<std::u16string> lost;
  if (!path || vxfs::stat(path) != vxfs::Kind::file) return lost;
  textConfigFile reader;
  if (!reader.open(path) || !reader.reader()) return lost;
  const char16_t* units = reader.reader()->decodedText();
  const std::uint32_t length = reader.reader()->decodedLength();
  std::uint32_t pos = 0;
  while (pos < length) {
    const std::uint32_t start = pos;
    while (pos < length && units[pos] != u'\r' && units[pos] != u'\n') ++pos;
    const std::u16string line(units + start, pos - start);
    while (pos < length && (units[pos] == u'\r' || units[pos] == u'\n')) ++pos;
    // Without a "#" the search gives npos and substr takes the whole line.
    const std::size_t comment = line.find(u'#');
    std::u16string text = line.substr(0, comment);
    const std::size_t first = text.find_first_not_of(u" \t");
    const std::size_t last = text.find_last_not_of(u" \t");
    text = first == std::u16string::npos ? std::u16string() : text.substr(first, last - first + 1);
    // Blank and comment-only lines never reach kept, so a test that keeps state sees data lines
    // only.
    if (!text.empty() && !kept(text)) lost.push_back(line);
  }
  reader.close();
  return lost;
}
