#include "common/groups.h"

#include "common/MAC.h"
#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "common/keptComments.h"
#include "common/linesNotKept.h"
#include "common/textConfigFile.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>

namespace {

constexpr const char* kSource = "groups";
constexpr char16_t kFileName[] = u"default.vxc";
// A line of the file is at most this long, as for every file of the text configuration format.
constexpr std::size_t kLineMax = configLineBufferUnits - 1;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

const char16_t* skipBlanksWide(const char16_t* p) {
  while (isBlank(*p)) ++p;
  return p;
}

// A dotted address as the console's IPv4 parser reads it (blanks, "+" and leading zeros before each number, a
// "-" before a zero), the first part in the lowest byte; the position moves right behind the last digit.
bool parseDotted(const char16_t*& p, std::uint32_t& address) {
  const char16_t* end = nullptr;
  std::uint32_t value = 0;
  if (!parseIPv4Wide(p, &value, &end) || !end) return false;
  p = end;
  address = value;
  return true;
}

// Leading one bits of a mask whose first octet is the most significant.
std::uint32_t maskPrefix(std::uint32_t mask) {
  std::uint32_t prefix = 0;
  for (int octet = 0; octet < 4; ++octet) {
    const std::uint32_t b = (mask >> (8 * octet)) & 0xFF;
    for (int bit = 7; bit >= 0; --bit) {
      if (!(b & (1u << bit))) return prefix;
      ++prefix;
    }
  }
  return prefix;
}

void appendHexPair(std::u16string& out, std::uint32_t number) {
  static const char16_t digits[] = u"0123456789abcdef";
  out += digits[(number >> 4) & 0xF];
  out += digits[number & 0xF];
}

std::u16string defaultPath() { return fileio::folder(fileio::everyone) + kFileName; }

// A line of the file is known by its group's number: a comment stays with its group wherever the page moves it.
std::u16string numberKey(std::uint32_t number) {
  std::u16string key;
  appendHexPair(key, number);
  return key;
}

std::u16string lineKey(const std::u16string& text) {
  groupRecord record;
  return groups::parseLine(text.c_str(), record) ? numberKey(record.number) : std::u16string();
}

}  // namespace

std::vector<groupRecord>& groups::table() {
  static std::vector<groupRecord> records;
  return records;
}

std::u16string groupRecord::displayName() const {
  if (!name.empty()) return name;
  std::u16string out = u"Группа ";
  appendHexPair(out, number);
  return out;
}

std::u16string groups::nameOf(std::uint32_t number) {
  for (const auto& record : table())
    if (record.number == number) return record.displayName();
  return u"N/A";
}

std::u16string groups::pseudoTerminalName(std::uint8_t number) {
  for (const auto& record : table())
    if (record.number == number) return record.displayName();
  return u"Неопределенная группа";
}

bool groups::parseLine(const char16_t* line, groupRecord& out) {
  if (!line) return false;
  // The working copy is bounded like every line of the format and ends at the first "#".
  std::u16string text;
  for (std::size_t i = 0; line[i] && line[i] != u'#' && i < kLineMax; ++i) text += line[i];
  const char16_t* p = skipBlanksWide(text.c_str());

  if (*p == u'-') return false;
  if (*p == u'+') p = skipBlanksWide(p + 1);
  if (hexValue(*p) < 0) return false;
  // Only the last two digits count: the number is kept in one byte, as the service reads it.
  std::uint32_t number = 0;
  for (; hexValue(*p) >= 0; ++p) number = ((number << 4) | static_cast<std::uint32_t>(hexValue(*p))) & 0xFF;
  if (*p == 0) return false;
  p = skipBlanksWide(p);

  std::uint32_t network = 0;
  std::uint32_t prefix = 32;
  if ((p[0] | 0x20) == u'a' && (p[1] | 0x20) == u'l' && (p[2] | 0x20) == u'l') {
    p += 3;
  } else {
    if (!parseDotted(p, network)) return false;
    if (*p != u'/' && *p != u'\\') return false;
    ++p;
    std::uint32_t mask = 0;
    const char16_t* afterMask = p;
    if (parseDotted(afterMask, mask)) {
      prefix = maskPrefix(mask);
      p = afterMask;
    } else {
      // A prefix length is read by the same number rules as each number of the address: blanks, "+" and
      // leading zeros before it ("/024" is 24).
      std::int32_t n = 0;
      const char16_t* end = nullptr;
      if (parseIntWide(p, &n, &end) == parseNone || !end || n < 1 || n > 32) return false;
      prefix = static_cast<std::uint32_t>(n);
      p = end;
    }
  }
  p = skipBlanksWide(p);

  out.number = number;
  out.network = network;
  out.prefix = prefix;
  out.name = p;
  return true;
}

