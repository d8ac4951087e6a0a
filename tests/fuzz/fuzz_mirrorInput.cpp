// Input events as a browser posts them: the decoder must refuse or accept, never crash, and whatever it
// accepts must be within the limits the UI thread relies on, and dated no later than it came. The patch writer
// gets the same bytes as text from outside and must keep its output valid JSON.
#include "platform/view/mirrorInput.h"
#include "platform/view/mirrorPatch.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  vxview::MirrorInput event;
  std::string why;
  if (vxview::decodeInput(body, event, &why)) {
    if (event.value.size() > vxview::maxInputValue || event.key.size() > 32) std::abort();
    if (event.value.find('\0') != std::string::npos) std::abort();
    // A date is never after the request came, nor before the clock's start.
    for (int64_t now : {int64_t{1}, int64_t{5000}, vxview::maxInputClock}) {
      const int64_t date = vxview::inputDate(event, now);
      if (date < 0 || date > now) std::abort();
    }
  } else if (why.empty()) {
    std::abort();
  }

  vxview::PatchWriter writer;
  writer.openUrl(body);
  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) wide[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  writer.text(1, wide);
  std::string batch = writer.take();
  if (!nlohmann::json::accept(batch)) std::abort();
  return 0;
}
