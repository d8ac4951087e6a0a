#include "common/groups.h"

std::vector<groupRecord>& groups::table() {
  static std::vector<groupRecord> records;
  return records;
}

std::u16string groupRecord::displayName() const {
  if (!name.empty()) return name;
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string out = u"Группа ";
  out += digits[(number >> 4) & 0xF];
  out += digits[number & 0xF];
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
