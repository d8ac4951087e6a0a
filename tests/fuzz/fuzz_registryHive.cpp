// Registry hive files: any text either fails to parse or parses into a hive that prints and parses back to
// the very same keys, names, types, bytes and comments, and the same sections and lines it does not read.
#include "platform/win/registry.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using fuzz::check;

namespace {

bool same(const reg::Hive& a, const reg::Hive& b) {
  if (a.keys.size() != b.keys.size() || a.foreign.size() != b.foreign.size() ||
      a.commentsBeforeHeader != b.commentsBeforeHeader || a.commentsAtEnd != b.commentsAtEnd)
    return false;
  for (std::size_t i = 0; i < a.foreign.size(); ++i)
    if (a.foreign[i].comments != b.foreign[i].comments || a.foreign[i].lines != b.foreign[i].lines) return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    const reg::HiveKey& x = a.keys[i];
    const reg::HiveKey& y = b.keys[i];
    if (x.path != y.path || x.values.size() != y.values.size() || x.comments != y.comments || x.kept != y.kept)
      return false;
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
  // What a rewrite keeps verbatim prints the same again.
  check(reg::printHive(again, u"HKEY_LOCAL_MACHINE") == printed);
  return 0;
}
