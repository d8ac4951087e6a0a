#include "vxc/model/listVxc.h"

#include "common/textCompare.h"
#include "common/vxcLog.h"

#include <cstring>

namespace {

constexpr std::size_t kMacChars = 17;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next token ends at a blank or the end of the text.
char* tokenEnd(char* p) {
  while (*p && !isBlank(*p)) ++p;
  return p;
}

}  // namespace

char* trimBlanks(char* text) {
  if (!text) return text;
  std::size_t n = std::strlen(text);
  while (n > 0 && isBlank(text[n - 1])) --n;
  text[n] = 0;
  if (n == 0) return text;
  return skipBlanks(text);
}

bool listVxc_stripComment(listVxcEntry& entry, char* buffer) {
  char* hash = std::strchr(buffer, '#');
  if (!hash) return true;
  *hash = 0;
  const char* rest = trimBlanks(hash + 1);
  if (rest[0]) entry.comment = rest;
  return true;
}

bool listVxc_parseMac(listVxcEntry& entry, const char* text) {
  char mac[kMacChars + 1];
  std::size_t n = 0;
  for (; n < kMacChars && text[n]; ++n) mac[n] = text[n];
  mac[n] = 0;
  return entry.mac.parse(mac, 0);
}

bool listVxc_parseLine(listVxcEntry& entry, const char* line) {
  if (!line) return false;
  const std::size_t length = std::strlen(line);
  if (length < kMacChars) return false;
  // The working copy has room for the longest line a list may hold; a longer line is refused, since any
  // cut of it could read as a different entry.
  if (length > listVxcLineMax) return false;
  char buffer[listVxcLineMax + 1];
  std::memcpy(buffer, line, length + 1);

  listVxc_stripComment(entry, buffer);
  if (!listVxc_parseMac(entry, buffer)) return false;
  // The comment may have cut the text inside the MAC, which then did not parse; past it there is text.
  char* p = skipBlanks(buffer + kMacChars);

  if (*p == '(') {
    p = skipBlanks(p + 1);
    char* close = std::strchr(p, ')');
    if (!close) return false;
    *close = 0;
    if (char* at = std::strchr(p, '@')) {
      *at = 0;
      const char* prefix = trimBlanks(p);
      if (std::strlen(prefix) > listVxcDesignationMax) return false;
      entry.bracketPrefix = prefix;
      p = at + 1;
    }
    if (*p) {
      const char* name = trimBlanks(p);
      if (std::strlen(name) > listVxcDesignationMax) return false;
      entry.bracketName = name;
    }
    p = skipBlanks(close + 1);
  }

  while (*p) {
    char* end = tokenEnd(p);
    const std::size_t n = static_cast<std::size_t>(end - p);
    if (n > listVxcWordMax) return false;
    stroka<char> word;
    word.assign(p, n);
    entry.words.push_back(std::move(word));
    p = skipBlanks(end);
  }
  return true;
}

listVxc::listVxc(const std::uint32_t* argument) : value(argument ? *argument : 0) { vxcLogError("listVxc", 160); }
