// Settings the DHCP service and the console share, on arbitrary bytes: the "BindIP" value, address
// range lines and option file names. Nothing may read outside its input, and what is accepted
// must be consistent.
#include "common/bindIPsList.h"
#include "common/optionsDHCP.h"
#include "common/sysiprange.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return 0;
  fuzz::dropLogLines();

  bindIPsList::clear();
  bindIPsList::parse(data, std::uint32_t(size));
  check(bindIPsList::count() <= 64);

  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();
  std::list<ipRange> ranges;
  if (sysiprange::parseLine(line.c_str(), &ranges)) {
    for (const auto& r : ranges) check(r.isValid());
  }
  stroka<char> first, last;
  if (sysiprange::split(line.c_str(), first, last)) check(first.length < 64 && last.length < 64);

  std::u16string name;
  for (std::size_t i = 0; i < size && i < 16; ++i) name.push_back(char16_t(data[i]));
  std::uint32_t code = 0;
  std::uint32_t type = dhcpOptions::parseFileName(name, code);
  check(type <= 7 && (type == 0 || code <= 999));
  return 0;
}
