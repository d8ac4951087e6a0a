// Registry hive files: any text either fails to parse or parses into a hive that prints and parses back to
// the very same keys, names, types, bytes and comments.
#include "platform/win/registry.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using fuzz::check;

namespace {

bool same(const reg::Hive& a, const reg::Hive& b) {
  if (a.keys.size() != b.keys.size() || a.commentsBeforeHeader != b.commentsBeforeHeader ||
      a.commentsAtEnd != b.commentsAtEnd)
    return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    const reg::HiveKey& x = a.keys[i];
    const reg::HiveKey& y = b.keys[i];
    if (x.path != y.path || x.values.size() != y.values.size() || x.comments != y.comments) return false;
    for (std::size_t j = 0; j < x.values.size(); ++j)
      if (x.values[j].name != y.values[j].name || x.values[j].type != y.values[j].type ||
          x.values[j].bytes != y.values[j].bytes || x.values[j].comments != y.values[j].comments)
        return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  reg::Hive h;
  if (!reg::parseHive(text, u"HKEY_LOCAL_MACHINE", h)) return 0;
  std::string printed = reg::printHive(h, u"HKEY_LOCAL_MACHINE");
  reg::Hive again;
  check(reg::parseHive(printed, u"HKEY_LOCAL_MACHINE", again));
  check(same(h, again));
  return 0;
}
