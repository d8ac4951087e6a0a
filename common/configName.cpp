/*
 * Cuts the extension by shortening the copy in place: "ab.vxc" has 6 units, so the terminator goes
 * to index 2.
 */
#include "common/configName.h"

#include "common/textCompare.h"
#include "common/textCopy.h"

void stripConfigExtension(char16_t* dst64, const std::u16string& name) {
  if (dst64 == nullptr) return;
  dst64[0] = 0;
  if (name.size() > 63) return;
  if (!wcopyBounded(dst64, 64, name.c_str())) {
    dst64[0] = 0;
    return;
  }
  std::size_t n = wlen(dst64);
  if (wcsEndsWith(dst64, u".vxc")) dst64[n - 4] = 0;
}
