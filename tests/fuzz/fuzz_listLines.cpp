// Lines of the terminal lists and of the groups file, on arbitrary bytes. The list parser must stay inside
// its buffer and its limits; a group line that reads must write back as a line that reads the same.
#include "common/groups.h"
#include "tests/fuzz/fuzzSupport.h"
#include "vxc/model/listVxc.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  fuzz::dropLogLines();

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string line = bytes.c_str();  // up to the first NUL, as a caller hands a line
  listVxcEntry entry;
  if (listVxc_parseLine(entry, line.c_str())) {
    check(line.size() <= listVxcLineMax);
    check(entry.bracketPrefix.length <= listVxcDesignationMax && entry.bracketName.length <= listVxcDesignationMax);
    for (const stroka<char>& w : entry.words) check(w.length >= 1 && w.length <= listVxcWordMax);
    check(entry.comment.length < line.size());
  }

  // The same bytes as UTF-16 units of a group line.
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    wide.push_back(unit);
  }
  groupRecord record;
  if (groups::parseLine(wide.c_str(), record) && !groups::nameFault(record.name)) {
    check(record.number <= 0xFF && record.prefix <= 32);
    std::u16string written = groups::formatLine(record);
    written.resize(written.size() - 2);  // without CR LF
    if (written.size() <= 4095) {        // longer ones are refused by the save
      groupRecord back;
      check(groups::parseLine(written.c_str(), back));
      check(back.number == record.number && back.network == record.network && back.name == record.name);
      // Network 0 is the group of all terminals, whatever prefix its line had.
      check(back.prefix == record.prefix || record.network == 0);
    }
  }
  return 0;
}
