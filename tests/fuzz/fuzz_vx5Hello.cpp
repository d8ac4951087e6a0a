// libFuzzer target for the log hello a terminal starts its log with: any bytes are checked against a record;
// the answer is one of the result codes, and an accepted hello leaves the record's MAC as it was.
#include "common/terminalID.h"
#include "tests/fuzz/fuzzSupport.h"
#include "vxc/terminals/logSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::dropLogLines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t bytes[6] = {0x02, 0x56, 0x58, 0x00, 0x00, 0x01};
  terminalID record;
  record.initFromMAC(MAC(bytes));
  const int code = readVX5Hello(data, std::uint32_t(size), record, false);
  switch (code) {
    case helloOk:
    case helloBadVersionField:
    case helloBadVersionText:
    case helloBadName:
    case helloNoMac:
    case helloOtherMac:
    case helloShortItem1:
    case helloShortItem5:
    case helloShortSignature:
    case helloBadSignature:
    case helloUnknownItem: break;
    default: std::abort();
  }
  if (!(record.mac == MAC(bytes)) || record.isvarnex > 1) std::abort();
  return 0;
}
