// libFuzzer target for the terminal hello: any datagram is parsed; an accepted hello must leave every
// text field NUL-ended within its size, a version of the form "d.d.d" or "d.d.dd", and a valid MAC.
#include "common/versionController.h"
#include "common/vxc_protocol.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::dropLogLines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vxcHello hello(0x0A0200C0);
  if (!vxcProtocol::parseHello(hello, data, size)) return 0;
  if (!std::memchr(hello.version, 0, sizeof hello.version) || !std::memchr(hello.name, 0, sizeof hello.name))
    std::abort();
  std::uint32_t a, b, c;
  if (parseVersion(hello.version, a, b, c) != int(std::strlen(hello.version))) std::abort();
  bool ended = false;
  for (char16_t u : hello.login) ended = ended || u == 0;
  if (!ended || !hello.mac.isValid() || hello.genuine > 1) std::abort();
  return 0;
}
