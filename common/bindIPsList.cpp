#include "common/bindIPsList.h"

#include "common/ipv4Text.h"
#include "common/vxcLog.h"
#include "platform/win/registry.h"

#include <cstring>

namespace {
// The value is read into 260 bytes; a NUL is kept behind them so the parser always stops.
constexpr std::uint32_t valueLimit = 260;
}  // namespace

fixedArray<std::uint32_t, 64>& bindIPsList::list() {
  static fixedArray<std::uint32_t, 64> addresses;
  return addresses;
}

void bindIPsList::clear() { list().clear(); }
std::uint32_t bindIPsList::count() { return list().count; }

std::uint32_t bindIPsList::at(std::uint32_t i) {
  if (i >= list().count) {
    vxcLogError("bindIPsList", 14);
    return 0;
  }
  return list().item[i];
}

bool bindIPsList::contains(std::uint32_t address) { return indexOf(address) >= 0; }

std::int32_t bindIPsList::indexOf(std::uint32_t address) {
  for (std::uint32_t i = 0; i < list().count; ++i)
    if (list().item[i] == address) return std::int32_t(i);
  return -1;
}

bool bindIPsList::isPrivate(std::uint32_t address) {
  std::uint8_t first = address & 0xFF, second = (address >> 8) & 0xFF;
  return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

bool bindIPsList::accepts(std::uint32_t address) {
  if (list().count == 0) return isPrivate(address);
  return contains(address);
}

void bindIPsList::parse(const std::uint8_t* data, std::uint32_t size) {
  char text[valueLimit + 1] = {};
  if (size > valueLimit) size = valueLimit;
  std::memcpy(text, data, size);
  if (size == 0 || text[0] == '\0') return;

  std::uint32_t position = 0;
  while (position < size) {
    std::uint32_t address = 0;
    const char* end = nullptr;
    if (!parseIPv4(text + position, &address, &end)) {
      vxcLog("Incorrect line in BindIP list: %s.", text + position);
      return;
    }
    char dotted[16];
    vxcLog("BindIP: %s", ipToText(dotted, address));
    position = std::uint32_t(end - text);
    while (position < size && (text[position] == '\0' || text[position] == '\r' || text[position] == '\n')) ++position;
    if (!list().push(address)) vxcLogError("bindIPsList", 80);
    if (position >= size || text[position] == '\0') return;
  }
}

void bindIPsList::load() {
  clear();
  reg::Key key = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &key) != reg::ok) {
    vxcLogError("bindIPsList", 39);
    return;
  }
  // Twice the limit: a value stored as UTF-16 is narrowed first, as the 8-bit registry read does.
  std::uint8_t raw[2 * valueLimit] = {};
  std::uint32_t size = sizeof raw;
  std::uint32_t type = 0;
  int result = reg::queryValue(key, std::string_view("BindIP"), &type, raw, &size);
  if (reg::closeKey(key) != reg::ok) vxcLogError("bindIPsList", 50);

  std::uint8_t data[valueLimit] = {};
  std::uint32_t length = 0;
  if (result == reg::ok) {
    // UTF-16 only when every second byte is 0: an 8-bit value whose first entry is one character also has
    // a NUL as its second byte, but an address anywhere in it puts digits and dots on odd positions.
    bool wide = (type == reg::sz || type == reg::multiSz) && size >= 2 && size % 2 == 0 && raw[0] != 0;
    for (std::uint32_t i = 1; wide && i < size; i += 2) wide = raw[i] == 0;
    if (wide) {
      length = size / 2;
      if (length > valueLimit) result = reg::errMoreData;
      for (std::uint32_t i = 0; i < length && i < valueLimit; ++i) data[i] = raw[2 * i + 1] ? '?' : raw[2 * i];
    } else if (size > valueLimit) {
      result = reg::errMoreData;
    } else {
      length = size;
      std::memcpy(data, raw, size);
    }
  }
  if (result != reg::ok) {
    vxcLog("No BindIP key found in registry.");
    return;
  }
  parse(data, length);
}