std::u16string groups::formatLine(const groupRecord& record) {
  std::u16string line;
  appendHexPair(line, record.number);
  line += u' ';
  if (record.network == 0) {
    line += u"all";
  } else {
    line += ipToWideText(record.network);
    line += u'/';
    // A prefix of 0 only comes from the mask 0.0.0.0, and only the mask form reads back as 0.
    if (record.prefix == 0) line += u"0.0.0.0";
    else line += intToWstring(static_cast<std::int32_t>(record.prefix));
  }
  line += u' ';
  line += record.name;
  line += u"\r\n";
  return line;
}

const char* groups::nameFault(const std::u16string& name) {
  for (char16_t c : name) {
    if (c == u'#') return "holds \"#\"";
    if (c == u'\r' || c == u'\n') return "holds a line break";
    if (c == 0) return "holds a NUL";
  }
  return nullptr;
}

bool groups::load() { return loadFrom(defaultPath().c_str()); }

bool groups::loadFrom(const char16_t* path) {
  textConfigFile reader;
  if (!reader.open(path)) return false;
  const decodedTextReader* text = reader.reader();
  std::vector<groupRecord> loaded;
  // The lines are walked here rather than with the reader's line assembly: an over-long line must cost only
  // itself, not shift every line after it.
  const char16_t* units = text ? text->decodedText() : nullptr;
  const std::uint32_t length = text ? text->decodedLength() : 0;
  std::uint32_t pos = 0;
  std::u16string line;
  while (pos < length) {
    line.clear();
    bool inComment = false;
    for (; pos < length && units[pos] != u'\r' && units[pos] != u'\n'; ++pos) {
      const char16_t c = units[pos];
      if (c == u'#' || c == 0) inComment = true;  // a NUL ends a line's text as it does in the reader
      if (!inComment) line += c;
    }
    while (pos < length && (units[pos] == u'\r' || units[pos] == u'\n')) ++pos;
    std::size_t first = 0, last = line.size();
    while (first < last && isBlank(line[first])) ++first;
    while (last > first && isBlank(line[last - 1])) --last;
    if (first == last) continue;
    groupRecord record;
    // Every group is kept, also those after a group of all terminals: the next save writes the whole table
    // back, and a group that was not read would be gone from the file.
    if (parseLine(line.substr(first, last - first).c_str(), record)) loaded.push_back(std::move(record));
  }
  reader.close();
  table().swap(loaded);
  return true;
}

bool groups::save() { return saveTo(defaultPath().c_str()); }

std::vector<std::u16string> groups::linesNotRead() {
  const std::u16string path = defaultPath();
  return linesNotKept(path.c_str(), [](const std::u16string& line) {
    groupRecord record;
    return parseLine(line.c_str(), record);
  });
}

bool groups::saveTo(const char16_t* path) {
  for (const groupRecord& record : table()) {
    const char* fault = nameFault(record.name);
    // A longer line would come back cut by every reader of the file.
    if (!fault && groups::formatLine(record).size() - 2 > kLineMax) fault = "makes the line too long";
    if (fault) {
      vxcLogAt("ERROR", kSource, 231, "Cannot save group %02x into file default.vxc: its name %s.",
               record.number & 0xFF, fault);
      return false;
    }
  }
  // The old file's comments go into the new one where they stood; a file whose comments cannot be read is not
  // written over.
  keptComments comments(commentSyntax::lines);
  if (!comments.read(path, lineKey)) {
    vxcLogAt("ERROR", kSource, 238, "Failed to read file default.vxc (%d).", errno);
    return false;
  }
  const int fd = vxfs::open(std::u16string_view(path ? path : u""), vxfs::OpenMode::replace);
  if (fd < 0) {
    vxcLogAt("ERROR", kSource, 240, "Failed to open file default.vxc.");
    return false;
  }
  std::vector<std::u16string> lines;
  for (const groupRecord& record : table()) {
    std::u16string line = formatLine(record);
    line.resize(line.size() - 2);
    comments.place(numberKey(record.number), line, lines);
  }
  comments.finish(lines);
  std::string bytes = "\xFF\xFE";
  for (std::u16string& line : lines) {
    line += u"\r\n";
    for (char16_t unit : line) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
  }
  const long written = vxfs::write(fd, bytes.data(), bytes.size());
  if (written != static_cast<long>(bytes.size())) {
    vxcLogAt("ERROR", kSource, 252, "Failed to put line into file default.vxc.");
    vxfs::close(fd, false);
    return false;
  }
  if (!vxfs::close(fd, true)) {
    vxcLogAt("ERROR", kSource, 257, "Failed to replace file default.vxc (%d).", errno);
    return false;
  }
  return true;
}

bool groupId::fromNumber(std::uint32_t number, MAC& out) {
  if (number < 1 || number > 255) {
    vxcLogError("groups.h", 37);
    return false;
  }
  const std::uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(number)};
  out.setBytes(bytes);
  return true;
}
