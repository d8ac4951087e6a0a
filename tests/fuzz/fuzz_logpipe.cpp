// libFuzzer target for the service log pipe: the input is a connection's messages, each as a u16
// length and its bytes. Every message goes through the reader's handling until it ends the
// connection; no window is set, so records and terminal reports are freed at once (the leak check
// sees any that are not). A connection's code, once set by a text message, never changes.
#include "common/serversLog.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::dropLogLines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  serversLog::connectionState state;
  std::size_t at = 0;
  while (at + 2 <= size) {
    std::size_t n = std::size_t(data[at] | data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    int before = state.code;
    bool goOn = serversLog::handleMessage(state, data + at, std::uint32_t(n));
    if (before >= 0 && state.code != before) std::abort();
    at += n;
    if (!goOn) break;
  }
  return 0;
}
