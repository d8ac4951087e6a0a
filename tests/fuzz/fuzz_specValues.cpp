// Option values and terminal replies as our plug-ins take them: every value check, the editors that show a
// value, the parser of a terminal's video-mode reply, and what an option list agrees to store.
//
// Input: byte 0 chooses the check; the rest is the value (UTF-16LE) and, read as bytes, the reply.
#include "common/badString.h"
#include "common/heapmem.h"
#include "common/optionList.h"
#include "common/specLoad.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
// The kit is plug-in code with no link to the console; it is compiled in here as it is into each plug-in.
#include "plugins/shared/specKit.cpp"
#include "tests/fuzz/fuzzSupport.h"

using fuzz::check;

namespace {

const char16_t* const someChoices[] = {u"on", u"off", u"HDMI-1", nullptr};

const speckit::processor processors[] = {
    speckit::choice(someChoices),
    speckit::number(0, 65535),
    speckit::checked(speckit::kind::text, 0, 63),
    speckit::checked(speckit::kind::name, 1, 64),
    speckit::checked(speckit::kind::host, 1),
    speckit::checked(speckit::kind::hostList),
    speckit::checked(speckit::kind::ipv4, 0),
    speckit::checked(speckit::kind::url, 0),
    speckit::checked(speckit::kind::timezone),
    speckit::checked(speckit::kind::layouts),
    speckit::checked(speckit::kind::hexDigest),
    speckit::checked(speckit::kind::resolution),
    speckit::checked(speckit::kind::refresh),
    speckit::checked(speckit::kind::modeline),
    speckit::checked(speckit::kind::videoMode),
    speckit::checked(speckit::kind::monitor2),
};

// A page of one element that keeps whatever HTML the plug-in sets.
std::string lastHtml;
int elementTag;
const specHostApi host = {
    sizeof(specHostApi),
    0,
    [](specElement, const char*, specElement* found) -> uint8_t {
      *found = reinterpret_cast<specElement>(&elementTag);
      return 1;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](specElement, const char* html, uint32_t n) -> uint8_t {
      lastHtml.assign(html, n);
      return 1;
    },
    nullptr,
    nullptr,
    nullptr,
    [](specElement e, specElement* root) -> uint8_t {
      *root = e;
      return 1;
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  const speckit::processor& p = processors[data[0] % (sizeof processors / sizeof processors[0])];
  std::u16string value;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (u == 0) break;
    value.push_back(u);
  }

  bool ok = speckit::accepts(p, value.c_str());
  badString candidate(value.c_str());
  check(p.base.ops->check(&p.base, asPluginString(candidate)) == (ok ? 1 : 0));
  // What a check accepts can always be written to a configuration file and read back.
  if (ok) check(optionList::isStorableValue(value.c_str()));

  // The editor shows any value escaped and never writes past its buffer.
  heapmem out(512, false);
  std::memset(out.data, 0x5A, out.size);
  p.base.ops->draw(&p.base, asPluginBuffer(out), asPluginString(candidate), data[0] & 1);
  const char16_t* html = reinterpret_cast<const char16_t*>(out.data);
  std::size_t n = 0;
  while (n < 256 && html[n]) ++n;
  check(n < 256);

  // A terminal's reply: every mode it offers is one the checks accept, and nothing of it is markup.
  speckit::setHost(&host);
  std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  reply = reply.c_str();
  lastHtml.clear();
  specElement clicked = reinterpret_cast<specElement>(&elementTag);
  speckit::videoModes(&clicked, reply.c_str());
  const speckit::processor mode = speckit::checked(speckit::kind::videoMode);
  for (std::size_t at = lastHtml.find("value=\""); at != std::string::npos; at = lastHtml.find("value=\"", at + 1)) {
    std::size_t end = lastHtml.find('"', at + 7);
    check(end != std::string::npos);
    std::u16string v(lastHtml.begin() + long(at + 7), lastHtml.begin() + long(end));
    check(speckit::accepts(mode, v.c_str()));
  }
  speckit::setHost(nullptr);

  // An option list stores a value only when the format can keep it.
  optionList list;
  std::string key(reinterpret_cast<const char*>(data + 1), size > 9 ? 8 : size - 1);
  key = key.c_str();
  if (list.set(key.c_str(), value.c_str(), nullptr)) {
    check(optionList::isStorableKey(key.c_str()) && optionList::isStorableValue(value.c_str()));
    check(list.find(key.c_str()) != nullptr);
  }
  return 0;
}
