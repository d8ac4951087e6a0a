/*
 * Reads the DHCP ranges of "ip_range", keeps those on a served interface, and builds the file's
 * new text around its kept comments. load hands each line to parseLine, which cuts it with split,
 * checks the order of its ends and asks contains for an interface. fileText runs the same
 * parseLine to number the ranges already in the file, so its row numbers match the list from load
 * only while both accept the same lines. It returns the text and does not write it.
 */
#include "common/sysiprange.h"

#include "common/fileio.h"
#include "common/filtersockets.h"
#include "common/ipv4Text.h"
#include "common/keptComments.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/textFileReader.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {
constexpr std::size_t partLimit = 64;

bool refuse(const char* line, int sourceLine) {
  vxcLogAt("ERROR", "sysiprange", sourceLine, "sysiprange: Error in IP range line: '%s'.", line);
  return false;
}
}  // namespace

bool ipRange::isValid() const { return ipOrder(first) <= ipOrder(last); }

bool sysiprange::split(const char* line, stroka<char>& first, stroka<char>& last) {
  first.clear();
  last.clear();
  const char* p = line ? line : "";
  std::size_t n = 0;
  while (p[n] && p[n] != '-') {
    // A part holds at most 63 characters; the 64th fails the line while both outputs are still
    // empty.
    if (++n >= partLimit) {
      vxcLogError("sysiprange", 39);
      return false;
    }
  }
  first.assign(p, n);
  p += n;
  while (*p == '-') ++p;
  // With no dash, or nothing after it, last stays empty and parseLine takes the line as a single
  // address.
  if (!*p) return true;
  std::size_t rest = std::strlen(p);
  if (rest >= partLimit) {
    vxcLogError("sysiprange", 59);
    return false;
  }
  last.assign(p, rest);
  return true;
}

bool sysiprange::parseLine(const char* line, std::list<ipRange>* ranges) {
  if (!line) line = "";
  stroka<char> firstText, lastText;
  if (!split(line, firstText, lastText)) return refuse(line, 112);
  if (firstText.equals("0.0.0.0")) firstText.clear();
  if (lastText.equals("0.0.0.0")) lastText.clear();

  ipRange range;
  if (lastText.empty()) {
    if (!parseIPv4(firstText.c_str(), &range.first, nullptr)) return refuse(line, 122);
    range.last = range.first;
  } else if (firstText.empty()) {
    if (!parseIPv4(lastText.c_str(), &range.last, nullptr)) return refuse(line, 133);
    range.first = range.last;
  } else {
    if (!parseIPv4(firstText.c_str(), &range.first, nullptr)) return refuse(line, 144);
    if (!parseIPv4(lastText.c_str(), &range.last, nullptr)) return refuse(line, 149);
  }
  if (!range.isValid()) return refuse(line, 158);
  // A valid range on no served interface is left out, yet the line still returns true.
  if (contains(range) && ranges) ranges->push_back(range);
  return true;
}

void sysiprange::load(std::list<ipRange>& ranges) {
  std::u16string path = fileio::folder(fileio::dhcp) + u"ip_range";
  if (!vxfs::exists(path)) return;
  textFileReader reader;
  if (!reader.open(path.c_str())) {
    vxcLogAt("ERROR", "sysiprange", 285, "sysiprange: File %s open failed.", wideToUtf8(path).c_str());
    return;
  }
  while (reader.readLine()) parseLine(reader.line(), &ranges);
}

bool sysiprange::fileText(const std::vector<std::pair<std::int32_t, ipRange>>& rows, std::string& text) {
  auto rowKey = [](std::int32_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
  };
  keptComments comments(commentSyntax::lines);
  // The callback captures by copy, so a shared counter keeps one count across its copies. Only
  // lines that parseLine appends take a number, from 0 up; the others return an empty key.
  auto shown = std::make_shared<std::int32_t>(0);
  const std::u16string path = fileio::folder(fileio::dhcp) + u"ip_range";
  const bool read = comments.readBytes(path.c_str(), [shown, rowKey](const std::u16string& line) {
    std::list<ipRange> kept;
    parseLine(vxfs::toUtf8(line).c_str(), &kept);
    return kept.empty() ? std::u16string() : rowKey((*shown)++);
  });
  if (!read) {
    const int error = errno;
    vxcLogAt("ERROR", "sysiprange", 300, "sysiprange: File %s read failed, errno %d.", wideToUtf8(path).c_str(), error);
    // Logging may change errno, which the caller needs from the failed read.
    errno = error;
    return false;
  }
  std::vector<std::u16string> lines;
  for (const auto& [number, range] : rows) {
    char first[16], last[16];
    const std::string line = std::string(ipToText(first, range.first)) + "-" + ipToText(last, range.last);
    comments.place(rowKey(number), std::u16string(line.begin(), line.end()), lines);
  }
  comments.finish(lines);
  text.clear();
  for (const std::u16string& line : lines) {
    // Keeps the low byte of each unit: one output byte per unit, with no UTF-8 encoding.
    for (char16_t unit : line) text += static_cast<char>(unit & 0xFF);
    text += '\n';
  }
  return true;
}

netInterface* sysiprange::contains(const ipRange& range) {
  for (const auto& entry : listenSockets.sockets) {
    netInterface* record = netInterfaces::findByIP(entry.ip);
    if (!record) {
      vxcLogError("sysiprange", 99);
      continue;
    }
    if (inSubnet(range.first, range.last, *record)) return record;
  }
  return nullptr;
}

bool sysiprange::inSubnet(std::uint32_t first, std::uint32_t last, const netInterface& record) {
  std::uint32_t net = record.ip & record.mask;
  if ((first & record.mask) != net) return false;
  if (first == last || (last & record.mask) == net) return true;
  char from[16], to[16];
  vxcLog("WARNING! sysiprange: Range '%s-%s' contains IPs is from different subnets.", ipToText(from, first),
         ipToText(to, last));
  return false;
}
