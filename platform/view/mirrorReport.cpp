/*
 * Formats a printf-style failure message in a stack buffer, then prints it to stderr.
 */
#include "platform/view/mirrorReport.h"

#include <cstdarg>
#include <cstdio>

namespace vxview {

void mirrorReport(int line, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text past 511 bytes is cut, never overrun.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "ERROR view %d: %s\n", line, text);
}

}  // namespace vxview
